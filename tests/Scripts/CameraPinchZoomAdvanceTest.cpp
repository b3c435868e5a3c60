/*
 * Runs the pinch-zoom action inside a small state machine, feeds it scripted touches frame by
 * frame and checks the outcome. PinchTest builds a new world, camera and machine for each test;
 * the test then adjusts the action, calls StartUp, which enters the state, and drives frames
 * through Play. Results are read from the camera, from the machine variables bound to the action's
 * outputs and from the event records kept by the world. The parameterised suites hold zoom
 * arithmetic, gestures, event timing and the camera switch as tables, while single tests cover
 * cases that need their own sequence of steps.
 */
#include "CameraPinchZoomAdvance.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "support/CapturingWorld.h"

struct CameraPinchZoomAdvanceProbe {
  // Touches seen in the latest update. This can differ from the bound count variable, which may
  // hold an earlier value for the rest of a gesture.
  static int32_t TouchCount(const CameraPinchZoomAdvance& a) { return a.tCount; }
  // Number of fingers the finger rule asks for; it follows the number of slots, so one slot gives
  // 1.
  static int32_t Required(const CameraPinchZoomAdvance& a) { return a.tInt; }
};

namespace {

using engine::Touch;
using P = CameraPinchZoomAdvanceProbe;

// The phase is derived from the delta, so a finger is Moved exactly when its delta is not zero and
// a test cannot build a contradictory touch.
Touch At(int id, glm::vec2 position, glm::vec2 delta = {0, 0}) {
  Touch t;
  t.fingerId = id;
  t.position = position;
  t.deltaPosition = delta;
  t.phase = delta == glm::vec2(0, 0) ? engine::TouchPhase::Stationary : engine::TouchPhase::Moved;
  return t;
}

using Touches = std::vector<Touch>;
Touches None() { return {}; }
Touches One() { return {At(0, {300, 300})}; }
// Two fingers `apart` pixels further apart than in the previous frame (negative: closer),
// 300 pixels apart before; a third finger may join them.
Touches Two(float apart) { return {At(0, {200, 500}), At(1, {500 + apart, 500}, {apart, 0})}; }
// The third finger moves as well, but with two slots it gets no slot of its own: the count becomes
// 3 while the slots still read 1 and 2.
Touches Three(float apart) {
  Touches t = Two(apart);
  t.push_back(At(2, {900, 900}, {50, 50}));
  return t;
}

// A camera tagged "MainCamera" and a machine whose state "Zoom" holds the action, with its
// outputs bound to variables; "LEAVE" goes to "Other", "BACK" comes back.
class PinchTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Types are registered before the world receives the registry and before FindType looks up the
    // action's type below.
    scene::RegisterPlatformTypes(reg);
    RegisterGameTypes(reg);
    world.SetRegistry(&reg);
    cameraObject = &world.CreateObject("MainCam");
    cameraObject->SetTag("MainCamera");
    camera = &world.AddComponent<engine::Camera>(*cameraObject);
    camera->orthographic = true;
    // Base value for the expected sizes in most tests: at the default speed of 0.5, Two(10) takes
    // it to 50 - 10 * 0.5 = 45.
    camera->orthographicSize = 50;

    machineObject = &world.CreateObject("Controls");
    machine = &world.AddComponent<fsm::Fsm>(*machineObject);
    machine->name = "Pinch";
    for (const char* e : {"PINCHED", "LEAVE", "BACK"}) machine->AddEvent(e);
    active = &machine->AddVariable("active", fsm::VarType::Bool);
    count = &machine->AddVariable("count", fsm::VarType::Int);
    slot0 = &machine->AddVariable("slot0", fsm::VarType::Int);
    slot1 = &machine->AddVariable("slot1", fsm::VarType::Int);
    fsm::State& zoom = machine->AddState("Zoom");
    fsm::State& other = machine->AddState("Other");
    zoom.transitions.push_back({"LEAVE", &other});
    other.transitions.push_back({"BACK", &zoom});

    auto a = std::make_unique<CameraPinchZoomAdvance>();
    a->SetType(reg.FindType(typeid(CameraPinchZoomAdvance)));
    // Reset comes before the bindings and before any test's own settings, so those are applied on
    // top of the defaults. It must leave at least two entries in fingerId, because both are
    // indexed below.
    a->Reset();
    a->pinchZoomActive.Bind(*active);
    a->fingerIdCount.Bind(*count);
    a->fingerId[0].Bind(*slot0);
    a->fingerId[1].Bind(*slot1);
    a->sendExternalEvent = fsm::FsmEvent("PINCHED");
    // Keeps a plain pointer for the tests, taken before the move because `a` is empty afterwards.
    // The machine owns the action from then on.
    action = a.get();
    machine->AddAction(zoom, std::move(a));
  }

  // Plays exactly one frame with these touches. The script captures a copy, so a temporary such as
  // Two(10) may be passed. The first Play after StartUp is frame 1 in the event records.
  void Play(const Touches& touches) {
    world.SetFrameScript([touches](engine::World& w) { w.GetInput().MutableTouches() = touches; });
    world.Step();
  }

  std::vector<double> EventTimes(const std::string& event) const {
    std::vector<double> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Event && r.name == event) out.push_back(r.time);
    return out;
  }
  std::vector<int> EventFrames(const std::string& event) const {
    std::vector<int> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Event && r.name == event) out.push_back(r.frame);
    return out;
  }

  // Declared before the world, which keeps a pointer to it: members are destroyed in reverse
  // order, so the registry outlives the world.
  engine::Registry reg;
  testing_support::CapturingWorld world;
  engine::GameObject* cameraObject = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* machineObject = nullptr;
  fsm::Fsm* machine = nullptr;
  fsm::Variable *active = nullptr, *count = nullptr, *slot0 = nullptr, *slot1 = nullptr;
  CameraPinchZoomAdvance* action = nullptr;
};

// ---------------------------------------------------------------- one zoom frame

struct ZoomCase {
  const char* name;
  bool orthographic;
  float start;
  float apart;
  // Start minus apart times the speed of the camera's mode, then clamped. For example 60 - (-100 *
  // 0.25) = 85.
  float expected;
  float minClamp = 0.1f;
  float maxClamp = 179.9f;
  float orthoSpeed = 0.5f;
  float perspectiveSpeed = 0.5f;
};

class PinchZoom : public PinchTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(PinchZoom, ChangesBySpeedTimesDistanceChangeThenClamps) {
  const ZoomCase& c = GetParam();
  camera->orthographic = c.orthographic;
  // The property not in use gets a marker value, 7 for the size or 33 for the field of view, so
  // that a write to the wrong one shows up.
  camera->orthographicSize = c.orthographic ? c.start : 7.0f;
  camera->fieldOfView = c.orthographic ? 33.0f : c.start;
  action->minSizeClamp = c.minClamp;
  action->maxSizeClamp = c.maxClamp;
  action->orthoZoomSpeed = c.orthoSpeed;
  action->perspectiveZoomSpeed = c.perspectiveSpeed;
  world.StartUp();
  Play(Two(c.apart));
  EXPECT_FLOAT_EQ(c.orthographic ? camera->orthographicSize : camera->fieldOfView, c.expected);
  // The other property is left alone.
  EXPECT_FLOAT_EQ(c.orthographic ? camera->fieldOfView : camera->orthographicSize, c.orthographic ? 33.0f : 7.0f);
  // Holds for the cases with no distance change too: two touches make a zoom frame even when the
  // fingers stay still, and the clamp is still applied.
  EXPECT_TRUE(active->value.b);
}

// The cases that set both speeds use different values, so mixing them up fails: size 50 with -10
// gives 70 at speed 2 but would give 52.5 at 0.25. In the crossed cases, with minimum 10 and
// maximum 5, a size of 7 is below 10 and becomes 10, whereas 10 itself passes the first test and
// is then cut to 5.
INSTANTIATE_TEST_SUITE_P(
    Pinch, PinchZoom,
    ::testing::Values(ZoomCase{"Size5Apart10ClampsToMinimum", true, 5, 10, 0.1f},
                      ZoomCase{"Size100Closer200ClampsToMaximum", true, 100, -200, 179.9f},
                      ZoomCase{"Fov60Closer100Unclamped", false, 60, -100, 110},
                      ZoomCase{"FovClampedByTheSameBounds", false, 179, -10, 179.9f},
                      ZoomCase{"ApartZoomsIn", true, 50, 10, 45},
                      ZoomCase{"OrthoSpeedForSize", true, 50, -10, 70, 0.1f, 179.9f, 2.0f, 0.25f},
                      ZoomCase{"PerspectiveSpeedForFov", false, 60, -100, 85, 0.1f, 179.9f, 2.0f, 0.25f},
                      // Minimum above maximum: the lower bound is tested first.
                      ZoomCase{"CrossedBoundsBelowMinimum", true, 5, 0, 10, 10, 5},
                      ZoomCase{"CrossedBoundsBetween", true, 7, 0, 10, 10, 5},
                      ZoomCase{"CrossedBoundsAtMinimum", true, 10, 0, 5, 10, 5},
                      ZoomCase{"CrossedBoundsAboveMaximum", true, 20, 0, 5, 10, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- gestures as frame tables

struct GestureFrame {
  Touches touches;
  bool active;
  // With the finger rule this is held during a gesture: it stays 1 when a second finger joins late
  // and stays 2 when one is lifted. Without the rule it follows the touches.
  int count;
  // A slot holds the finger id plus one, so finger 0 reads 1 and 0 means an empty slot.
  int slot0, slot1;
  // Accumulates over the frames of a case, as the camera is not reset between them: 50, then 45,
  // then 40 after two zooms of 10 pixels.
  float size;
};

struct GestureCase {
  const char* name;
  bool fingerRule;
  std::vector<GestureFrame> frames;
};

class PinchGesture : public PinchTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(PinchGesture, Table) {
  const GestureCase& c = GetParam();
  action->activateIfFingerCount = c.fingerRule;
  world.StartUp();
  for (size_t i = 0; i < c.frames.size(); ++i) {
    // Adds the frame number, counted from 1, to a failure message, since the same checks run for
    // each row.
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const GestureFrame& f = c.frames[i];
    Play(f.touches);
    EXPECT_EQ(active->value.b, f.active);
    EXPECT_EQ(count->value.i, f.count);
    EXPECT_EQ(slot0->value.i, f.slot0);
    EXPECT_EQ(slot1->value.i, f.slot1);
    EXPECT_FLOAT_EQ(camera->orthographicSize, f.size);
    // The internal total is compared with the real touches, even in rows where the bound count is
    // held at another value.
    EXPECT_EQ(P::TouchCount(*action), static_cast<int>(f.touches.size()));
  }
}

// A row can be active without zooming: after a zoom, One() leaves the flag true while the size
// stays at 45. An empty frame clears flag, count and slots but keeps the size reached.
INSTANTIATE_TEST_SUITE_P(
    Pinch, PinchGesture,
    ::testing::Values(
        // The gesture starts with one finger: it never zooms until every finger is lifted.
        GestureCase{"FingerRuleOneFingerEarly",
                    true,
                    {{One(), false, 1, 1, 0, 50},
                     {Two(10), false, 1, 1, 2, 50},
                     {Two(10), false, 1, 1, 2, 50},
                     {None(), false, 0, 0, 0, 50},
                     {Two(10), true, 2, 1, 2, 45}}},
        GestureCase{"NoFingerRuleOneFingerEarly",
                    false,
                    {{One(), false, 1, 1, 0, 50},
                     {Two(10), true, 2, 1, 2, 45},
                     {One(), true, 1, 1, 2, 45},  // the second slot keeps its number
                     {Two(10), true, 2, 1, 2, 40},
                     {None(), false, 0, 0, 0, 40}}},
        // Lifting one finger pauses the zoom; putting it back resumes it in the same gesture.
        GestureCase{"FingerRuleLiftAndRetouch",
                    true,
                    {{Two(10), true, 2, 1, 2, 45},
                     {One(), true, 2, 1, 2, 45},
                     {Two(-10), true, 2, 1, 2, 50},
                     {None(), false, 0, 0, 0, 50}}},
        GestureCase{"ThreeTouchesTwoSlotsFingerRule", true, {{Three(10), false, 3, 1, 2, 50}}},
        GestureCase{"ThreeTouchesTwoSlotsNoFingerRule", false, {{Three(10), false, 3, 1, 2, 50}}},
        GestureCase{"TouchesAfterThreeDoNotZoomInTheSameGesture",
                    true,
                    {{Three(10), false, 3, 1, 2, 50}, {Two(10), false, 3, 1, 2, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinchTest, FrameWithoutTouchesResetsWhatTheMachineChanged) {
  world.StartUp();
  Play(Two(10));
  Play(None());
  // The previous frame has already cleared these, so writing them again proves that the reset
  // happens on a later empty frame too, and not just on the one where the fingers are lifted.
  slot0->value.i = 7;
  slot1->value.i = 8;
  count->value.i = 9;
  active->value.b = true;
  Play(None());
  EXPECT_EQ(slot0->value.i, 0);
  EXPECT_EQ(slot1->value.i, 0);
  EXPECT_EQ(count->value.i, 0);
  EXPECT_FALSE(active->value.b);
}

TEST_F(PinchTest, FewerThanTwoSlotsWithTheFingerRuleNeverZooms) {
  action->fingerId = {fsm::FsmInt(0)};
  // Assigning a new list replaces the entries bound in SetUp, so the remaining slot has to be
  // bound again.
  action->fingerId[0].Bind(*slot0);
  action->activate = true;
  world.StartUp();
  Play(One());  // the required count would be 1, but a zoom reads two touches
  EXPECT_EQ(slot0->value.i, 1);
  EXPECT_EQ(count->value.i, 1);
  EXPECT_EQ(P::Required(*action), 1);
  // Tries two fingers both within the gesture begun by one finger and, after an empty frame, as a
  // new gesture. Neither may zoom, send the event or write to the log.
  Play(Two(10));
  Play(None());
  Play(Two(10));
  EXPECT_FALSE(active->value.b);
  EXPECT_FLOAT_EQ(camera->orthographicSize, 50);
  EXPECT_TRUE(EventFrames("PINCHED").empty());
  EXPECT_TRUE(world.LogLines().empty());
}

TEST_F(PinchTest, ZoomFrameWithoutMainCameraZoomsNothingAndGoesOn) {
  cameraObject->SetTag("Untagged");
  action->activate = true;
  world.StartUp();
  Play(Two(10));
  EXPECT_FLOAT_EQ(camera->orthographicSize, 50);
  // The flag and the event follow the gesture, not whether a camera was found to change.
  EXPECT_TRUE(active->value.b);
  EXPECT_EQ(EventFrames("PINCHED"), std::vector<int>{1});
  EXPECT_TRUE(world.LogLines().empty());
}

TEST_F(PinchTest, MainCameraIsLookedUpEveryFrame) {
  world.StartUp();
  Play(Two(10));
  // The second camera appears and takes the tag in mid-gesture, with no new entry into the state.
  // A camera remembered from the first frame would move from 45 back to 50 here.
  auto& second = world.CreateObject("SecondCam");
  auto& secondCamera = world.AddComponent<engine::Camera>(second);
  secondCamera.orthographic = false;
  cameraObject->SetTag("Untagged");
  second.SetTag("MainCamera");
  Play(Two(-10));
  EXPECT_FLOAT_EQ(camera->orthographicSize, 45);
  // The field of view starts at its default of 60, and 60 + 10 * 0.5 = 65.
  EXPECT_FLOAT_EQ(secondCamera.fieldOfView, 65);
}

TEST_F(PinchTest, RunPinchByName) {
  world.StartUp();
  // The touches are written straight to the input because no frame is stepped in this test, so no
  // frame script would deliver them.
  world.GetInput().MutableTouches() = Two(10);
  action->OnUpdate();  // counts the touches
  engine::FieldContext ctx{&world, machineObject, machine};
  ASSERT_TRUE(engine::InvokeByName(*action, "RunPinch", nullptr, ctx).Ok());
  // Two zooms of 5 each: OnUpdate goes from 50 to 45 and the call by name from 45 to 40.
  EXPECT_FLOAT_EQ(camera->orthographicSize, 40);
}

// ---------------------------------------------------------------- the event

struct EventCase {
  const char* name;
  std::optional<float> delay;  // unset: the field is left unset
  std::vector<int> frames;     // frames in which "PINCHED" is delivered
};

class PinchEvent : public PinchTest, public ::testing::WithParamInterface<EventCase> {};

// Two gestures: frames 1-3, and frames 5-6.
const std::vector<Touches> TWO_GESTURES = {Two(1), Two(1), Two(1), None(), Two(1), Two(1), None(), None()};

TEST_P(PinchEvent, OncePerGesture) {
  const EventCase& c = GetParam();
  action->activate = true;
  // An unset delay leaves the action's field untouched, which is a different case from assigning
  // zero.
  if (c.delay) action->delay = *c.delay;
  world.StartUp();
  for (const Touches& t : TWO_GESTURES) Play(t);
  EXPECT_EQ(EventFrames("PINCHED"), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Pinch, PinchEvent,
                         ::testing::Values(EventCase{"DelayUnset", std::nullopt, {1, 5}},
                                           EventCase{"DelayZero", 0.0f, {1, 5}},
                                           EventCase{"DelayNegative", -3.0f, {1, 5}},
                                           EventCase{"DelayJustBelowTheThreshold", 0.0005f, {1, 5}},
                                           // Not below 0.001: scheduled, delivered next frame.
                                           EventCase{"DelayAtTheThreshold", 0.001f, {2, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinchTest, NoEventUnlessActivated) {
  world.StartUp();
  for (const Touches& t : TWO_GESTURES) Play(t);
  EXPECT_TRUE(EventFrames("PINCHED").empty());
}

TEST_F(PinchTest, EventGoesWhenTheFlagIsAlreadySetWithoutAZoom) {
  // The finger rule is turned off so that a single touch still reaches RunPinch. The event depends
  // on the flag, not on a zoom in the same frame.
  action->activate = true;
  action->activateIfFingerCount = false;
  world.StartUp();
  active->value.b = true;  // set by the machine
  Play(One());             // RunPinch runs but does not zoom
  EXPECT_EQ(EventFrames("PINCHED"), std::vector<int>{1});
}

TEST_F(PinchTest, DelayTwoSecondsDeliversOncePerGestureTwoSecondsOfGameTimeLater) {
  action->activate = true;
  action->delay = 2.0f;
  world.StartUp();
  std::vector<double> zoomTimes;
  // Must run past two seconds after the second gesture starts in frame 5. With 160 frames that
  // needs a frame time of at least about 13 ms.
  for (size_t i = 0; i < 160; ++i) {
    Touches t = i < TWO_GESTURES.size() ? TWO_GESTURES[i] : None();
    Play(t);
    // Indexes 0 and 4 are frames 1 and 5, the first zoom of each gesture, from which the delay is
    // measured.
    if (i == 0 || i == 4) zoomTimes.push_back(world.GameTime());
  }
  std::vector<double> times = EventTimes("PINCHED");
  ASSERT_EQ(times.size(), 2u);
  const double frame = world.GetTime().frameTime;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(times[i] - zoomTimes[i], 2.0 - 1e-6);
    // Delivery happens on a frame, so it may come up to one frame after the delay has run out. The
    // small margin absorbs rounding.
    EXPECT_LE(times[i] - zoomTimes[i], 2.0 + frame + 1e-6);
  }
}

class PinchEventOnExit : public PinchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PinchEventOnExit, DelayedEventDroppedOnStateExitUnlessKept) {
  const bool keep = GetParam();
  machine->keepDelayedEventsOnStateExit = keep;
  action->activate = true;
  action->delay = 2.0f;
  world.StartUp();
  Play(Two(1));
  Play(Two(1));
  // Leaves the state while the event scheduled in frame 1 is still waiting. The empty frames that
  // follow let its two seconds pass, so a count of 0 means dropped and not merely late.
  machine->SendEvent("LEAVE");
  for (int i = 0; i < 150; ++i) Play(None());
  EXPECT_EQ(EventFrames("PINCHED").size(), keep ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Pinch, PinchEventOnExit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "Dropped"; });

TEST_F(PinchTest, EnteringAgainDuringAGestureAllowsAnotherEvent) {
  action->activate = true;
  world.StartUp();
  Play(Two(1));
  Play(Two(1));
  machine->SendEvent("LEAVE");
  machine->SendEvent("BACK");
  // Still the same touches with no empty frame between. Staying in the state would give one event,
  // in frame 1; entering again makes the action ready to send in frame 3.
  Play(Two(1));
  EXPECT_EQ(EventFrames("PINCHED"), (std::vector<int>{1, 3}));
}

// ---------------------------------------------------------------- the camera switch on entry

struct SwitchCase {
  const char* name;
  bool useMainCamera;
  const char* given;  // "A", "B" or nullptr
  bool aIsMain;       // A tagged "MainCamera" before entry
  // Tags expected after entry. The former main camera becomes "Untagged" when another object takes
  // over.
  const char* tagA;
  const char* tagB;
};

class PinchSwitch : public PinchTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PinchSwitch, EntryMakesTheGivenObjectTheMainCamera) {
  const SwitchCase& c = GetParam();
  engine::GameObject& a = *cameraObject;
  engine::GameObject& b = world.CreateObject("OtherCam");
  auto& cameraB = world.AddComponent<engine::Camera>(b);
  cameraB.orthographic = true;
  cameraB.orthographicSize = 20;
  // Tags and action settings are put in place before StartUp, because the switch takes place on
  // entry.
  a.SetTag(c.aIsMain ? "MainCamera" : "Untagged");
  action->useMainCamera = c.useMainCamera;
  if (c.given) action->gameObject = engine::Ref<engine::GameObject>(std::string(c.given) == "A" ? &a : &b);
  world.StartUp();
  EXPECT_EQ(a.Tag(), c.tagA);
  EXPECT_EQ(b.Tag(), c.tagB);
  Play(Two(10));
  engine::Camera* main = engine::Camera::Main(world);
  // Checks that the zoom reaches the camera that is now the main one: A goes from 50 to 45 or B
  // from 20 to 15, and the other keeps its size.
  EXPECT_FLOAT_EQ(camera->orthographicSize, main == camera ? 45 : 50);
  EXPECT_FLOAT_EQ(cameraB.orthographicSize, main == &cameraB ? 15 : 20);
}

INSTANTIATE_TEST_SUITE_P(
    Pinch, PinchSwitch,
    ::testing::Values(SwitchCase{"UseMainCameraIgnoresTheObject", true, "B", true, "MainCamera", "Untagged"},
                      SwitchCase{"NoObjectRetagsNothing", false, nullptr, true, "MainCamera", "Untagged"},
                      SwitchCase{"SecondCameraTakesOver", false, "B", true, "Untagged", "MainCamera"},
                      SwitchCase{"AlreadyTheMainCamera", false, "A", true, "MainCamera", "Untagged"},
                      SwitchCase{"NoMainCameraOnlyTagsTheObject", false, "B", false, "Untagged", "MainCamera"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
