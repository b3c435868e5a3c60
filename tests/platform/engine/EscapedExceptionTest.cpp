// A fault escaping an operation invoked by name, a routine, a named timer's target or an
// asynchronous body is logged at error level, and the frame loop goes on.
#include <gtest/gtest.h>

#include <ostream>

#include <fmt/format.h>

#include <stdexcept>

#include "engine/Binding.h"
#include "engine/Future.h"
#include "fsm/Task.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

// Each operation here reaches a fault by a different path: directly, through an unset reference,
// from a timer, from a routine or from an asynchronous body.
class Thrower : public engine::Component {
 public:
  // Counts the frames in which the component was updated, as evidence that the loop went on after
  // the fault.
  int updates = 0;
  void Update() override {
    ++updates;
    // The exchange empties work_ before SetValue runs, so the promise is completed once and later
    // updates skip it; the temporary keeps the promise alive until the statement ends.
    if (work_) std::exchange(work_, {})->SetValue();
  }
  void Throw() { throw std::runtime_error("boom: operation"); }
  void TouchNothing() { (void)nothing_->Name(); }
  void ScheduleFailure() { Invoke("Fail", 0.01f); }
  void Fail() { throw std::runtime_error("boom: timer"); }
  void StartFailingRoutine() { StartCoroutine(FailingRoutine()); }
  void StartFailingBody() {
    // The promise is still unset when the body starts, so the body's throw comes after a later
    // Update sets it, not while the operation is being called.
    work_ = std::make_unique<engine::Promise<>>();
    FailingBody(work_->GetFuture());
  }
  static void Bind(engine::TypeBuilder<Thrower>& b) {
    // These names are what the timeline entries, the CallOperation action and the scene below
    // refer to.
    b.Op("Throw", &Thrower::Throw)
        .Op("TouchNothing", &Thrower::TouchNothing)
        .Op("ScheduleFailure", &Thrower::ScheduleFailure)
        .Op("Fail", &Thrower::Fail, false)
        .Op("StartFailingRoutine", &Thrower::StartFailingRoutine)
        .Op("StartFailingBody", &Thrower::StartFailingBody);
  }

 private:
  static engine::Routine FailingRoutine() {
    // Waiting a frame first makes the throw happen when the routine is resumed, outside the call
    // that started it.
    co_await engine::NextFrame{};
    throw std::runtime_error("boom: routine");
  }
  static fsm::Task FailingBody(engine::Future<> work) {
    co_await work;
    throw std::runtime_error("boom: body");
  }
  // Never assigned, so using it raises the null reference error.
  engine::Ref<engine::GameObject> nothing_;
  std::unique_ptr<engine::Promise<>> work_;
};

struct FaultCase {
  const char* name;
  const char* entry;  // a timeline entry at frame 2
  // The full text of the one error record expected.
  const char* error;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class EscapedExceptionTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EscapedExceptionTest, IsLoggedAtErrorLevelAndTheFrameLoopGoesOn) {
  const FaultCase& c = GetParam();
  // Doubled braces come out of the formatter as single ones, and the lone {} in the timeline takes
  // the case's entry, whose own braces are left as they are. The machine stays in Idle unless the
  // entry sends CALL; entering Calling then runs the throwing operation.
  std::string text = fmt::format(R"({{
    "objects": [ {{ "name": "T", "components": [ {{ "type": "Thrower" }} ],
      "machines": [ {{ "name": "M", "events": ["CALL"],
        "states": [ {{ "name": "Idle", "transitions": {{ "CALL": "Calling" }} }},
                    {{ "name": "Calling", "actions": [ {{ "type": "CallOperation",
                       "fields": {{ "component": "Thrower", "op": "Throw" }} }} ] }} ] }} ] }} ],
    "timeline": [ {} ]
  }})",
                                 c.entry);
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  // Must come before loading, since the scene names this type.
  reg.Register<Thrower>("Thrower");
  testing_support::CapturingWorld world;
  scene::LoadSceneText(world, reg, text, "faults.json");
  world.StartUp();
  // The entry acts at frame 2, which leaves frames for the delayed faults to surface and for the
  // loop to show that it continues.
  world.Run(6);

  std::vector<std::string> errors;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error) errors.push_back(r.text);
  // Comparing the whole list also catches a fault logged twice or a second error caused by the
  // first.
  EXPECT_EQ(errors, std::vector<std::string>{c.error});
  // One update for each of the six frames: a loop that stopped, or a component no longer updated
  // after its fault, would give fewer.
  EXPECT_EQ(world.FindObject("T")->GetComponent<Thrower>()->updates, 6);
  // The body that threw must not remain counted as live.
  EXPECT_EQ(world.LiveBodies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EscapedExceptionTest,
    ::testing::Values(
        FaultCase{"InvokedByTheTimeline",
                  R"({"frame": 2, "do": "invoke", "object": "T", "component": "Thrower", "op": "Throw"})",
                  "boom: operation"},
        FaultCase{"InvokedByCallOperation", R"({"frame": 2, "do": "event", "object": "T", "machine": "M", "event": "CALL"})",
                  "boom: operation"},
        FaultCase{"NullReference",
                  R"({"frame": 2, "do": "invoke", "object": "T", "component": "Thrower", "op": "TouchNothing"})",
                  "NullReferenceException: the reference is not set"},
        FaultCase{"TimerTarget",
                  R"({"frame": 2, "do": "invoke", "object": "T", "component": "Thrower", "op": "ScheduleFailure"})",
                  "boom: timer"},
        FaultCase{"Routine",
                  R"({"frame": 2, "do": "invoke", "object": "T", "component": "Thrower", "op": "StartFailingRoutine"})",
                  "boom: routine"},
        FaultCase{"Body",
                  R"({"frame": 2, "do": "invoke", "object": "T", "component": "Thrower", "op": "StartFailingBody"})",
                  "boom: body"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
