// Asynchronous action bodies: a body starts inside the entry step, waits for work completed
// later (also on another thread), resumes on the main thread from the frame loop, and still
// sends its event after its state was left.
#include <gtest/gtest.h>

#include <thread>

#include "platform/RecordText.h"
#include "engine/Binding.h"
#include "engine/Future.h"
#include "fsm/FsmBinding.h"
#include "fsm/Task.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

// The work the bodies wait for; installed into the world by the test.
struct PendingWork {
  engine::Promise<int> promise;
  std::thread::id resumedOn;
  // Zero means not resumed yet, but a body that runs through during start-up also stores 0.
  int resumedInFrame = 0;
  int value = 0;
};

class AwaitWork : public fsm::Action {
 public:
  fsm::FsmEvent doneEvent;
  // The body runs up to its first unfinished wait and then OnEnter returns. The future is taken
  // here, so the promise must be in place before the state is entered.
  void OnEnter() override { Body(GetWorld().Get<PendingWork>().promise.GetFuture()); }
  static void Bind(engine::TypeBuilder<AwaitWork>& b) { b.Field("doneEvent", &AwaitWork::doneEvent); }

 private:
  fsm::Task Body(engine::Future<int> work) {
    // Code above this point runs in the entry step. Code below it runs from the frame loop on the
    // main thread, or straight on if the value is already there.
    int value = co_await work;
    PendingWork& p = GetWorld().Get<PendingWork>();
    p.resumedOn = std::this_thread::get_id();
    p.resumedInFrame = GetWorld().Frame();
    p.value = value;
    SendEvent(doneEvent);
    // If the state was left during the wait this has no effect: the first test expects no FINISHED
    // record after the late DONE.
    Finish();
  }
};

// DONE leads on only from Working. Elsewhere has no transition for it, so a DONE that arrives
// there is recorded but changes nothing.
constexpr const char* SCENE = R"({
  "objects": [ { "name": "Obj", "machines": [ {
    "name": "M", "events": ["LEAVE", "DONE"],
    "states": [
      { "name": "Working", "actions": [ { "type": "AwaitWork", "fields": { "doneEvent": "DONE" } } ],
        "transitions": { "LEAVE": "Elsewhere", "DONE": "Done" } },
      { "name": "Elsewhere" },
      { "name": "Done" }
    ] } ] } ]
})";

class AsyncBodyTest : public ::testing::Test {
 protected:
  // The types must be registered before the scene text that names them is loaded, and the work
  // installed before StartUp enters Working, whose action asks for it.
  AsyncBodyTest() {
    scene::RegisterPlatformTypes(reg);
    reg.Register<AwaitWork>("AwaitWork");
    work = &world.Install(std::make_shared<PendingWork>());
    scene::LoadSceneText(world, reg, SCENE, "body.json");
  }
  fsm::Fsm& Machine() { return *fsm::Fsm::Find(*world.FindObject("Obj"), "M"); }
  std::vector<std::string> Events() { return testing_support::RecordLines(world, {engine::RecordKind::Event}); }

  engine::Registry reg;
  testing_support::CapturingWorld world;
  PendingWork* work = nullptr;
};

TEST_F(AsyncBodyTest, ResumesOnTheMainThreadInALaterFrameAndSendsItsEventAfterItsStateWasLeft) {
  world.StartUp();
  world.Run(2);
  EXPECT_EQ(world.LiveBodies(), 1u);
  Machine().SendEvent("LEAVE");  // between frames 2 and 3; "Elsewhere" has no action and finishes at once
  world.Step();                  // frame 3

  std::thread worker([this] { work->promise.SetValue(42); });
  // Joining first makes sure the value is set and the worker has ended before the fields are read,
  // so the next check is not a race.
  worker.join();
  EXPECT_EQ(work->resumedInFrame, 0) << "a completion on another thread must not resume the body there";
  world.Step();  // frame 4

  // The test's own thread calls Step and so counts as the main thread here.
  EXPECT_EQ(work->resumedOn, std::this_thread::get_id());
  EXPECT_EQ(work->resumedInFrame, 4);
  EXPECT_EQ(work->value, 42);
  EXPECT_EQ(world.LiveBodies(), 0u);
  EXPECT_EQ(Events(), (std::vector<std::string>{"2 event Obj/M <- LEAVE", "2 event Obj/M <- FINISHED",
                                                "4 event Obj/M <- DONE"}));
  EXPECT_EQ(Machine().ActiveState()->name, "Elsewhere");
}

TEST_F(AsyncBodyTest, WorkCompletedOnTheMainThreadResumesTheBodyAtThatFramesContinuations) {
  world.StartUp();
  world.SetFrameScript([this](engine::World& w) {
    // The script runs before that frame's continuations, so the body resumes in frame 2 itself and
    // not one frame later.
    if (w.Frame() == 2) work->promise.SetValue(7);
  });
  world.Run(3);
  EXPECT_EQ(work->resumedInFrame, 2);
  EXPECT_EQ(Machine().ActiveState()->name, "Done");
}

TEST_F(AsyncBodyTest, WorkAlreadyCompleteDoesNotSuspendTheBody) {
  // Completed before the state is entered, so the body runs to its end within StartUp. The active
  // state Done is what shows that it ran, as the frame number would be 0 either way.
  work->promise.SetValue(1);
  world.StartUp();
  EXPECT_EQ(Machine().ActiveState()->name, "Done");
  EXPECT_EQ(work->resumedInFrame, 0);
  EXPECT_EQ(world.LiveBodies(), 0u);
}

TEST(AsyncBodyTeardown, ABodyStillWaitingIsFreedWithItsWorldAndALaterCompletionIsHarmless) {
  // Declared outside the block so that it outlives the world and can still be completed
  // afterwards.
  engine::Promise<int> promise;
  {
    engine::Registry reg;
    scene::RegisterPlatformTypes(reg);
    reg.Register<AwaitWork>("AwaitWork");
    testing_support::CapturingWorld world;
    // Replaced before StartUp, because the action takes its future from the installed work on
    // entry.
    world.Install(std::make_shared<PendingWork>()).promise = promise;
    scene::LoadSceneText(world, reg, SCENE, "body.json");
    world.StartUp();
    world.Run(2);
    EXPECT_EQ(world.LiveBodies(), 1u);
  }
  // By now the world, the action and the waiting body are gone, so completing the promise must not
  // try to resume anything.
  std::thread worker([&promise] { promise.SetValue(5); });
  worker.join();
  EXPECT_TRUE(promise.Done());
}

}  // namespace
