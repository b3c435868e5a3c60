/*
 * Reads the current touches and copies the matching one into the bound variables. OnEnter takes
 * the screen size and either reads at once or, with a positive delay, leaves the first read to
 * OnUpdate. Both go through DoGetTouchInfo, which relies on the screen size taken at entry. With
 * everyFrame off the action finishes after its first read, whether or not a touch was found.
 */
#include "GetTouchInfo2.h"

#include "engine/Binding.h"
#include "engine/World.h"
#include "fsm/FsmBinding.h"

void GetTouchInfo2::Reset() {
  fingerId = fsm::FsmInt();
  normalize = fsm::FsmBool(true);
  storePosition = fsm::FsmVector3();
  storeDeltaPosition = fsm::FsmVector3();
  storeDeltaTime = fsm::FsmFloat();
  storeTapCount = fsm::FsmInt();
  delay = fsm::FsmFloat();
  everyFrame = true;
}

void GetTouchInfo2::OnEnter() {
  engine::World& world = GetWorld();
  // Taken once per entry: if the screen is resized while the action runs, fractions are still
  // worked out from the old size.
  screenWidth = static_cast<float>(world.GetScreen().width);
  screenHeight = static_cast<float>(world.GetScreen().height);
  // The timer restarts on each entry, so the delay is waited out again every time the state is
  // entered.
  timer = 0.0f;
  delayOver = delay.Value() <= 0.0f;
  if (!delayOver) return;
  DoGetTouchInfo();
  if (!everyFrame) Finish();
}

void GetTouchInfo2::OnUpdate() {
  if (!delayOver) {
    // A positive delay holds every read back until that much frame time has passed; the
    // first read then counts as the entry read, after which a one-shot action finishes.
    timer += GetWorld().GetTime().deltaTime;
    // The delay is read anew each frame. With a delay of 0.5 and frames of 0.2 seconds the timer
    // reaches 0.2, 0.4 and 0.6, so the third update reads.
    if (timer < delay.Value()) return;
    delayOver = true;
    DoGetTouchInfo();
    if (!everyFrame) Finish();
    return;
  }
  DoGetTouchInfo();
}

void GetTouchInfo2::DoGetTouchInfo() {
  const engine::Input& input = GetWorld().GetInput();
  // Without touches the variables keep what the last read left in them.
  if (input.TouchCount() < 1) return;
  // A fingerId set to none lets every finger through.
  const bool filtered = !fingerId.IsNone();
  const bool fractions = normalize.Value();
  // Every touch that passes the filter overwrites the outputs: the last one wins.
  for (const engine::Touch& touch : input.Touches()) {
    if (filtered && touch.fingerId != fingerId.Value()) continue;
    float x = touch.position.x;
    float y = touch.position.y;
    if (fractions) {
      // A touch at x 540 on a screen 1080 wide is stored as 0.5.
      x = x / screenWidth;
      y = y / screenHeight;
    }
    if (!storePosition.IsNone()) storePosition.SetValue(glm::vec3(x, y, 0.0f));
    storeX.SetValue(x);
    storeY.SetValue(y);

    float dx = touch.deltaPosition.x;
    float dy = touch.deltaPosition.y;
    if (fractions) {
      // Movement is scaled like the position, so a drag of 108 pixels on that screen gives 0.1;
      // leftward movement stays negative.
      dx = dx / screenWidth;
      dy = dy / screenHeight;
    }
    if (!storeDeltaPosition.IsNone()) storeDeltaPosition.SetValue(glm::vec3(dx, dy, 0.0f));
    storeDeltaX.SetValue(dx);
    storeDeltaY.SetValue(dy);

    // Time and tap count are stored as they come, whatever normalize says.
    storeDeltaTime.SetValue(touch.deltaTime);
    storeTapCount.SetValue(touch.tapCount);
  }
}

void GetTouchInfo2::Bind(engine::TypeBuilder<GetTouchInfo2>& b) {
  using T = GetTouchInfo2;
  b.Category("Device")
      .Help("Gets info on a touch event.")
      .Summary("Copies a touch's position, movement, time since its last change and tap count into variables.")
      .Field("fingerId", &T::fingerId,
             {.tooltip = "Filter by a Finger ID. You can store a Finger ID in the other touch actions."})
      .Field("normalize", &T::normalize,
             {.tooltip = "If true, all screen coordinates are returned normalized (0-1), otherwise in pixels."})
      .Field("storePosition", &T::storePosition, {.variableOnly = true})
      .Field("storeX", &T::storeX, {.variableOnly = true})
      .Field("storeY", &T::storeY, {.variableOnly = true})
      .Field("storeDeltaPosition", &T::storeDeltaPosition, {.variableOnly = true})
      .Field("storeDeltaX", &T::storeDeltaX, {.variableOnly = true})
      .Field("storeDeltaY", &T::storeDeltaY, {.variableOnly = true})
      .Field("storeDeltaTime", &T::storeDeltaTime, {.variableOnly = true})
      .Field("storeTapCount", &T::storeTapCount, {.variableOnly = true})
      .Field("delay", &T::delay, {.tooltip = "Optional delay in seconds.", .sliderMin = 0, .sliderMax = 10})
      .Field("everyFrame", &T::everyFrame)
      // Read-only inspection values: the screen size taken at entry, and the delay's timer.
      .ReadOnly("screenWidth", &T::screenWidth)
      .ReadOnly("screenHeight", &T::screenHeight)
      .ReadOnly("timer", &T::timer)
      .ReadOnly("delayOver", &T::delayOver);
}
