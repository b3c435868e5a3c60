// Start-up and the order of a frame's phases, seen from components, actions, routines,
// named timers and continuations.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

#include "engine/Binding.h"
#include "engine/World.h"
#include "fsm/Fsm.h"

namespace {

using Trace = std::vector<std::string>;

// Never returns: it adds its label once for each resume. The label is taken by value so that it
// lives in the coroutine's own frame across the waits.
engine::Routine Loop(Trace* trace, std::string label, bool endOfFrame) {
  for (;;) {
    if (endOfFrame)
      co_await engine::EndOfFrame{};
    else
      co_await engine::NextFrame{};
    trace->push_back(label);
  }
}

// Notes each of its steps; in its start step it starts the routines, and every frame it
// schedules a named timer and posts a continuation.
class Stepper : public engine::Component {
 public:
  Stepper() = default;
  Stepper(Trace* t, std::string l, bool d) : trace(t), label(std::move(l)), drives(d) {}
  Trace* trace = nullptr;
  std::string label;
  bool drives = false;

  void Awake() override { Note("awake"); }
  void Start() override {
    Note("start");
    // Steppers that do not drive leave out routines, timers and continuations, so each of those
    // shows up once in a frame's trace.
    if (!drives) return;
    StartCoroutine(Loop(trace, "routine", false));
    StartCoroutine(Loop(trace, "end of frame", true));
  }
  void Update() override {
    Note("update");
    if (!drives) return;
    // A zero delay still waits for the timer phase: "timer" shows up after the late steps and
    // routines of the same frame, not inside this update.
    Invoke("Tick", 0.0f);
    // The lambda copies the trace pointer instead of capturing this, so it does not depend on the
    // component when it runs.
    GetWorld().Post([t = trace] { t->push_back("continuation"); });
  }
  void LateUpdate() override { Note("late"); }
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void Tick() { trace->push_back("timer"); }
  void Note(const char* step) { trace->push_back(label + " " + step); }

  static void Bind(engine::TypeBuilder<Stepper>& b) { b.Op("Tick", &Stepper::Tick); }
};

// Shows where a state machine's work falls among the component steps. It does not finish itself,
// so its state stays active and updates every frame.
class TickAction : public fsm::Action {
 public:
  explicit TickAction(Trace* t) : trace(t) {}
  Trace* trace;
  void OnEnter() override { trace->push_back("action enter"); }
  void OnUpdate() override { trace->push_back("action update"); }
};

class FrameLoopTest : public ::testing::Test {
 protected:
  FrameLoopTest() {
    reg.Register<Stepper>("Stepper");
    world.SetRegistry(&reg);
  }
  Stepper& AddStepper(engine::GameObject& o, std::string label, bool drives = false) {
    // Constructed complete: a component added after start-up runs its creation step at once.
    return world.AddComponent<Stepper>(o, &trace, std::move(label), drives);
  }
  engine::Registry reg;
  engine::World world;
  Trace trace;
};

TEST_F(FrameLoopTest, AllCreationStepsThenAllStartStepsBeforeTheFirstFrame) {
  auto& a = world.CreateObject("A");
  auto& b = world.CreateObject("B");
  AddStepper(a, "A");
  AddStepper(b, "B");
  auto& machine = world.AddComponent<fsm::Fsm>(b);
  machine.AddAction(machine.AddState("S"), std::make_unique<TickAction>(&trace));

  world.StartUp();

  // Steps run phase by phase across all objects, not object by object; the machine enters its
  // first state in the start phase.
  EXPECT_EQ(trace, (Trace{"A awake", "B awake", "A enable", "B enable", "A start", "B start", "action enter"}));
  EXPECT_EQ(world.Frame(), 0);
}

TEST_F(FrameLoopTest, EachFrameRunsItsPhasesInOrder) {
  auto& a = world.CreateObject("A");
  auto& b = world.CreateObject("B");
  AddStepper(a, "A", true);
  AddStepper(b, "B");
  auto& machine = world.AddComponent<fsm::Fsm>(b);
  machine.AddAction(machine.AddState("S"), std::make_unique<TickAction>(&trace));
  world.SetFrameScript([this](engine::World&) { trace.push_back("script"); });
  world.StartUp();
  trace.clear();

  for (int frame = 1; frame <= 2; ++frame) {
    // Cleared per frame, so an entry that runs twice or skips a frame would show as a difference.
    trace.clear();
    world.Step();
    EXPECT_EQ(trace, (Trace{"script", "A update", "B update", "action update", "A late", "B late", "routine",
                            "end of frame", "timer", "continuation"}))
        << "frame " << frame;
  }
}

// Runs whatever the test puts in update, which must be set before the first frame because calling
// an empty std::function throws.
class Hook : public engine::Component {
 public:
  std::function<void()> update;
  void Update() override { update(); }
};

TEST_F(FrameLoopTest, AComponentAddedDuringAFrameStartsBeforeItsFirstUpdateInTheNextFrame) {
  auto& a = world.CreateObject("A");
  auto& spawner = world.AddComponent<Hook>(a);
  // The new component is added in the update phase of frame 2, yet gets neither an update nor a
  // late step until frame 3; its creation and enable steps run at once.
  spawner.update = [&] {
    if (world.Frame() == 2) AddStepper(a, "late comer");
  };
  world.SetFrameScript([this](engine::World& w) { trace.push_back("frame " + std::to_string(w.Frame())); });
  world.Run(3);
  EXPECT_EQ(trace, (Trace{"frame 1", "frame 2", "late comer awake", "late comer enable", "frame 3", "late comer start",
                          "late comer update", "late comer late"}));
}

// Whatever makes a component inactive runs its disable step once and stops its per-frame steps.
struct StopCase {
  const char* name;
  // A plain function pointer suffices, as the lambdas in the table capture nothing. Each is passed
  // all the objects and uses the one it needs.
  void (*stop)(engine::World& world, engine::GameObject& parent, engine::GameObject& child, engine::GameObject& hidden,
               Stepper& stepper);
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public FrameLoopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, RunsTheDisableStepAndNoMoreSteps) {
  auto& parent = world.CreateObject("P");
  auto& child = world.CreateObject("C", &parent);
  auto& hidden = world.CreateObject("H");
  // Deactivated before the move, so that reparenting the child is what makes it inactive.
  hidden.SetActive(false);
  Stepper& stepper = AddStepper(child, "C");
  // One normal frame first, so the stepper is enabled and updating; its entries are then cleared
  // to leave only what the stop causes.
  world.Run(1);
  trace.clear();
  GetParam().stop(world, parent, child, hidden, stepper);
  // The stepper is not touched again, because one case has destroyed it.
  world.Run(2);
  EXPECT_EQ(trace, Trace{"C disable"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopTest,
    ::testing::Values(
        StopCase{"Disabled", [](engine::World&, engine::GameObject&, engine::GameObject&, engine::GameObject&,
                                Stepper& s) { s.SetEnabled(false); }},
        StopCase{"ObjectDeactivated", [](engine::World&, engine::GameObject&, engine::GameObject& c, engine::GameObject&,
                                         Stepper&) { c.SetActive(false); }},
        StopCase{"ParentDeactivated", [](engine::World&, engine::GameObject& p, engine::GameObject&, engine::GameObject&,
                                         Stepper&) { p.SetActive(false); }},
        StopCase{"MovedBelowAnInactiveObject", [](engine::World&, engine::GameObject&, engine::GameObject& c,
                                                  engine::GameObject& h, Stepper&) { c.SetParent(&h); }},
        StopCase{"Destroyed", [](engine::World& w, engine::GameObject&, engine::GameObject& c, engine::GameObject&,
                                 Stepper&) { w.Destroy(c); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A routine resumes once per frame: one waiting for the next frame resumes in the frame after
// the one it waited in; one waiting for the end of the frame resumes after that frame's rendering.
struct RoutineCase {
  const char* name;
  bool endOfFrame;
  int startedInFrame;  // 0: in the start step
  std::vector<int> resumedInFrames;
};
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.name; }

class RoutineResumeTest : public ::testing::TestWithParam<RoutineCase> {};

// Notes the frame of its first run and of three resumes, four entries in all. The pointers must
// outlive the routine; here they lead to the starter's own vector and its world.
engine::Routine CountFrames(std::vector<int>* frames, engine::World* world, bool endOfFrame) {
  frames->push_back(world->Frame());
  for (int i = 0; i < 3; ++i) {
    if (endOfFrame)
      co_await engine::EndOfFrame{};
    else
      co_await engine::NextFrame{};
    frames->push_back(world->Frame());
  }
}

class RoutineStarter : public engine::Component {
 public:
  RoutineCase c;
  std::vector<int> frames;
  void Start() override {
    if (c.startedInFrame == 0) StartCoroutine(CountFrames(&frames, &GetWorld(), c.endOfFrame));
  }
  // Frame() is 0 in the start step and at least 1 here, so a case starts its routine in just one
  // of the two places.
  void Update() override {
    if (GetWorld().Frame() == c.startedInFrame) StartCoroutine(CountFrames(&frames, &GetWorld(), c.endOfFrame));
  }
};

TEST_P(RoutineResumeTest, ResumesOncePerFrameFromTheRightFrame) {
  const RoutineCase& c = GetParam();
  engine::World world;
  auto& starter = world.AddComponent<RoutineStarter>(world.CreateObject("R"));
  // Set before StartUp, because Start reads it.
  starter.c = c;
  world.StartUp();
  world.Run(8);
  // A routine runs at once up to its first wait, hence the starting frame comes first.
  std::vector<int> expected{c.startedInFrame};
  expected.insert(expected.end(), c.resumedInFrames.begin(), c.resumedInFrames.end());
  EXPECT_EQ(starter.frames, expected);
}

// Started in the update of frame 2, the end-of-frame wait still catches frame 2, while the
// next-frame wait begins with 3. From the start step both begin with 1, as no frame has run yet.
INSTANTIATE_TEST_SUITE_P(Waits, RoutineResumeTest,
                         ::testing::Values(RoutineCase{"NextFrameFromStart", false, 0, {1, 2, 3}},
                                           RoutineCase{"NextFrameFromUpdate", false, 2, {3, 4, 5}},
                                           RoutineCase{"EndOfFrameFromStart", true, 0, {1, 2, 3}},
                                           RoutineCase{"EndOfFrameFromUpdate", true, 2, {2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameTime, GameTimeIsFrameTimeScaledAndRealTimeIsNot) {
  engine::World world;
  world.GetTime().frameTime = 0.1f;
  world.GetTime().timeScale = 0.5f;
  world.StartUp();
  // Four frames of 0.1 s make 0.4 s of real time; at scale 0.5 each adds 0.05 s, so game time is
  // 0.2 s.
  world.Run(4);
  const engine::Time& t = world.GetTime();
  EXPECT_EQ(t.frameCount, 4);
  EXPECT_FLOAT_EQ(t.deltaTime, 0.05f);
  EXPECT_NEAR(t.time, 0.2, 1e-6);
  EXPECT_NEAR(t.realtimeSinceStartup, 0.4, 1e-6);
}

}  // namespace
