/*
 * Zooms the main camera by the change in distance between two touches, as an action that runs each
 * frame inside a state machine. OnEnter can first make another object the main camera; OnUpdate
 * then tracks the touches and decides whether RunPinch may run. A gesture lasts from the first
 * touch until no finger is left, and two flags remember within it whether its first frame was seen
 * and whether its event was sent. The number of entries in fingerId sets how many fingers the
 * finger rule asks for.
 */
#include "CameraPinchZoomAdvance.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/Binding.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "fsm/FsmBinding.h"

namespace {

// Below the minimum first: with the bounds crossed the minimum wins.
float ClampSize(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Delays under this many seconds, including zero and negative ones, send the event at once instead
// of scheduling it.
constexpr float IMMEDIATE_EVENT_BELOW = 0.001f;

}  // namespace

void CameraPinchZoomAdvance::Reset() {
  useMainCamera = fsm::FsmBool(true);
  gameObject = fsm::FsmGameObject();
  perspectiveZoomSpeed = fsm::FsmFloat(0.5f);
  orthoZoomSpeed = fsm::FsmFloat(0.5f);
  minSizeClamp = fsm::FsmFloat(0.1f);
  maxSizeClamp = fsm::FsmFloat(179.9f);
  pinchZoomActive = fsm::FsmBool(false);
  activate = fsm::FsmBool(false);
  eventTarget = fsm::FsmEventTarget();
  sendExternalEvent = fsm::FsmEvent();
  delay = fsm::FsmFloat();
  // Two entries make this a two-finger gesture, because OnUpdate takes the required count from the
  // size of this list.
  fingerId = {fsm::FsmInt(0), fsm::FsmInt(0)};
  fingerIdCount = fsm::FsmInt();
  activateIfFingerCount = fsm::FsmBool(true);
  fingerIdCountRule = 2;
  temp = false;
  temp2 = false;
}

void CameraPinchZoomAdvance::OnEnter() {
  if (!useMainCamera.Value() && gameObject.Value().Present()) {
    // The tag is taken from the old main camera before the chosen object gets it, so the two do
    // not carry it together. If the chosen object already was the main camera, it loses the tag
    // and gets it straight back.
    if (engine::Camera* main = engine::Camera::Main(GetWorld())) main->gameObject().SetTag("Untagged");
    gameObject.Value()->SetTag("MainCamera");
  }
  // Entering the state starts a new gesture, even with fingers still down, so the event can be
  // sent again.
  temp = false;
  temp2 = false;
}

void CameraPinchZoomAdvance::OnUpdate() {
  tCount = GetWorld().GetInput().TouchCount();
  const auto slots = static_cast<int32_t>(fingerId.size());
  if (tCount >= 1) {
    // Limits the writes to the entries that exist: three touches with two entries store 1 and 2,
    // and the third touch is not numbered.
    const int32_t numbered = std::min(tCount, slots);
    for (int32_t x = 0; x < numbered; ++x) fingerId[static_cast<size_t>(x)].SetValue(x + 1);
    if (activateIfFingerCount.Value()) {
      if (!temp2) {
        // The gesture's first frame fixes how many fingers it started with.
        fingerIdCount.SetValue(tCount);
        tInt = slots;
        temp2 = true;
      }
      fingerIdCountRule = slots;
      // The stored count stays fixed until every finger lifts. If one finger lands first, the
      // count remains 1 and does not match 2, so a second finger joining later does not zoom; both
      // must land in the same frame.
      if (fingerIdCount.Value() == fingerIdCountRule) RunPinch();
    } else {
      // Without the rule the count follows the touches each frame, so a second finger may join
      // later. RunPinch itself still checks the number of touches.
      fingerIdCount.SetValue(tCount);
      RunPinch();
    }
  } else {
    // No touches end the gesture: the variables return to zero and both flags are cleared, ready
    // for the next one.
    for (auto& slot : fingerId) slot.SetValue(0);
    fingerIdCount.SetValue(0);
    pinchZoomActive.SetValue(false);
    temp = false;
    temp2 = false;
  }
}

void CameraPinchZoomAdvance::RunPinch() {
  engine::World& world = GetWorld();
  // The zoom reads two touches, so a required count below two (fewer than two finger slots)
  // never zooms.
  if (tCount == tInt && tInt >= 2) {
    // Stays true when the touch count changes in mid-gesture; only lifting every finger or a Reset
    // clears it here.
    pinchZoomActive.SetValue(true);
    const engine::Input& input = world.GetInput();
    const engine::Touch& touch0 = input.GetTouch(0);
    const engine::Touch& touch1 = input.GetTouch(1);
    // Subtracting this frame's movement gives the previous positions. Touches now at 100 and 300
    // on one axis, moved by -10 and +10, were at 110 and 290: the distance grew from 180 to 200,
    // the difference is -20, and at speed 0.5 a field of view of 60 becomes 50.
    const glm::vec2 prev0 = touch0.position - touch0.deltaPosition;
    const glm::vec2 prev1 = touch1.position - touch1.deltaPosition;
    const float prevDistance = glm::length(prev0 - prev1);
    const float distance = glm::length(touch0.position - touch1.position);
    const float d = prevDistance - distance;  // apart: negative, zooms in

    // Without a main camera there is nothing to zoom; the gesture goes on regardless.
    if (engine::Camera* cam = engine::Camera::Main(world)) {
      if (cam->orthographic) {
        cam->orthographicSize = cam->orthographicSize + d * orthoZoomSpeed.Value();
        // The same two limits serve the orthographic size and the field of view, so they must suit
        // the projection the camera uses.
        cam->orthographicSize = ClampSize(cam->orthographicSize, minSizeClamp.Value(), maxSizeClamp.Value());
      } else {
        cam->fieldOfView = cam->fieldOfView + d * perspectiveZoomSpeed.Value();
        cam->fieldOfView = ClampSize(cam->fieldOfView, minSizeClamp.Value(), maxSizeClamp.Value());
      }
    }
  }

  // Runs after the zoom, so the event can go out in the gesture's first zooming frame. The flag
  // set below holds back repeats until the next gesture.
  if (activate.Value() && pinchZoomActive.Value() && !temp) {
    const float wait = delay.Value();
    if (wait < IMMEDIATE_EVENT_BELOW)
      SendEvent(eventTarget, sendExternalEvent);
    else
      SendEvent(eventTarget, sendExternalEvent, wait);
    temp = true;
  }
}

void CameraPinchZoomAdvance::Bind(engine::TypeBuilder<CameraPinchZoomAdvance>& b) {
  using T = CameraPinchZoomAdvance;
  // The slider range given for the delay is not enforced by RunPinch, which uses whatever value
  // the variable holds.
  b.Category("Device")
      .Help("Advance pinch zoom the main camera (Touch zoom)")
      .Summary("Zooms the main camera while two fingers are down, within two clamps; can send one event per gesture.")
      .Field("useMainCamera", &T::useMainCamera,
             {.group = "Setup",
              .tooltip = "Use the current main camera. If false, the object below is made the main camera.",
              .required = true})
      .Field("gameObject", &T::gameObject,
             {.title = "Camera",
              .tooltip = "The object to set as the main camera. It should have a camera.",
              .checkComponent = "Camera"})
      .Field("perspectiveZoomSpeed", &T::perspectiveZoomSpeed,
             {.group = "Camera Zoom speed", .tooltip = "Perspective camera zoom speed"})
      .Field("orthoZoomSpeed", &T::orthoZoomSpeed, {.tooltip = "Orthographic camera zoom speed"})
      .Field("minSizeClamp", &T::minSizeClamp,
             {.group = "Camera FOV/Size clamp", .tooltip = "Minimum Value. Cannot go below that number", .required = true})
      .Field("maxSizeClamp", &T::maxSizeClamp, {.tooltip = "Maximum Value. Cannot go above that number", .required = true})
      .Field("pinchZoomActive", &T::pinchZoomActive,
             {.group = "Set Bool", .tooltip = "Disable action and send event"})
      .Field("activate", &T::activate,
             {.group = "Send Events if above bool change", .tooltip = "Activate Send Events"})
      .Field("eventTarget", &T::eventTarget, {.tooltip = "Where to send the event. "})
      .Field("sendExternalEvent", &T::sendExternalEvent,
             {.title = "Send Event to",
              .tooltip = "The event to send. NOTE: Events must be marked Global to send between FSMs."})
      .Field("delay", &T::delay, {.tooltip = "Optional delay in seconds.", .sliderMin = 0, .sliderMax = 10})
      .Field("fingerId", &T::fingerId,
             {.group = "Store Finger Id (x)", .tooltip = "Store Finger Id's when pinch is active. Index = (x)"})
      .Field("fingerIdCount", &T::fingerIdCount, {.tooltip = "Total Finger Id when pinch is active"})
      .Field("activateIfFingerCount", &T::activateIfFingerCount,
             {.title = "Activate (x) finger rule",
              .tooltip = "Activate 2 finger rule which means 2 finger have to touch screen at once. "
                         "Not one after the other."})
      // Read-only inspection values: the gesture's state.
      .ReadOnly("fingerIdCountRule", &T::fingerIdCountRule)
      .ReadOnly("tCount", &T::tCount)
      .ReadOnly("temp", &T::temp)
      .ReadOnly("temp2", &T::temp2)
      .ReadOnly("tInt", &T::tInt)
      .Op("RunPinch", &T::RunPinch);
}
