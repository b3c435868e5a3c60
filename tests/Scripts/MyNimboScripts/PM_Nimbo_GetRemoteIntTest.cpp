/*
 * Tests the remote read of a 32-bit number, which leaves caching to the service: the lifetime in
 * hours becomes the expiration handed to the fetch, and a forced refresh hands over zero. The
 * table covers that conversion and the limits of the number; the later tests cover the service's
 * own copy, an unnamed dependency status and fields that change while the action waits. The
 * variable starts at 7 where failure is tested, so a 7 afterwards means that nothing was written.
 */
#include "MyNimboScripts/PM_Nimbo_GetRemoteInt.h"

#include <cmath>
#include <optional>

#include "Scripts/MyNimboScripts/NimboFixture.h"

namespace {

using services::Latency;
using services::SimAnalyticsService;

// One row: the remote text and the two settings, then the expiration the fetch must receive and
// the results. An empty fetchExpiration demands that no fetch was made at all, which is stricter
// than leaving the expiration unchecked.
struct IntCase {
  const char* name;
  const char* remote;
  float hours;
  bool force;
  std::optional<std::string> fetchExpiration;  // none: no fetch made
  int32_t number;                              // the variable afterwards (7 before the run)
  std::string line;
  const char* outcome;
  friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }
};

class GetRemoteInt : public NimboFixture, public ::testing::WithParamInterface<IntCase> {
 protected:
  // Adds the action with its key, variable and events set, and returns a reference so that a test
  // can alter fields before Go. The lifetime and the forced refresh keep the action's defaults.
  PM_Nimbo_GetRemoteInt& Action() {
    auto& a = Add<PM_Nimbo_GetRemoteInt>("PM_Nimbo_GetRemoteInt");
    a.keyName.SetFixed("level");
    a.storeValue.Bind(Var("number"));
    a.successEvent = fsm::FsmEvent("OK");
    a.failEvent = fsm::FsmEvent("FAIL");
    return a;
  }
};

TEST_P(GetRemoteInt, ReadsTheRemoteValue) {
  const IntCase& c = GetParam();
  analytics->SetRemoteValue("level", c.remote);
  Var("number").value.i = 7;
  auto& a = Action();
  a.cacheDurationHours.SetFixed(c.hours);
  a.forceRefresh.SetFixed(c.force);
  Go();
  auto fetches = CallArgs("Fetch");
  if (c.fetchExpiration) {
    // Exactly one fetch must exist before its first argument is read, so a failure has to stop the
    // test here.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].at(0).second, *c.fetchExpiration);
  } else {
    EXPECT_TRUE(fetches.empty());
  }
  EXPECT_EQ(Var("number").value.i, c.number);
  EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
  EXPECT_EQ(Outcomes(), std::vector<std::string>{c.outcome});
  EXPECT_TRUE(a.Finished());
}

// The text opens with the quote that closes the key name, so it is appended straight after 'level
// in the rows. Those rows wrap their first part in std::string because two character pointers
// cannot be added.
const char* OUT_OF_RANGE = "' is out of the 32-bit range [-2147483648, 2147483647]";

// Hours turn into a span, so 12.0 gives 12:00:00 and -1.5 gives -01:30:00. The span is built
// before the refresh flag is considered, which is why a lifetime that is not a number fails even
// when forced and without a fetch. Remote text is read as 64 bits first and then checked against
// 32: 4294967297 is 2^32 + 1 and would wrap to 1, so it must fail and leave the 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetRemoteInt,
    ::testing::Values(
        IntCase{"DefaultLifetimeIsTheFetchExpiration", "42", 12.0f, false, "12:00:00", 42, "[Nimbo PM] Key 'level' = 42", "OK"},
        IntCase{"ForcedRefreshFetchesWithZero", "42", 12.0f, true, "00:00:00", 42, "[Nimbo PM] Key 'level' = 42", "OK"},
        IntCase{"LifetimeZeroFetchesWithZero", "-5", 0.0f, false, "00:00:00", -5, "[Nimbo PM] Key 'level' = -5", "OK"},
        IntCase{"NegativeLifetimePassedOn", "1", -1.5f, false, "-01:30:00", 1, "[Nimbo PM] Key 'level' = 1", "OK"},
        IntCase{"LowestThirtyTwoBitValue", "-2147483648", 12.0f, false, "12:00:00", INT32_MIN,
                "[Nimbo PM] Key 'level' = -2147483648", "OK"},
        IntCase{"HighestThirtyTwoBitValue", " +2147483647 ", 12.0f, false, "12:00:00", INT32_MAX,
                "[Nimbo PM] Key 'level' = 2147483647", "OK"},
        // Values outside 32 bits fail instead of wrapping.
        IntCase{"TwoToTheThirtyFirstFails", "2147483648", 12.0f, false, "12:00:00", 7,
                std::string("[Nimbo PM] Error: remote value 2147483648 of key 'level") + OUT_OF_RANGE, "FAIL"},
        IntCase{"TwoToTheThirtySecondPlusOneFails", "4294967297", 12.0f, false, "12:00:00", 7,
                std::string("[Nimbo PM] Error: remote value 4294967297 of key 'level") + OUT_OF_RANGE, "FAIL"},
        IntCase{"BelowThirtyTwoBitsFails", "-2147483649", 12.0f, false, "12:00:00", 7,
                std::string("[Nimbo PM] Error: remote value -2147483649 of key 'level") + OUT_OF_RANGE, "FAIL"},
        IntCase{"LettersFail", "ten", 12.0f, false, "12:00:00", 7,
                "[Nimbo PM] Error: remote value of key 'level' cannot be read as a 64-bit integer: 'ten' is not a "
                "decimal integer",
                "FAIL"},
        IntCase{"BeyondSixtyFourBitsFails", "99999999999999999999", 12.0f, false, "12:00:00", 7,
                "[Nimbo PM] Error: remote value of key 'level' cannot be read as a 64-bit integer: "
                "'99999999999999999999' is outside the signed 64-bit range",
                "FAIL"},
        IntCase{"HoursNotANumberFailBeforeFetchingEvenWhenForced", "42", NAN, true, {}, 7,
                "[Nimbo PM] Error: a time span cannot be made from a value that is not a number (hours)", "FAIL"},
        IntCase{"HoursBeyondTheSpanRangeFail", "42", 3e8f, false, {}, 7,
                "[Nimbo PM] Error: a time span of 300000000 hours lies beyond the range of time spans (about 256 "
                "million hours either way)",
                "FAIL"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lifetime takes effect inside the service. At age 11.9 hours the fetch is answered from its
// copy and the variable stays 1; another 0.1 makes 12.0, which already counts as expired, so 2
// arrives.
TEST_F(GetRemoteInt, ServiceFetchCacheAnswersWithinTheLifetime) {
  analytics->SetRemoteValue("level", "1");
  auto& a = Action();
  Go();
  analytics->SetRemoteValue("level", "2");
  clock->Advance(engine::TimeSpan::FromHours(11.9));
  machine->SendEvent("GO");
  EXPECT_EQ(Var("number").value.i, 1);  // the service's copy is fresh enough
  clock->Advance(engine::TimeSpan::FromHours(0.1));
  machine->SendEvent("GO");
  EXPECT_EQ(Var("number").value.i, 2);
  std::vector<std::string> from;
  // The second argument of each recorded fetch tells where the answer came from. Three runs give
  // three fetches, so the action asks the service each time and does not skip the call itself.
  for (const auto& args : CallArgs("Fetch")) from.push_back(args.at(1).second);
  EXPECT_EQ(from, (std::vector<std::string>{"remote", "cache", "remote"}));
  EXPECT_TRUE(a.Finished());
}

// A status outside the named ones must still produce a readable line, here its number. The run
// stops after the check, so no fetch is recorded and the 7 remains.
TEST_F(GetRemoteInt, DependencyStatusWithoutANameIsPrintedAsItsNumber) {
  analytics->SetInstanceMode(SimAnalyticsService::InstanceMode::Absent);
  analytics->SetOutcome(SimAnalyticsService::Operation::Check, {.status = static_cast<services::DependencyStatus>(42)});
  Var("number").value.i = 7;
  Action();
  Go();
  EXPECT_EQ(Lines(), std::vector<std::string>{"[Nimbo PM] Dependencies unresolved: 42"});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DefaultInstance", "CheckAndFixDependencies"}));
  EXPECT_EQ(Var("number").value.i, 7);
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"FAIL"});
}

// Each field is read at the step that uses it, not at entry. Both are changed while the dependency
// check is pending, so the fetch must carry 3 hours, not 1, and the read must use b. Nothing is
// set remotely for a, so an early read of the key could not give 2.
TEST_F(GetRemoteInt, FieldsAreReadWhenNeededWhileWaiting) {
  analytics->SetInstanceMode(SimAnalyticsService::InstanceMode::Absent);
  analytics->SetLatency(Latency::Frames(1));
  analytics->SetRemoteValue("b", "2");
  machine->AddVariable("hours", fsm::VarType::Float).value.f = 1.0f;
  Var("key").value.s = "a";
  auto& a = Action();
  // Binding after Action replaces the fixed key set there, so the variable decides which key is
  // read.
  a.keyName.Bind(Var("key"));
  a.cacheDurationHours.Bind(*machine->FindVariable("hours"));
  Go();
  machine->FindVariable("hours")->value.f = 3.0f;  // read after the dependency check
  Var("key").value.s = "b";                        // read after the activation
  world.Run(5);
  EXPECT_EQ(CallArgs("Fetch").at(0).at(0).second, "03:00:00");
  EXPECT_EQ(Var("number").value.i, 2);
  EXPECT_EQ(Lines(), std::vector<std::string>{"[Nimbo PM] Key 'b' = 2"});
}

}  // namespace
