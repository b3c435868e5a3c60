/*
 * Tests the action that copies one touch into state machine variables: which touch it picks, how
 * it scales it, and when it reads. The fixture puts the action in state "Read" with its outputs
 * bound to variables holding marker values, so a test can tell a written zero from no write at
 * all. Tests adjust the action and the touches first, then call StartUp, which enters "Read", and
 * then play frames one by one. Leaving and re-entering the state shows what is taken afresh at
 * entry.
 */
#include "GetTouchInfo2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"

namespace {

using engine::Touch;

Touch MakeTouch(int id, glm::vec2 position, glm::vec2 delta, float deltaTime, int taps) {
  Touch t;
  t.fingerId = id;
  t.position = position;
  t.deltaPosition = delta;
  t.deltaTime = deltaTime;
  t.tapCount = taps;
  t.phase = engine::TouchPhase::Moved;
  return t;
}

// No test expects these values as a real result, so finding one means the output was never
// written.
const glm::vec3 UNTOUCHED_V(9, 9, 9);
constexpr float UNTOUCHED_F = -99.0f;
constexpr int UNTOUCHED_I = -7;

// A 1000 x 2000 screen and a machine whose state "Read" holds the action with every output
// bound to a variable that starts from a recognisable value.
class TouchInfoTest : public ::testing::Test {
 public:
  // Stops short of StartUp on purpose: entering "Read" may already read a touch, so each test must
  // be able to set fields and touches before that.
  void SetUp() override {
    scene::RegisterPlatformTypes(reg);
    RegisterGameTypes(reg);
    world.SetRegistry(&reg);
    world.GetScreen().SetResolution(1000, 2000, true);
    auto& object = world.CreateObject("Controls");
    machine = &world.AddComponent<fsm::Fsm>(object);
    machine->name = "Touch";
    machine->AddEvent("LEAVE");
    machine->AddEvent("BACK");
    fsm::State& read = machine->AddState("Read");
    fsm::State& other = machine->AddState("Other");
    read.transitions.push_back({"LEAVE", &other});
    // FINISHED also leads to "Other", so a one-shot action moves the machine out of "Read" by
    // itself, while an action that reads every frame stays until LEAVE is sent.
    read.transitions.push_back({fsm::FINISHED_EVENT, &other});
    other.transitions.push_back({"BACK", &read});

    auto a = std::make_unique<GetTouchInfo2>();
    a->SetType(reg.FindType(typeid(GetTouchInfo2)));
    // Reset comes before the bindings because its defaults leave the outputs unset.
    a->Reset();
    // Taken before the action is moved into the machine; the move hands over ownership but leaves
    // the object where it is, so the pointer stays usable.
    action = a.get();
    pos = &Var("pos", fsm::VarType::Vector3);
    deltaPos = &Var("deltaPos", fsm::VarType::Vector3);
    x = &Var("x", fsm::VarType::Float);
    y = &Var("y", fsm::VarType::Float);
    dx = &Var("dx", fsm::VarType::Float);
    dy = &Var("dy", fsm::VarType::Float);
    dt = &Var("dt", fsm::VarType::Float);
    taps = &Var("taps", fsm::VarType::Int);
    a->storePosition.Bind(*pos);
    a->storeDeltaPosition.Bind(*deltaPos);
    a->storeX.Bind(*x);
    a->storeY.Bind(*y);
    a->storeDeltaX.Bind(*dx);
    a->storeDeltaY.Bind(*dy);
    a->storeDeltaTime.Bind(*dt);
    a->storeTapCount.Bind(*taps);
    machine->AddAction(read, std::move(a));
  }

  // Fills all three value slots whatever the type, so a write to any of them shows. The fixture
  // keeps pointers to the results while adding more variables, so AddVariable must not move
  // earlier ones.
  fsm::Variable& Var(const char* name, fsm::VarType type) {
    fsm::Variable& v = machine->AddVariable(name, type);
    v.value.v = UNTOUCHED_V;
    v.value.f = UNTOUCHED_F;
    v.value.i = UNTOUCHED_I;
    return v;
  }

  void SetTouches(std::vector<Touch> touches) { world.GetInput().MutableTouches() = std::move(touches); }
  // Sets the touches from inside the frame through the frame script, then runs exactly one frame.
  // The lambda holds its own copy, so it does not depend on the caller's list.
  void Play(const std::vector<Touch>& touches) {
    world.SetFrameScript([touches](engine::World& w) { w.GetInput().MutableTouches() = touches; });
    world.Step();
  }

  // Each vector is checked together with its separate x and y outputs, which must come from the
  // same touch.
  void ExpectOutputs(glm::vec3 p, glm::vec3 d, float deltaTime, int tapCount) {
    EXPECT_FLOAT_EQ(pos->value.v.x, p.x);
    EXPECT_FLOAT_EQ(pos->value.v.y, p.y);
    EXPECT_EQ(pos->value.v.z, p.z);
    EXPECT_FLOAT_EQ(x->value.f, p.x);
    EXPECT_FLOAT_EQ(y->value.f, p.y);
    EXPECT_FLOAT_EQ(deltaPos->value.v.x, d.x);
    EXPECT_FLOAT_EQ(deltaPos->value.v.y, d.y);
    EXPECT_EQ(deltaPos->value.v.z, d.z);
    EXPECT_FLOAT_EQ(dx->value.f, d.x);
    EXPECT_FLOAT_EQ(dy->value.f, d.y);
    EXPECT_FLOAT_EQ(dt->value.f, deltaTime);
    EXPECT_EQ(taps->value.i, tapCount);
  }
  void ExpectUntouched() {
    EXPECT_EQ(pos->value.v, UNTOUCHED_V);
    EXPECT_EQ(deltaPos->value.v, UNTOUCHED_V);
    for (fsm::Variable* v : {x, y, dx, dy, dt}) EXPECT_EQ(v->value.f, UNTOUCHED_F) << v->name;
    EXPECT_EQ(taps->value.i, UNTOUCHED_I);
  }

  engine::Registry reg;
  engine::World world;
  fsm::Fsm* machine = nullptr;
  GetTouchInfo2* action = nullptr;
  fsm::Variable *pos, *deltaPos, *x, *y, *dx, *dy, *dt, *taps;
};

// On the 1000 x 2000 screen FIRST normalises to position (0.1, 0.1) and delta (0.01, 0.01), SECOND
// to (0.5, 0.5) and (-0.05, 0.05). Time and tap count are never scaled.
const Touch FIRST = MakeTouch(3, {100, 200}, {10, 20}, 0.5f, 1);
const Touch SECOND = MakeTouch(5, {500, 1000}, {-50, 100}, 0.25f, 2);

// Without a finger filter the last touch in the list wins. The second frame swaps the order, so
// the result follows the position in the list and not the finger id.
TEST_F(TouchInfoTest, DefaultsReadTheLastTouchNormalisedAtEntryAndEveryFrame) {
  SetTouches({FIRST, SECOND});
  world.StartUp();  // entry reads
  ExpectOutputs({0.5f, 0.5f, 0}, {-0.05f, 0.05f, 0}, 0.25f, 2);
  Play({SECOND, FIRST});
  ExpectOutputs({0.1f, 0.1f, 0}, {0.01f, 0.01f, 0}, 0.5f, 1);
  EXPECT_FALSE(action->Finished());
}

TEST_F(TouchInfoTest, NormalizeFalseGivesPixels) {
  action->normalize = false;
  SetTouches({SECOND});
  world.StartUp();
  ExpectOutputs({500, 1000, 0}, {-50, 100, 0}, 0.25f, 2);
}

TEST_F(TouchInfoTest, ZOfBothVectorsIsAlwaysZero) {
  // The variables start at z = 9; the touches have no z at all.
  SetTouches({FIRST});
  world.StartUp();
  EXPECT_EQ(pos->value.v.z, 0.0f);
  EXPECT_EQ(deltaPos->value.v.z, 0.0f);
}

TEST_F(TouchInfoTest, NoTouchWritesNothing) {
  world.StartUp();
  Play({});
  ExpectUntouched();
}

// For rows that write nothing, expected stays empty and is not looked at.
struct FilterCase {
  const char* name;
  int finger;
  bool writes;
  Touch expected;
};

class TouchInfoFilter : public TouchInfoTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TouchInfoFilter, OnlyTheChosenFingerIsRead) {
  const FilterCase& c = GetParam();
  action->fingerId = c.finger;
  action->normalize = false;
  SetTouches({FIRST, SECOND});
  world.StartUp();
  if (c.writes)
    ExpectOutputs({c.expected.position, 0}, {c.expected.deltaPosition, 0}, c.expected.deltaTime, c.expected.tapCount);
  else
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(TouchInfo, TouchInfoFilter,
                         ::testing::Values(FilterCase{"FirstOfTwo", 3, true, FIRST},
                                           FilterCase{"Last", 5, true, SECOND},
                                           FilterCase{"NotDown", 4, false, {}},
                                           // Finger id 0 is a filter too: set is what counts.
                                           FilterCase{"ZeroNotDown", 0, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing finger neither clears the outputs nor falls back to another touch: finger 3 is down in
// this frame, yet the values read from finger 5 at entry remain.
TEST_F(TouchInfoTest, FilterFingerNotDownKeepsEarlierValues) {
  action->fingerId = 5;
  SetTouches({SECOND});
  world.StartUp();
  Play({FIRST});  // finger 5 lifted
  ExpectOutputs({0.5f, 0.5f, 0}, {-0.05f, 0.05f, 0}, 0.25f, 2);
}

struct OneShotCase {
  const char* name;
  float delay;
  bool fingerDown;
};

class TouchInfoOneShot : public TouchInfoTest, public ::testing::WithParamInterface<OneShotCase> {};

// A delay of zero or below means the read happens within entry itself. With no finger down the
// action still finishes instead of waiting for one.
TEST_P(TouchInfoOneShot, ReadsOnceAtEntryAndFinishes) {
  const OneShotCase& c = GetParam();
  action->everyFrame = false;
  action->delay = c.delay;
  if (c.fingerDown) SetTouches({FIRST});
  world.StartUp();
  EXPECT_TRUE(action->Finished());
  EXPECT_EQ(machine->ActiveState()->name, "Other");  // FINISHED moved the machine on
  if (c.fingerDown)
    ExpectOutputs({0.1f, 0.1f, 0}, {0.01f, 0.01f, 0}, 0.5f, 1);
  else
    ExpectUntouched();
  // A touch that arrives a frame later comes too late, as the machine has already left "Read".
  Play({SECOND});
  if (!c.fingerDown) ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(TouchInfo, TouchInfoOneShot,
                         ::testing::Values(OneShotCase{"FingerDown", 0, true}, OneShotCase{"NoFingerDown", 0, false},
                                           OneShotCase{"NegativeDelay", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The size is taken at entry even though no finger is down then. After the screen halves, 800 /
// 1000 still gives 0.8; once the state is entered again, 800 / 500 gives 1.6, and the result is
// not clamped.
TEST_F(TouchInfoTest, EntryTimeScreenSizeIsKeptUntilTheStateIsEnteredAgain) {
  world.StartUp();
  world.GetScreen().SetResolution(500, 1000, true);
  const Touch far = MakeTouch(0, {800, 1600}, {0, 0}, 0, 1);
  Play({far});
  EXPECT_FLOAT_EQ(x->value.f, 0.8f);
  EXPECT_FLOAT_EQ(y->value.f, 0.8f);
  machine->SendEvent("LEAVE");
  machine->SendEvent("BACK");
  Play({far});
  EXPECT_FLOAT_EQ(x->value.f, 1.6f);  // outside 0..1 on the smaller screen
  EXPECT_FLOAT_EQ(y->value.f, 1.6f);
}

// A positive delay: nothing is read until that much frame time has passed since entry.
struct DelayCase {
  const char* name;
  float delay;
  float timeScale;
  bool everyFrame;
  std::vector<float> xs;  // x after each frame; frame n touches at x = 10 n pixels
  bool finished;
};

class TouchInfoDelay : public TouchInfoTest, public ::testing::WithParamInterface<DelayCase> {};

// The x value tells which frame was read last: 30 means the third. The touch at x = 5 is already
// down at entry, so a read that ignored the delay would show up as 5.
TEST_P(TouchInfoDelay, HoldsReadsBackThenReads) {
  const DelayCase& c = GetParam();
  action->delay = c.delay;
  action->everyFrame = c.everyFrame;
  action->normalize = false;
  world.GetTime().timeScale = c.timeScale;
  SetTouches({MakeTouch(0, {5, 0}, {0, 0}, 0, 1)});
  world.StartUp();
  EXPECT_EQ(x->value.f, UNTOUCHED_F);  // no entry read
  for (size_t i = 0; i < c.xs.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    Play({MakeTouch(0, {10.0f * static_cast<float>(i + 1), 0}, {0, 0}, 0, 1)});
    EXPECT_EQ(x->value.f, c.xs[i]);
  }
  EXPECT_EQ(action->Finished(), c.finished);
}

constexpr float U = UNTOUCHED_F;

// After three frames 3/60 = 0.05 s has passed, the first total to reach 0.04. At half speed four
// frames give only 0.033 s and the fifth 0.042 s. The one-shot row keeps 30 in later frames
// because it stopped reading, and at scale zero the total never grows.
INSTANTIATE_TEST_SUITE_P(
    TouchInfo, TouchInfoDelay,
    ::testing::Values(
        // Frames of 1/60 s: 0.04 s has passed at the third per-frame step.
        DelayCase{"EveryFrame", 0.04f, 1, true, {U, U, 30, 40, 50}, false},
        DelayCase{"OneShotReadsOnceThenFinishes", 0.04f, 1, false, {U, U, 30, 30, 30}, true},
        // Frame time is scaled: at half speed it takes twice as many frames.
        DelayCase{"HalfTimeScale", 0.04f, 0.5f, true, {U, U, U, U, 50, 60}, false},
        DelayCase{"TimeScaleZeroHoldsForever", 0.04f, 0, true, {U, U, U, U}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first visit reads from its third frame on. After re-entry two frames bring only 0.033 s, so
// x keeps the old 10 until the third frame reads 20; time carried over from the first visit would
// have let 20 through sooner.
TEST_F(TouchInfoTest, DelayCountsAgainFromEachEntry) {
  action->delay = 0.04f;
  action->normalize = false;
  world.StartUp();
  for (int i = 0; i < 4; ++i) Play({MakeTouch(0, {10, 0}, {0, 0}, 0, 1)});
  ASSERT_EQ(x->value.f, 10.0f);
  machine->SendEvent("LEAVE");
  machine->SendEvent("BACK");
  Play({MakeTouch(0, {20, 0}, {0, 0}, 0, 1)});
  Play({MakeTouch(0, {20, 0}, {0, 0}, 0, 1)});
  EXPECT_EQ(x->value.f, 10.0f);
  Play({MakeTouch(0, {20, 0}, {0, 0}, 0, 1)});
  EXPECT_EQ(x->value.f, 20.0f);
}

// Clearing the two vector outputs must not stop the others: x is still written from the same
// touch.
TEST_F(TouchInfoTest, UnsetOutputsAreSkipped) {
  action->storePosition.Clear();
  action->storeDeltaPosition.Clear();
  SetTouches({FIRST});
  world.StartUp();
  EXPECT_EQ(pos->value.v, UNTOUCHED_V);
  EXPECT_EQ(deltaPos->value.v, UNTOUCHED_V);
  EXPECT_FLOAT_EQ(x->value.f, 0.1f);
}

}  // namespace
