// The per-frame steps of a machine's active actions: in list order, only the unfinished ones, the
// machine's finish judged after the frame's steps, and no more steps of a state once it is left.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/World.h"
#include "fsm/Fsm.h"

namespace {

using Trace = std::vector<std::string>;

// Notes its steps as "frame label step"; `onUpdate` runs at each of its per-frame steps.
class Scripted : public fsm::Action {
 public:
  Scripted(Trace* t, std::string l) : trace(t), label(std::move(l)) {}
  Trace* trace;
  std::string label;
  int updates = 0;
  std::function<void(Scripted&)> onUpdate;

  void OnEnter() override { Note("enter"); }
  void OnUpdate() override {
    ++updates;
    Note("update");
    if (onUpdate) onUpdate(*this);
  }
  void OnExit() override { Note("exit"); }
  void Note(const char* step) { trace->push_back(fmt::format("{} {} {}", GetWorld().Frame(), label, step)); }
};

// "Run" holds `count` actions a0, a1, ...; FINISHED leads to "Done", MOVE to "Other", each with
// one action of that name.
class ActionStepTest : public ::testing::Test {
 protected:
  std::vector<Scripted*> Build(int count) {
    auto& object = world.CreateObject("O");
    machine = &world.AddComponent<fsm::Fsm>(object);
    machine->AddEvent("MOVE");
    fsm::State& run = machine->AddState("Run");
    fsm::State& done = machine->AddState("Done");
    fsm::State& other = machine->AddState("Other");
    run.transitions = {{fsm::FINISHED_EVENT, &done}, {"MOVE", &other}};
    std::vector<Scripted*> actions;
    for (int i = 0; i < count; ++i) actions.push_back(&Add(run, fmt::format("a{}", i)));
    Add(done, "done");
    Add(other, "other");
    return actions;
  }
  Scripted& Add(fsm::State& s, std::string label) {
    auto a = std::make_unique<Scripted>(&trace, std::move(label));
    Scripted& ref = *a;
    machine->AddAction(s, std::move(a));
    return ref;
  }

  engine::World world;
  fsm::Fsm* machine = nullptr;
  Trace trace;
};

struct FinishCase {
  int actions;  // action i finishes in its (i+1)-th per-frame step, then notes it
  Trace trace;
};
void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.actions << " actions"; }

class FinishingStepTest : public ActionStepTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishingStepTest, FinishedActionsAreNotSteppedAndTheLastFinishMovesOnAfterTheSteps) {
  const FinishCase& c = GetParam();
  std::vector<Scripted*> actions = Build(c.actions);
  for (size_t i = 0; i < actions.size(); ++i)
    actions[i]->onUpdate = [i](Scripted& a) {
      if (a.updates != static_cast<int>(i) + 1) return;
      a.Finish();
      a.Note("after finish");
    };
  world.StartUp();
  world.Run(c.actions + 1);
  EXPECT_EQ(trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FinishingStepTest,
    ::testing::Values(FinishCase{1, {"0 a0 enter", "1 a0 update", "1 a0 after finish", "1 done enter", "2 done update"}},
                      FinishCase{2,
                                 {"0 a0 enter", "0 a1 enter", "1 a0 update", "1 a0 after finish", "1 a1 update",
                                  "2 a1 update", "2 a1 after finish", "2 done enter", "3 done update"}},
                      FinishCase{3,
                                 {"0 a0 enter", "0 a1 enter", "0 a2 enter", "1 a0 update", "1 a0 after finish",
                                  "1 a1 update", "1 a2 update", "2 a1 update", "2 a1 after finish", "2 a2 update",
                                  "3 a2 update", "3 a2 after finish", "3 done enter", "4 done update"}}));

struct MoveCase {
  int actions;
  int mover;  // sends MOVE in its first per-frame step
  Trace frame1;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << "action " << c.mover << " of " << c.actions; }

class LeavingStepTest : public ActionStepTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LeavingStepTest, AStateLeftDuringTheStepsTakesNoMoreStepsAndTheNextStepsFromTheNextFrame) {
  const MoveCase& c = GetParam();
  std::vector<Scripted*> actions = Build(c.actions);
  actions[static_cast<size_t>(c.mover)]->onUpdate = [](Scripted& a) { a.SendEvent(fsm::FsmEvent("MOVE")); };
  world.StartUp();
  trace.clear();
  world.Run(2);
  Trace expected = c.frame1;
  expected.push_back("2 other update");
  EXPECT_EQ(trace, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, LeavingStepTest,
    ::testing::Values(MoveCase{1, 0, {"1 a0 update", "1 a0 exit", "1 other enter"}},
                      MoveCase{3, 0, {"1 a0 update", "1 a0 exit", "1 a1 exit", "1 a2 exit", "1 other enter"}},
                      MoveCase{3, 2,
                               {"1 a0 update", "1 a1 update", "1 a2 update", "1 a0 exit", "1 a1 exit", "1 a2 exit",
                                "1 other enter"}}));

TEST_F(ActionStepTest, AFinishOutsideTheStepsMovesOnAtOnceEvenAfterAStepThrew) {
  Scripted& a = *Build(1)[0];
  a.onUpdate = [](Scripted&) { throw std::runtime_error("boom"); };
  world.SetFrameScript([&](engine::World& w) {
    if (w.Frame() == 2) a.Finish();
  });
  world.StartUp();
  trace.clear();
  world.Run(2);
  // The machine's own step in frame 2 already runs in "Done".
  EXPECT_EQ(trace, (Trace{"1 a0 update", "2 done enter", "2 done update"}));
}

}  // namespace
