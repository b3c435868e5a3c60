/*
 * Tests the action that runs the service's dependency check and reports the result as a log line
 * and an event. A named failure status, a status without a name and a check that fails outright
 * each end in a failure, while status 0 is the one success. Other tests hold the check back to
 * show that the action finishes when the check does, with or without events set.
 */
#include "MyNimboScripts/PM_Nimbo_Initialize.h"

#include "Scripts/MyNimboScripts/NimboFixture.h"

namespace {

using services::DependencyStatus;
using services::Latency;
using services::SimAnalyticsService;
using Op = SimAnalyticsService::Operation;
using L = engine::LogLevel;

class Initialize : public NimboFixture {
 protected:
  // Passing false leaves both events unset, for the test that the action can finish without them.
  PM_Nimbo_Initialize& Action(bool withEvents = true) {
    auto& a = Add<PM_Nimbo_Initialize>("PM_Nimbo_Initialize");
    if (withEvents) {
      a.successEvent = fsm::FsmEvent("OK");
      a.failEvent = fsm::FsmEvent("FAIL");
    }
    return a;
  }
};

// The status is a plain number, so that a row can hold 8, which has no name.
struct StatusCase {
  int32_t status;
  L level;
  const char* line;
  const char* outcome;
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << "status " << c.status; }
};
class InitializeStatus : public Initialize, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(InitializeStatus, ReportsTheStatusByItsName) {
  analytics->SetOutcome(Op::Check, {.status = static_cast<DependencyStatus>(GetParam().status)});
  auto& a = Action();
  Go();
  EXPECT_EQ(LevelledLines(), (std::vector<std::pair<L, std::string>>{{GetParam().level, GetParam().line}}));
  EXPECT_EQ(Outcomes(), std::vector<std::string>{GetParam().outcome});
  EXPECT_TRUE(a.Finished());
}

// The rows cover the values 0 to 7 by name and then 8, which falls back to its digits. The number
// also forms the test name, so each row needs a different one.
INSTANTIATE_TEST_SUITE_P(
    Statuses, InitializeStatus,
    ::testing::Values(StatusCase{0, L::Normal, "[Nimbo PM] Initialization successful.", "OK"},
                      StatusCase{1, L::Error, "[Nimbo PM] Initialization failed: Disabled", "FAIL"},
                      StatusCase{2, L::Error, "[Nimbo PM] Initialization failed: Invalid", "FAIL"},
                      StatusCase{3, L::Error, "[Nimbo PM] Initialization failed: Missing", "FAIL"},
                      StatusCase{4, L::Error, "[Nimbo PM] Initialization failed: Permission", "FAIL"},
                      StatusCase{5, L::Error, "[Nimbo PM] Initialization failed: UpdateRequired", "FAIL"},
                      StatusCase{6, L::Error, "[Nimbo PM] Initialization failed: Updating", "FAIL"},
                      StatusCase{7, L::Error, "[Nimbo PM] Initialization failed: Other", "FAIL"},
                      StatusCase{8, L::Error, "[Nimbo PM] Initialization failed: 8", "FAIL"}),
    [](const auto& info) { return "Status" + std::to_string(info.param.status); });

// The remote reads skip the check when a default instance exists; this action runs it regardless
// and does not even ask for the instance. With a latency of two frames it must be unfinished after
// one and done after two.
TEST_F(Initialize, RunsTheCheckEvenWithADefaultInstance) {
  analytics->SetInstanceMode(SimAnalyticsService::InstanceMode::Present);
  analytics->SetLatency(Latency::Frames(2));
  auto& a = Action();
  Go();
  EXPECT_FALSE(a.Finished());
  EXPECT_EQ(StateName(), "Run");
  world.Run(1);
  EXPECT_FALSE(a.Finished());
  world.Run(1);
  EXPECT_EQ(StateName(), "Done");
  EXPECT_EQ(Calls(), std::vector<std::string>{"CheckAndFixDependencies"});
}

// A check that fails has no status to name, so its message is logged with a different wording from
// the status failures.
TEST_F(Initialize, FailedCheckIsReportedAsAnException) {
  analytics->SetOutcome(Op::Check, {.failure = "service unreachable"});
  Action();
  Go();
  EXPECT_EQ(LevelledLines(), (std::vector<std::pair<L, std::string>>{
                                 {L::Error, "[Nimbo PM] Exception during initialization: service unreachable"}}));
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"FAIL"});
}

TEST_F(Initialize, UnsetEventsStillLogAndFinish) {
  analytics->SetOutcome(Op::Check, {.status = DependencyStatus::Missing});
  auto& a = Action(false);
  Go();
  EXPECT_EQ(Lines(), std::vector<std::string>{"[Nimbo PM] Initialization failed: Missing"});
  EXPECT_TRUE(Outcomes().empty());
  EXPECT_TRUE(a.Finished());
  EXPECT_EQ(StateName(), "Done");  // by FINISHED
}

// There is no time limit on the check: after 600 frames the body is still alive and waiting, with
// nothing logged or sent.
TEST_F(Initialize, CheckThatNeverCompletesNeverFinishes) {
  analytics->SetLatency(Latency::Never());
  auto& a = Action();
  Go();
  world.Run(600);
  EXPECT_FALSE(a.Finished());
  EXPECT_TRUE(Outcomes().empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(world.LiveBodies(), 1u);
}

}  // namespace
