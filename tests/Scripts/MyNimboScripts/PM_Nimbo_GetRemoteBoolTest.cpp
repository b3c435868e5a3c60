/*
 * Tests the cached true/false read of a remote key. The action under test keeps two store entries
 * for a key, a value and a fetch time, and from them decides between answering at once and asking
 * the service. The main suite plays one table of entry states through a single entry step and
 * compares log, service calls, outcome, variable and entries; the separate tests cover log levels,
 * conversion failure, call order, waiting and clock failure. Stored and remote values are mostly
 * opposites, so the variable shows which source answered.
 */
#include "MyNimboScripts/PM_Nimbo_GetRemoteBool.h"

#include <cmath>
#include <optional>

#include "Scripts/MyNimboScripts/NimboFixture.h"

namespace {

using services::Latency;
using services::SimAnalyticsService;
using Op = SimAnalyticsService::Operation;

// The two entries form a pair: a hit needs both, and a successful fetch rewrites both. The part
// after the last underscore is the key name as it stood when the run began.
const std::string VALUE_KEY = "NimboCache_Value_music";
const std::string TIME_KEY = "NimboCache_Time_music";
// A rewritten time entry is compared with this text, which shows that the fetch was stamped with
// the clock's present time and did not keep the older stamp.
const std::string NOW_TEXT = NimboFixture::TimeText(NimboFixture::NOW);

// One row of the table: the fields down to fetchFailure set the scene, the rest state what must be
// seen after the run. The optional fields separate an absent entry from one holding 0 or empty
// text, because the action treats those differently.
struct CacheCase {
  const char* name;
  std::optional<int32_t> valueEntry;     // none: absent
  std::optional<std::string> timeEntry;  // none: absent
  float lifetime;
  bool force;
  std::optional<std::string> fetchFailure;
  std::vector<std::string> lines;        // the whole log, in order
  bool serviceCalled;
  const char* outcome;
  bool flag;                             // the variable afterwards (false before the run)
  std::optional<int32_t> valueAfter;     // the entries afterwards
  std::optional<std::string> timeAfter;
  friend void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }
};

class GetRemoteBoolCache : public NimboFixture, public ::testing::WithParamInterface<CacheCase> {};

// The remote value is false while most rows store 1. A true flag therefore proves that the cache
// answered, and a value entry changed from 1 to 0 proves that the fetch was written back.
TEST_P(GetRemoteBoolCache, DecidesFromTheEntries) {
  const CacheCase& c = GetParam();
  analytics->SetRemoteValue("music", "false");
  if (c.fetchFailure) analytics->SetOutcome(Op::Fetch, {.failure = c.fetchFailure});
  // An entry is written just when the row has one, so that HasKey is false for the others. Writing
  // a default instead would turn the rows about missing entries into rows about unreadable or
  // false ones.
  if (c.valueEntry) store->SetInt(VALUE_KEY, *c.valueEntry);
  if (c.timeEntry) store->SetString(TIME_KEY, *c.timeEntry);
  // The flag starts false, so a false flag alone does not tell a fetched value from an untouched
  // variable. The outcome and the entries checked below settle that.
  Var("flag").value.b = false;
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.successEvent = fsm::FsmEvent("OK");
  a.failEvent = fsm::FsmEvent("FAIL");
  a.forceRefresh.SetFixed(c.force);
  a.cacheDurationHours.SetFixed(c.lifetime);

  Go();  // every service operation is already complete: the whole run is inside the entry step

  EXPECT_EQ(Lines(), c.lines);
  // A hit must leave the call list empty. Even a query for the default instance would count as a
  // service call here.
  EXPECT_EQ(!Calls().empty(), c.serviceCalled);
  EXPECT_EQ(Outcomes(), std::vector<std::string>{c.outcome});
  EXPECT_TRUE(a.Finished());
  EXPECT_EQ(Var("flag").value.b, c.flag);
  // Presence is checked apart from the value, since reading a missing entry would give just the
  // default. The default of -1 in the next read differs from the 0, 1 and 2 used in the rows.
  EXPECT_EQ(store->HasKey(VALUE_KEY), c.valueAfter.has_value());
  if (c.valueAfter) {
    EXPECT_EQ(store->GetInt(VALUE_KEY, -1), *c.valueAfter);
  }
  EXPECT_EQ(store->HasKey(TIME_KEY), c.timeAfter.has_value());
  if (c.timeAfter) {
    EXPECT_EQ(store->GetString(TIME_KEY), *c.timeAfter);
  }
}

// This line is logged after a fetch that was also stored, so its presence in a row goes with a
// value entry of 0 and a fresh time entry.
const std::string STORED_FALSE = "[Nimbo PM] Key 'music' = False (saved to cache)";
const std::string HALF_HOUR = NimboFixture::HoursAgo(0.5);

INSTANTIATE_TEST_SUITE_P(
    Cases, GetRemoteBoolCache,
    ::testing::Values(
        CacheCase{"FreshEntryIsAHitWithoutAnyServiceCall", 1, HALF_HOUR, 1.0f, false, {},
                  {"[Nimbo PM] Loaded cached 'music' = True (0.5h old)"}, false, "OK", true, 1, HALF_HOUR},
        CacheCase{"AgeExactlyAtTheLifetimeExpires", 1, NimboFixture::HoursAgo(1.0), 1.0f, false, {},
                  {"[Nimbo PM] Cache expired for 'music' (1.0h). Fetching new...", STORED_FALSE}, true, "OK", false, 0,
                  NOW_TEXT},
        CacheCase{"ForcedRefreshOfAFreshEntryLogsItsTrueAge", 1, NimboFixture::HoursAgo(0.3), 1.0f, true, {},
                  {"[Nimbo PM] Cache expired for 'music' (0.3h). Fetching new...", STORED_FALSE}, true, "OK", false, 0,
                  NOW_TEXT},
        CacheCase{"ForcedRefreshWithoutEntriesJustFetches", {}, {}, 1.0f, true, {}, {STORED_FALSE}, true, "OK", false,
                  0, NOW_TEXT},
        CacheCase{"OnlyTheValueEntryFetchesSilently", 1, {}, 1.0f, false, {}, {STORED_FALSE}, true, "OK", false, 0,
                  NOW_TEXT},
        CacheCase{"OnlyTheTimeEntryFetchesSilently", {}, HALF_HOUR, 1.0f, false, {}, {STORED_FALSE}, true, "OK", false,
                  0, NOW_TEXT},
        CacheCase{"FetchTimeInTheFutureIsFresh", 1, NimboFixture::HoursAgo(-2.0), 1.0f, false, {},
                  {"[Nimbo PM] Loaded cached 'music' = True (-2.0h old)"}, false, "OK", true, 1,
                  NimboFixture::HoursAgo(-2.0)},
        CacheCase{"LifetimeZeroExpiresAnEntryOfAgeZero", 1, NOW_TEXT, 0.0f, false, {},
                  {"[Nimbo PM] Cache expired for 'music' (0.0h). Fetching new...", STORED_FALSE}, true, "OK", false, 0,
                  NOW_TEXT},
        CacheCase{"LifetimeZeroStillHitsAFutureFetchTime", 1, NimboFixture::HoursAgo(-0.1), 0.0f, false, {},
                  {"[Nimbo PM] Loaded cached 'music' = True (-0.1h old)"}, false, "OK", true, 1,
                  NimboFixture::HoursAgo(-0.1)},
        // 0.1f widens to 0.100000001490116..., above an age of exactly 0.1 hours.
        CacheCase{"LifetimeIsWidenedFromSinglePrecision", 1, NimboFixture::HoursAgo(0.1), 0.1f, false, {},
                  {"[Nimbo PM] Loaded cached 'music' = True (0.1h old)"}, false, "OK", true, 1,
                  NimboFixture::HoursAgo(0.1)},
        CacheCase{"LifetimeNotANumberExpires", 1, HALF_HOUR, NAN, false, {},
                  {"[Nimbo PM] Cache expired for 'music' (0.5h). Fetching new...", STORED_FALSE}, true, "OK", false, 0,
                  NOW_TEXT},
        CacheCase{"ValueEntryHoldingTwoReadsFalse", 2, HALF_HOUR, 1.0f, false, {},
                  {"[Nimbo PM] Loaded cached 'music' = False (0.5h old)"}, false, "OK", false, 2, HALF_HOUR},
        CacheCase{"FailedFetchNeverFallsBackToTheExpiredEntry", 1, NimboFixture::HoursAgo(3.0), 1.0f, false,
                  "network unreachable",
                  {"[Nimbo PM] Cache expired for 'music' (3.0h). Fetching new...",
                   "[Nimbo PM] Error: network unreachable"},
                  true, "FAIL", false, 1, NimboFixture::HoursAgo(3.0)},
        // An unreadable time entry counts as absent and the fetch rewrites both entries.
        CacheCase{"TimeEntryOfLettersIsRewritten", 1, "soon", 1.0f, false, {},
                  {"[Nimbo PM] Unreadable cache entry for 'music': 'soon' is not a decimal integer", STORED_FALSE},
                  true, "OK", false, 0, NOW_TEXT},
        CacheCase{"EmptyTimeEntryIsRewritten", 1, "", 1.0f, false, {},
                  {"[Nimbo PM] Unreadable cache entry for 'music': '' is not a decimal integer", STORED_FALSE}, true,
                  "OK", false, 0, NOW_TEXT},
        CacheCase{"TimeEntryBeyondTheLastDayIsRewrittenEvenWhenForced", 1, "3155378976000000000", 1.0f, true, {},
                  {"[Nimbo PM] Unreadable cache entry for 'music': packed time 3155378976000000000 holds tick count "
                   "3155378976000000000, beyond 9999-12-31",
                   STORED_FALSE},
                  true, "OK", false, 0, NOW_TEXT}),
    [](const auto& info) { return std::string(info.param.name); });

// An unreadable time entry is a warning because the run can go on to fetch, whereas the failed
// fetch is the error that ends it. The bad text survives, since the entries are rewritten after a
// successful read and not cleared beforehand.
TEST_F(NimboFixture, UnreadableTimeEntryIsAWarningAndAFailedFetchKeepsIt) {
  store->SetInt(VALUE_KEY, 1);
  store->SetString(TIME_KEY, "12x");
  analytics->SetOutcome(SimAnalyticsService::Operation::Fetch, {.failure = "offline"});
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.failEvent = fsm::FsmEvent("FAIL");
  Go();
  using L = engine::LogLevel;
  EXPECT_EQ(LevelledLines(), (std::vector<std::pair<L, std::string>>{
                                 {L::Warning, "[Nimbo PM] Unreadable cache entry for 'music': '12x' is not a decimal integer"},
                                 {L::Error, "[Nimbo PM] Error: offline"}}));
  EXPECT_EQ(store->GetString(TIME_KEY), "12x");
  EXPECT_EQ(StateName(), "Failed");
}

// Here the fetch itself succeeds and the conversion fails. Neither entry may exist afterwards, so
// the conversion has to come before both writes; otherwise a later run could hit on a value that
// was never read.
TEST_F(NimboFixture, RemoteTextThatIsNotTrueOrFalseFailsAndWritesNoEntry) {
  analytics->SetRemoteValue("music", "maybe");
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.failEvent = fsm::FsmEvent("FAIL");
  Go();
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "[Nimbo PM] Error: remote value 'maybe' of key 'music' cannot be read as true/false"});
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"FAIL"});
  EXPECT_FALSE(store->HasKey(VALUE_KEY));
  EXPECT_FALSE(store->HasKey(TIME_KEY));
  EXPECT_TRUE(a.Finished());
}

TEST_F(NimboFixture, FetchTimeIsTheNineteenDigitTextOfTheUtcTickCount) {
  // A whole second at midnight gives a tick count that can be worked out by hand: 738885 days of
  // 864000000000 ticks each.
  clock->SetUtc(engine::DateTime::FromCivil(2024, 1, 1, 0, 0, 0));
  analytics->SetRemoteValue("music", "true");
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  Go();
  // 638396640000000000 ticks since 0001-01-01, plus 2^62 for the UTC kind.
  EXPECT_EQ(store->GetString(TIME_KEY), "5250082658427387904");
  EXPECT_EQ(store->GetInt(VALUE_KEY), 1);
  // The entries must be saved as well as set: values still pending in the store would make this
  // true.
  EXPECT_FALSE(store->HasUnsavedChanges());
}

// When the service already has a default instance, the run goes straight to fetch, activate and
// read, in that order. The order matters because fetched values have to be activated before they
// can be read.
TEST_F(NimboFixture, WithADefaultInstanceNoDependencyCheckIsMade) {
  analytics->SetInstanceMode(SimAnalyticsService::InstanceMode::Present);
  analytics->SetRemoteValue("music", "true");
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  Go();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DefaultInstance", "Fetch", "Activate", "GetValue"}));
  // The expiration is zero because this action has already judged the age from its own entries.
  // Passing on the lifetime would let the service answer from its own copy after the action had
  // decided to fetch anew.
  EXPECT_EQ(CallArgs("Fetch").at(0).at(0), (std::pair<std::string, std::string>{"cacheExpiration", "00:00:00"}));
}

// The expiry line comes before the dependency error, so the cache decision precedes any contact
// with the service. The lifetime is left at its default, which an age of five hours exceeds or
// equals. The old time entry must remain, as nothing was fetched.
TEST_F(NimboFixture, UnresolvedDependenciesFailWithoutFetching) {
  analytics->SetInstanceMode(SimAnalyticsService::InstanceMode::Absent);
  analytics->SetOutcome(SimAnalyticsService::Operation::Check, {.status = services::DependencyStatus::Missing});
  store->SetInt(VALUE_KEY, 1);
  store->SetString(TIME_KEY, NimboFixture::HoursAgo(5));
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.failEvent = fsm::FsmEvent("FAIL");
  Go();
  using L = engine::LogLevel;
  EXPECT_EQ(LevelledLines(), (std::vector<std::pair<L, std::string>>{
                                 {L::Normal, "[Nimbo PM] Cache expired for 'music' (5.0h). Fetching new..."},
                                 {L::Error, "[Nimbo PM] Dependencies unresolved: Missing"}}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DefaultInstance", "CheckAndFixDependencies"}));
  EXPECT_EQ(store->GetString(TIME_KEY), NimboFixture::HoursAgo(5));
  EXPECT_EQ(StateName(), "Failed");
}

// The key is read twice: at the start, for the names of the entries, and again after the wait, for
// the read and the log line. The two remote values are opposites, so an entry of 1 under the old
// name shows that the new key was read.
TEST_F(NimboFixture, KeyChangedWhileWaitingReadsTheNewKeyAndStoresUnderTheOld) {
  analytics->SetLatency(Latency::Frames(1));
  analytics->SetRemoteValue("old", "false");
  analytics->SetRemoteValue("new", "true");
  Var("key").value.s = "old";
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.Bind(Var("key"));
  a.storeValue.Bind(Var("flag"));
  a.successEvent = fsm::FsmEvent("OK");
  Go();
  // With a latency of one frame the run is still waiting after the entry step, which leaves room
  // to change the key in between.
  EXPECT_EQ(StateName(), "Run");
  EXPECT_FALSE(a.Finished());
  Var("key").value.s = "new";
  world.Run(3);
  EXPECT_EQ(CallArgs("GetValue").at(0).at(0).second, "new");
  EXPECT_EQ(store->GetInt("NimboCache_Value_old", -1), 1);
  EXPECT_EQ(store->GetString("NimboCache_Time_old"), NOW_TEXT);
  // No entry may appear under the new name, because the entry names were fixed before the change.
  EXPECT_FALSE(store->HasKey("NimboCache_Value_new"));
  EXPECT_EQ(Lines(), std::vector<std::string>{"[Nimbo PM] Key 'new' = True (saved to cache)"});
  EXPECT_TRUE(Var("flag").value.b);
  EXPECT_EQ(StateName(), "Done");
}

// Leaving the state does not stop a waiting run. It still writes the variable, sends its event to
// the machine and finishes the action, whichever state the machine is in by then.
TEST_F(NimboFixture, StateLeftWhileFetchingStillWritesAndReports) {
  analytics->SetLatency(Latency::Seconds(0.5));
  analytics->SetRemoteValue("music", "true");
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.successEvent = fsm::FsmEvent("OK");
  Go();
  machine->SendEvent("LEAVE");
  world.Run(60);
  EXPECT_TRUE(Var("flag").value.b);
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"OK"});  // delivered to Idle, which ignores it
  EXPECT_EQ(StateName(), "Idle");
  EXPECT_TRUE(a.Finished());
}

// A clock that cannot give the time is the body's failure, not an unreadable entry.
TEST_F(NimboFixture, ClockFailureDuringTheCacheDecisionIsAnErrorNotAnUnreadableEntry) {
  clock->SetUtc(engine::DateTime::FromCivil(9999, 12, 31, 23, 59, 59), true);
  store->SetInt(VALUE_KEY, 1);
  // The time entry is well formed and the value entry is present, so the clock is what fails when
  // the age is worked out.
  store->SetString(TIME_KEY, NOW_TEXT);
  auto& a = Add<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  a.keyName.SetFixed("music");
  a.storeValue.Bind(Var("flag"));
  a.failEvent = fsm::FsmEvent("FAIL");
  // Start-up and entry are separate steps here, because the time has to pass before GO starts the
  // action. Two seconds after 23:59:59 on the last day of 9999 cannot be expressed as a date.
  world.StartUp();
  world.Run(120);  // two seconds of game time: past the last tick
  machine->SendEvent("GO");
  auto lines = LevelledLines();
  // This must stop the test on failure, since the lines below index the first element.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, engine::LogLevel::Error);
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(lines[0].second.rfind("[Nimbo PM] Error: adding ", 0), 0u) << lines[0].second;
  // No call was made, so a failed age calculation ends the run and does not fall through to a
  // fetch.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Outcomes(), std::vector<std::string>{"FAIL"});
  EXPECT_TRUE(a.Finished());
}

}  // namespace
