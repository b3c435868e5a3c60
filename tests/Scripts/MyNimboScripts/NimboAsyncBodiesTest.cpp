// Rules shared by the four actions whose work is an asynchronous body.
#include <functional>

#include "Scripts/MyNimboScripts/NimboFixture.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteBool.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteInt.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteString.h"
#include "MyNimboScripts/PM_Nimbo_Initialize.h"

namespace {

using services::Latency;
using services::Outcome;
using Op = services::SimAnalyticsService::Operation;

// Runs one set of timing and failure rules against every action in KINDS. A test first scripts the
// simulated analytics service, then adds the action to the Run state, and then calls Go(), which
// enters Run and starts the body; outcomes set after that would come too late for a body that
// completes at once. What happened is read back from the world's records, the machine's state and
// the count of live bodies. The overlap tests reuse the same table with two queued latencies, one
// for each run.
struct BodyKind {
  const char* name;
  // A null event name leaves that event of the action unset.
  std::function<fsm::Action&(NimboFixture&, const char* success, const char* fail)> add;
  Op firstWait;               // the first operation the body waits for (the service has its instance)
  const char* failurePrefix;  // how the body reports a failure it caught
  // GoogleTest picks this up to show the row's name in its messages in place of a raw byte dump.
  friend void PrintTo(const BodyKind& k, std::ostream* os) { *os << k.name; }
};

// The three remote actions share field names but are handled here as separate types, hence the
// template. The key "k" must match the one the tests give a remote value, and var must be a
// variable the fixture declares.
template <class A>
fsm::Action& AddRemote(NimboFixture& f, const char* typeName, const char* var, const char* success, const char* fail) {
  A& a = f.template Add<A>(typeName);
  a.keyName.SetFixed("k");
  a.storeValue.Bind(f.Var(var));
  if (success) a.successEvent = fsm::FsmEvent(success);
  if (fail) a.failEvent = fsm::FsmEvent(fail);
  return a;
}

// Initialize differs from the rest in two ways the tests depend on: its first wait is Check, not
// Fetch, and it reports caught failures with another prefix.
const BodyKind KINDS[] = {
    {"GetRemoteBool",
     [](NimboFixture& f, const char* s, const char* e) -> fsm::Action& {
       return AddRemote<PM_Nimbo_GetRemoteBool>(f, "PM_Nimbo_GetRemoteBool", "flag", s, e);
     },
     Op::Fetch, "[Nimbo PM] Error: "},
    {"GetRemoteString",
     [](NimboFixture& f, const char* s, const char* e) -> fsm::Action& {
       return AddRemote<PM_Nimbo_GetRemoteString>(f, "PM_Nimbo_GetRemoteString", "text", s, e);
     },
     Op::Fetch, "[Nimbo PM] Error: "},
    {"GetRemoteInt",
     [](NimboFixture& f, const char* s, const char* e) -> fsm::Action& {
       return AddRemote<PM_Nimbo_GetRemoteInt>(f, "PM_Nimbo_GetRemoteInt", "number", s, e);
     },
     Op::Fetch, "[Nimbo PM] Error: "},
    {"Initialize",
     [](NimboFixture& f, const char* s, const char* e) -> fsm::Action& {
       auto& a = f.Add<PM_Nimbo_Initialize>("PM_Nimbo_Initialize");
       if (s) a.successEvent = fsm::FsmEvent(s);
       if (e) a.failEvent = fsm::FsmEvent(e);
       return a;
     },
     Op::Check, "[Nimbo PM] Exception during initialization: "},
};

class AsyncBody : public NimboFixture, public ::testing::WithParamInterface<BodyKind> {
 protected:
  // The base constructor has already created the service and set its latency to immediate. The
  // text "1" has to serve as a true/false, a text and an integer value alike, since every row is
  // expected to succeed with it.
  AsyncBody() {
    analytics->SetInstanceMode(services::SimAnalyticsService::InstanceMode::Present);
    analytics->SetRemoteValue("k", "1");
  }
};

// OK moves the machine to Done, whose entry throws back into the body that sent the event. The
// body catches it, logs "boom" behind its prefix and sends FAIL, which Done's own FAIL transition
// carries on to Failed.
TEST_P(AsyncBody, FaultWhileTheSuccessEventIsHandledIsFollowedByTheFailureEvent) {
  fsm::Action& a = GetParam().add(*this, "OK", "FAIL");
  machine->AddAction(*done, std::make_unique<ThrowOnEnter>());
  Go();
  EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OK", "FAIL"}));
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines().back(), std::string(GetParam().failurePrefix) + "boom");
  EXPECT_EQ(LevelledLines().back().first, engine::LogLevel::Error);
  EXPECT_EQ(StateName(), "Failed");
  EXPECT_TRUE(a.Finished());
}

// The wait fails with "first", which the body catches and logs with its prefix before sending
// FAIL. Entering Failed then throws "boom", which appears without the prefix and brings no second
// FAIL. The action must still end up finished.
TEST_P(AsyncBody, FaultWhileTheFailureEventIsHandledFinishesAndReachesTheTaskMachinery) {
  analytics->SetOutcome(GetParam().firstWait, {.failure = "first"});
  fsm::Action& a = GetParam().add(*this, "OK", "FAIL");
  machine->AddAction(*failed, std::make_unique<ThrowOnEnter>());
  Go();
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"FAIL"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(GetParam().failurePrefix) + "first", "boom"}));
  EXPECT_TRUE(a.Finished());
}

// Go() steps no frames, so frame 0 and zero live bodies show that the whole body ran during entry.
TEST_P(AsyncBody, EverythingAlreadyCompleteRunsInsideTheEntryStep) {
  fsm::Action& a = GetParam().add(*this, "OK", "FAIL");
  Go();
  EXPECT_TRUE(a.Finished());
  EXPECT_EQ(StateName(), "Done");
  EXPECT_EQ(world.LiveBodies(), 0u);
  EXPECT_EQ(world.Frame(), 0);
}

// Leaving Run does not cancel the body. With a wait of two frames, nothing is reported after the
// first and OK arrives after the second, when the machine is already in Idle.
TEST_P(AsyncBody, StateLeftWhileWaitingStillReportsAndFinishesLater) {
  analytics->SetOutcome(GetParam().firstWait, {.latency = Latency::Frames(2)});
  fsm::Action& a = GetParam().add(*this, "OK", "FAIL");
  Go();
  machine->SendEvent("LEAVE");
  world.Run(1);
  EXPECT_TRUE(Outcomes().empty());
  EXPECT_FALSE(a.Finished());
  world.Run(1);
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"OK"});  // delivered to Idle, which ignores it
  EXPECT_EQ(StateName(), "Idle");
  EXPECT_TRUE(a.Finished());
}

INSTANTIATE_TEST_SUITE_P(Actions, AsyncBody, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

// The latencies (frames) of the first and the second run's first wait.
struct Overlap {
  int first, second;
  friend void PrintTo(const Overlap& o, std::ostream* os) { *os << o.first << " then " << o.second << " frames"; }
};

class OverlappingRuns : public NimboFixture, public ::testing::WithParamInterface<std::tuple<BodyKind, Overlap>> {};

// With latencies 1 and 3, the body of the abandoned first entry ends at frame 1 and finishes the
// action for the second entry. With 3 and 1, the second body does so itself. Either way one body
// is left after a frame.
TEST_P(OverlappingRuns, WhicheverEndsFirstFinishesTheCurrentEntry) {
  const auto& [kind, o] = GetParam();
  analytics->SetInstanceMode(services::SimAnalyticsService::InstanceMode::Present);
  analytics->SetRemoteValue("k", "1");
  // Queued in the order the runs begin, so the first run waits o.first frames and the second
  // o.second.
  analytics->QueueOutcome(kind.firstWait, Outcome{.latency = Latency::Frames(o.first)});
  analytics->QueueOutcome(kind.firstWait, Outcome{.latency = Latency::Frames(o.second)});
  fsm::Action& a = kind.add(*this, nullptr, nullptr);  // unset events: FINISHED moves the machine on
  Go();
  machine->SendEvent("LEAVE");
  machine->SendEvent("GO");  // a second run beside the first, which still waits
  EXPECT_EQ(world.LiveBodies(), 2u);
  world.Run(1);
  EXPECT_TRUE(a.Finished());
  EXPECT_EQ(StateName(), "Done");
  EXPECT_EQ(world.LiveBodies(), 1u);
  // Brings the total to three frames, the longer of the two latencies, so the remaining body has
  // ended too.
  world.Run(2);
  EXPECT_EQ(world.LiveBodies(), 0u);
  int doneEntries = 0;
  for (const auto& r : world.Records()) doneEntries += r.kind == engine::RecordKind::State && r.name == "Done";
  EXPECT_EQ(doneEntries, 1);  // the later run's finish has no effect
  EXPECT_EQ(StateName(), "Done");
}

// Four kinds times two overlaps give eight tests, with names such as GetRemoteBool_FirstEndsFirst
// for the 1 then 3 case.
INSTANTIATE_TEST_SUITE_P(Actions, OverlappingRuns,
                         ::testing::Combine(::testing::ValuesIn(KINDS), ::testing::Values(Overlap{1, 3}, Overlap{3, 1})),
                         [](const auto& info) {
                           const Overlap& o = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (o.first < o.second ? "_FirstEndsFirst" : "_SecondEndsFirst");
                         });

}  // namespace
