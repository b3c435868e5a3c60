// Outcomes of the simulated services scripted from scene data alone: how the consent form ends,
// store entries a scene seeds, and timeline entries that change a service's behaviour mid-run.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Scripts/NotifyHarness.h"
#include "services/sim/SimAdMediationService.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;

// The ads manager runs the consent step in its start step; inline completions end it there.
std::string ConsentScene(json consent, const json& timeline = json::array()) {
  // The parameter is a copy, so setting the delivery here leaves the caller's JSON alone and
  // replaces any "delivery" a case might give.
  consent["delivery"] = "inline";
  // In a nlohmann initializer list, a list made up of pairs that each start with a string becomes
  // an object, and other lists become arrays. The extra braces around the Ads object and around
  // its component therefore make one-element arrays. Dropping or adding a pair of braces changes
  // the shape of the scene without a compile error.
  return json{{"services", {{"consent", consent}, {"ads", {{"init", {{"afterFrames", 0}}}}}}},
              {"objects", {{{"name", "Ads"}, {"components", {{{"type", "MediationAdsManager"}, {"fields", {{"FsmName", "Flow"}}}}}}}}},
              {"timeline", timeline}}
      .dump();
}

// One way for the form to end. The status and the flag are spelled as the log writes them
// ("NotRequired", "True"), not as the settings do ("notRequired", true), because the test appends
// them to the expected log lines.
struct FormCase {
  const char* name;
  // The scene's consent entry as JSON text. It must be an object, since ConsentScene adds a key to
  // it.
  const char* consent;
  const char* status;         // after the form
  const char* canRequestAds;  // after the form
};

class ConsentFormEnd : public ::testing::TestWithParam<FormCase> {};

// No frame is run here. The whole consent step has to finish inside Load, which depends on the
// inline delivery and the zero-frame ads initialisation that ConsentScene sets.
TEST_P(ConsentFormEnd, LeavesTheScriptedStatusAndFlag) {
  const FormCase& c = GetParam();
  notify_test::Harness h;
  h.Load(ConsentScene(json::parse(c.consent)));
  // IsSupersetOf ignores order and additional lines, so other start-up logging does not matter.
  // For the "close" answer the log must hold "ConsentStatus = Required" in the form line,
  // "CanRequestAds after form = False" and "Consent result False".
  EXPECT_THAT(h.world->LogLines(),
              IsSupersetOf(std::vector<std::string>{
                  "[Vorla] Loading consent form", std::string("[Vorla] Form closed. ConsentStatus = ") + c.status,
                            std::string("[Vorla] CanRequestAds after form = ") + c.canRequestAds,
                            std::string("Consent result ") + c.canRequestAds}));
}

// The second case scripts a status and no flag, and expects the flag to come out True with
// NotRequired. The third scripts both, so a declined form with status Undetermined still reports
// True. The lambda turns the name into the test's name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsentFormEnd,
    ::testing::Values(FormCase{"ClosedWithoutAnAnswer", R"({"answer": "close"})", "Required", "False"},
                      FormCase{"AnyStatusAfterTheForm", R"({"answer": "accept", "statusAfterForm": "notRequired"})",
                               "NotRequired", "True"},
                      FormCase{"StatusAndFlagBothScripted",
                               R"({"answer": "decline", "statusAfterForm": "undetermined", "canRequestAdsAfterForm": true})",
                               "Undetermined", "True"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second consent run after the service started failing writes the failure line, and the
// ad-mediation service is still initialised once.
TEST(ServiceChange, ConsentFailsFromTheFrameTheTimelineSays) {
  notify_test::Harness h;
  // The consent run inside Load still has working settings. The change at frame 2 must come before
  // the invoke at frame 3, or the second consent run would succeed too and no failure line would
  // appear.
  h.Load(ConsentScene(json::object(), json::parse(R"([
    {"frame": 2, "do": "service", "service": "consent", "settings": {"updateError": "No network"}},
    {"frame": 3, "do": "invoke", "object": "Ads", "component": "MediationAdsManager", "op": "InitializedAldraConsent"}
  ])")));
  h.world->Run(3);
  // A named copy, because the count below needs begin and end from one and the same container.
  auto lines = h.world->LogLines();
  EXPECT_THAT(lines, IsSupersetOf(std::vector<std::string>{"[Vorla] Update error: No network",
                                                          "Failed to gather consent data: No network"}));
  // One line and not two: the run inside Load succeeded, and the run at frame 3 failed. A count of
  // two would mean that the error was already in force before the timeline set it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Vorla] Update error: No network"), 1);
  // The count covers the whole run. The consent run inside Load leads to the one initialisation,
  // and the failed run at frame 3 must not add another.
  EXPECT_EQ(h.world->Get<services::SimAdMediationService>().InitializeCount(), 1);
}

// A text value read through the cache, at a clock standing at 12:00 UTC; the state is entered
// again every half second while `force` says whether to skip the cache.
std::string CacheScene(const json& store, const json& timeline = json::array()) {
  // Success and failure both lead to Pause, so the loop goes on after a failed fetch and a later
  // timeline change can still show its effect.
  json read = {{"name", "Read"},
               {"actions",
                {{{"type", "PM_Nimbo_GetRemoteString"},
                  {"fields",
                   {{"keyName", "motd"}, {"storeValue", {{"var", "motd"}}}, {"forceRefresh", {{"var", "force"}}},
                    {"successEvent", "GOT"}, {"failEvent", "FAIL"}}}}}},
               {"transitions", {{"GOT", "Pause"}, {"FAIL", "Pause"}}}};
  // At the scene's frame time of 0.1 s the wait of 0.5 s lasts five frames. With the first read
  // inside Load, the next ones fall at frames 5, 10, 15 and 20, and the timelines place their
  // changes between those.
  json pause = {{"name", "Pause"},
                {"actions", {{{"type", "Wait"}, {"fields", {{"time", 0.5}}}}}},
                {"transitions", {{"FINISHED", "Read"}}}};
  // No starting value is given for `force`. The seeded cases need it to count as false, since a
  // forced read would not return the cached value.
  json machine = {{"name", "Flow"},
                  {"variables", {{{"name", "motd"}, {"type", "string"}}, {{"name", "force"}, {"type", "bool"}}}},
                  {"events", {"GOT", "FAIL"}},
                  {"states", {read, pause}}};
  // With latency "now" the fetch answers within the read itself, so a read and its log lines
  // belong to one frame. The clock moves only when a timeline entry sets it, which keeps the ages
  // in the log exact.
  return json{{"settings", {{"frameTime", 0.1}}},
              {"services",
               {{"clock", {{"utc", "2024-05-01T12:00:00Z"}}},
                {"store", store},
                {"analytics", {{"defaultInstance", "present"}, {"latency", "now"}, {"remoteValues", {{"motd", "A"}}}}}}},
              {"objects", {{{"name", "Director"}, {"machines", {machine}}}}},
              {"timeline", timeline}}
      .dump();
}

// One state of the cache as an earlier session could have left it, with the first line that the
// read must log for it.
struct SeedCase {
  const char* name;
  // Kept as JSON text because the entry may be an object with a UTC time or a plain text. The
  // inner quotes in R"("yesterday")" are part of the JSON.
  const char* timeEntry;  // the seeded time entry, as JSON
  const char* firstLine;
};

class SeededStore : public ::testing::TestWithParam<SeedCase> {};

// The first read happens while the scene loads, so its line is there without running a frame.
TEST_P(SeededStore, AnswersAsAReturningPlayersCacheWould) {
  const SeedCase& c = GetParam();
  notify_test::Harness h;
  // The value and its time are two separate entries whose names end in the key. They must match
  // the "motd" that CacheScene reads, or the read would find no cache at all.
  h.Load(CacheScene({{"entries", {{"NimboCache_Value_motd", "cached"}, {"NimboCache_Time_motd", json::parse(c.timeEntry)}}}}));
  // Stops the test on an empty log, because front() on an empty container is undefined.
  ASSERT_FALSE(h.world->LogLines().empty());
  EXPECT_EQ(h.world->LogLines().front(), c.firstLine);
}

// Ages are the clock's 12:00 minus the seeded time: 11:30 gives 0.5h and is served, 10:00 gives
// 2.0h and has expired. A time of 13:00 gives -1.0h, which is below the limit, so the cached value
// is served. The scene sets no limit itself, so these cases rely on the action's default lying
// between 0.5 and 2 hours.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeededStore,
    ::testing::Values(
        SeedCase{"Fresh", R"({"utc": "2024-05-01T11:30:00Z"})", "[Nimbo PM] Loaded cached string 'motd' = cached (0.5h old)"},
        SeedCase{"Expired", R"({"utc": "2024-05-01T10:00:00Z"})", "[Nimbo PM] Cache expired for 'motd' (2.0h). Fetching new..."},
        SeedCase{"FetchedInTheFuture", R"({"utc": "2024-05-01T13:00:00Z"})",
                 "[Nimbo PM] Loaded cached string 'motd' = cached (-1.0h old)"},
        SeedCase{"Damaged", R"("yesterday")",
                 "[Nimbo PM] Unreadable cache entry for 'motd': 'yesterday' is not a decimal integer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The remote value changes, the fetch starts failing, the clock is set back and the time entry
// is damaged, each from the frame the timeline names.
TEST(ServiceChange, AnalyticsClockAndStoreChangeMidRun) {
  notify_test::Harness h;
  // The store starts empty, so the read inside Load fetches "A". The entries of frame 3 act on the
  // read at frame 5, that of frame 7 on frame 10, those of frame 12 on frame 15 and that of frame
  // 17 on frame 20. Moving an entry past its read shifts its effect by one round.
  h.Load(CacheScene(json::object(), json::parse(R"([
    {"frame": 3, "do": "service", "service": "analytics", "settings": {"remoteValues": {"motd": "B"}}},
    {"frame": 3, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "force", "value": true},
    {"frame": 7, "do": "service", "service": "analytics", "settings": {"fetch": {"fail": "offline"}}},
    {"frame": 12, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "force", "value": false},
    {"frame": 12, "do": "service", "service": "clock", "settings": {"utc": "2024-05-01T10:00:00Z"}},
    {"frame": 17, "do": "service", "service": "store", "settings": {"entries": {"NimboCache_Time_motd": "soon"}}}
  ])")));
  // The last read falls exactly on frame 20. A shorter run would miss the last two expected lines.
  h.world->Run(20);
  // The whole log in order. The forced reads report an age of 0.0h because the clock stands still,
  // so `force` and not age causes the fetch. Setting the clock from 12:00 back to 10:00 gives the
  // -2.0h. The scripted "offline" is used up by the fetch at frame 10: after the damaged entry the
  // fetch at frame 20 succeeds again with "B".
  EXPECT_THAT(h.world->LogLines(), ElementsAreArray({
                                       "[Nimbo PM] Key 'motd' = \"A\" (saved to cache)",
                                       "[Nimbo PM] Cache expired for 'motd' (0.0h). Fetching new...",
                                       "[Nimbo PM] Key 'motd' = \"B\" (saved to cache)",
                                       "[Nimbo PM] Cache expired for 'motd' (0.0h). Fetching new...",
                                       "[Nimbo PM] Error: offline",
                                       "[Nimbo PM] Loaded cached string 'motd' = B (-2.0h old)",
                                       "[Nimbo PM] Unreadable cache entry for 'motd': 'soon' is not a decimal integer",
                                       "[Nimbo PM] Key 'motd' = \"B\" (saved to cache)",
                                   }));
}

TEST(ServiceChange, NotificationSendFailsAndRecovers) {
  // Both events lead to Pause, so a failed send does not end the loop and the recovery can be
  // seen.
  json show = {{"name", "Show"},
               {"actions", {{{"type", "PM_NotificationShow"}, {"fields", {{"successEvent", "OK"}, {"failureEvent", "FAIL"}}}}}},
               {"transitions", {{"OK", "Pause"}, {"FAIL", "Pause"}}}};
  // Two frames of 0.1 s pass between sends, which puts them at load and at frames 2 and 4.
  json pause = {{"name", "Pause"}, {"actions", {{{"type", "Wait"}, {"fields", {{"time", 0.2}}}}}}, {"transitions", {{"FINISHED", "Show"}}}};
  // The scene registers no notification channel, so the requirement for one is switched off. The
  // error is set at frame 1 and removed with null at frame 3, which leaves the send at frame 2 as
  // the one that fails.
  json scene = {{"settings", {{"frameTime", 0.1}}},
                {"services", {{"notifications", {{"requireRegisteredChannel", false}}}}},
                {"objects", {{{"name", "Director"}, {"machines", {{{"name", "Flow"}, {"events", {"OK", "FAIL"}}, {"states", {show, pause}}}}}}}},
                {"timeline", json::parse(R"([
                  {"frame": 1, "do": "service", "service": "notifications", "settings": {"sendError": "Quota exceeded"}},
                  {"frame": 3, "do": "service", "service": "notifications", "settings": {"sendError": null}}
                ])")}};
  notify_test::Harness h;
  h.Load(scene.dump());
  // Four frames take in the third send, the one that shows the recovery.
  h.world->Run(4);
  EXPECT_THAT(h.world->LogLines(),
              ElementsAreArray({"[PM_NotificationShow] Android: scheduled",
                                "[PM_NotificationShow] Android schedule failed: Quota exceeded",
                                "[PM_NotificationShow] Android: scheduled"}));
}

// A timeline entry that must be refused while the scene loads, with a piece of text that the
// message must contain.
struct RefusedChange {
  const char* name;
  const char* entry;
  const char* mentions;
};

class ServiceChangeRefused : public ::testing::TestWithParam<RefusedChange> {};

// The refusal must come from Load: no frame runs, although the entries are dated frame 1.
TEST_P(ServiceChangeRefused, BeforeTheFirstFrameNamingTheEntry) {
  const RefusedChange& c = GetParam();
  notify_test::Harness h;
  // The entry becomes the sole element of the timeline, which is why the message is expected to
  // name index 0.
  std::string text = std::string(R"({"timeline": [)") + c.entry + "]}";
  try {
    h.Load(text);
    // Reached when Load throws nothing. FAIL records the failure and returns, so the handler below
    // is not involved. An exception of another type would pass the handler and be reported by the
    // test framework.
    FAIL() << "accepted";
  } catch (const scene::SceneError& e) {
    std::string what = e.what();
    // "test scene" stands where a file name would, since the harness loads the scene from a text.
    EXPECT_TRUE(what.starts_with("test scene: timeline[0] (service)")) << what;
    EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
  }
}

// "rendering" is a known service that cannot change after loading, unlike the unknown "radio". The
// "web" entry fails because this scene has no services section that could have started a loopback
// server. The store value 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceChangeRefused,
    ::testing::Values(
        RefusedChange{"UnknownService", R"({"frame": 1, "do": "service", "service": "radio", "settings": {}})", "radio"},
        RefusedChange{"FixedOnceLoaded", R"({"frame": 1, "do": "service", "service": "rendering", "settings": {}})",
                      "cannot change"},
        RefusedChange{"BadSetting",
                      R"({"frame": 1, "do": "service", "service": "consent", "settings": {"answer": "maybe"}})",
                      "settings.answer: must be"},
        RefusedChange{"NoServerToChange",
                      R"({"frame": 1, "do": "service", "service": "web", "settings": {"loopbackServer": {"status": 500}}})",
                      "no loopback server"},
        RefusedChange{"StoreEntryTooWide",
                      R"({"frame": 1, "do": "service", "service": "store", "settings": {"entries": {"k": 4294967296}}})",
                      "entries.k"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Consent allows ads, the mediation starts at once; the first loads fall due after 1 s (frame 10)
// and load in 0.5 s, the timeline shows an interstitial at frame 20.
std::string AdsScene(const json& ads) {
  // The flow machine has a single idle state without transitions. It declares the events the
  // manager may send, and they do not lead anywhere.
  json scene = {{"settings", {{"frameTime", 0.1}}},
                {"services", {{"consent", {{"status", "obtained"}, {"delivery", "inline"}}}, {"ads", ads}}},
                {"objects",
                 {{{"name", "Ads"},
                   {"components", {{{"type", "MediationAdsManager"}, {"fields", {{"FsmName", "Flow"}}}}}},
                   {"machines", {{{"name", "Flow"}, {"events", {"L/ShowFailed", "L/ShowFinished"}}, {"states", {{{"name", "Idle"}}}}}}}}}},
                {"timeline", {{{"frame", 20}, {"do", "invoke"}, {"object", "Ads"}, {"component", "MediationAdsManager"},
                               {"op", "ShowInterstitialAd"}}}}};
  // Set after the case's settings are copied into the scene, so it replaces an "init" from the
  // case and leaves the caller's JSON untouched.
  scene["services"]["ads"]["init"] = {{"afterFrames", 0}};
  return scene.dump();
}

// One ads script with the lines it must cause and a line start that must not occur.
struct AdsCase {
  const char* name;
  const char* ads;
  std::vector<std::string> lines;  // in this order, other lines between them
  // Must not be empty, because each line starts with the empty text and the check would then fail
  // on all of them.
  const char* absentPrefix;        // no line starts so
};

class AdsOutcome : public ::testing::TestWithParam<AdsCase> {};

TEST_P(AdsOutcome, ReachesTheManagerAsScripted) {
  const AdsCase& c = GetParam();
  notify_test::Harness h;
  h.Load(AdsScene(json::parse(c.ads)));
  // The show at frame 20 is at 2.0 s and a reload after a failed display is scheduled 2.0 s later,
  // around frame 40. Fifty frames leave room for the reload timer to fire.
  h.world->Run(50);
  auto lines = h.world->LogLines();
  auto at = lines.begin();
  for (const auto& expected : c.lines) {
    // The search goes on from the previous match, which is what makes the order count. Lines are
    // compared whole, so trailing and double blanks in the expected text matter.
    at = std::find(at, lines.end(), expected);
    // ASSERT leaves the test at the first missing line, as a search that goes on from end() would
    // report all later lines as missing too.
    ASSERT_NE(at, lines.end()) << "missing, or out of order: " << expected;
  }
  for (const auto& line : lines) EXPECT_FALSE(line.starts_with(c.absentPrefix)) << line;
}

// Missing data or objects are expected to print as empty text. The failed display without ad info
// or error therefore reads "With AdInfo:  and Error: ", with two blanks in the middle and one at
// the end, and the impression line ends right after "ToString(): ".
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsOutcome,
    ::testing::Values(
        // The display failure leaves the ad ready, so the reload timer finds it ready.
        AdsCase{"TimerFiresWhileAnAdIsReady",
                R"({"interstitial": {"shows": [{"outcome": "displayFailed", "keepsAd": true}]}})",
                {"[AdwynSample] Interstitial reload scheduled in 2.0s. Reason: Display failed",
                 "[AdwynSample] Interstitial Ads is ready already"},
                "[AdwynSample] Received InterstitialOnAdLoadedEvent With AdInfo: SimNetwork"},
        AdsCase{"ImpressionWithoutData", R"({"impressions": "withoutData"})",
                {"[AdwynSample] Received ImpressionDataReadyEvent ToString(): "},
                "[AdwynSample] Received ImpressionDataReadyEvent allData"},
        AdsCase{"NotificationsWithoutObjects",
                R"({"interstitial": {"loads": [{"result": "loaded", "absentObjects": true}],
                                     "shows": [{"outcome": "displayFailed", "absentObjects": true}]}})",
                {"[AdwynSample] Received InterstitialOnAdLoadedEvent With AdInfo: ",
                 "[AdwynSample] Received InterstitialOnAdDisplayFailedEvent With AdInfo:  and Error: "},
                "[AdwynSample] Received InterstitialOnAdDisplayFailedEvent With AdInfo: {"}),
    [](const auto& info) { return std::string(info.param.name); });

// A scripted service failure, the action that meets it, and the complete log that must result.
struct FailureCase {
  const char* name;
  const char* services;
  const char* action;  // the one action of the start state, whose events are OK and FAIL
  std::vector<std::string> lines;
};

class ScriptedFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs one action against the scripted services and compares the whole log, so a success line
// written beside the error would fail the case too.
TEST_P(ScriptedFailure, ReachesTheAction) {
  const FailureCase& c = GetParam();
  // Both events lead to Done, which has no actions, so the action runs once and its lines are not
  // repeated. The braces around the parsed action make it a one-element array.
  json start = {{"name", "Start"}, {"actions", {json::parse(c.action)}}, {"transitions", {{"OK", "Done"}, {"FAIL", "Done"}}}};
  // The variable `v` is there for the case that stores a remote text. The other cases leave it
  // alone.
  json machine = {{"name", "Flow"}, {"events", {"OK", "FAIL"}}, {"variables", {{{"name", "v"}, {"type", "string"}}}},
                  {"states", {start, {{"name", "Done"}}}}};
  json scene = {{"services", json::parse(c.services)}, {"objects", {{{"name", "Director"}, {"machines", {machine}}}}}};
  notify_test::Harness h;
  h.Load(scene.dump());
  h.world->Run(3);
  EXPECT_EQ(h.world->LogLines(), c.lines);
}

// The first two cases refuse the call itself. In the third the fetch works and returns "x" at
// once, and the failure comes from saving that value to the cache. The store puts its own
// description before the scripted "disk full", and the action then logs an error and no success
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedFailure,
    ::testing::Values(
        FailureCase{"CheckCannotStart", R"({"analytics": {"check": {"refuse": "Services are unavailable"}}})",
                    R"({"type": "PM_Nimbo_Initialize", "fields": {"successEvent": "OK", "failEvent": "FAIL"}})",
                    {"[Nimbo PM] Exception during initialization: Services are unavailable"}},
        FailureCase{"FetchCannotStart",
                    R"({"analytics": {"defaultInstance": "present", "fetch": {"refuse": "Offline"}}})",
                    R"({"type": "PM_Nimbo_GetRemoteInt",
                        "fields": {"keyName": "k", "successEvent": "OK", "failEvent": "FAIL"}})",
                    {"[Nimbo PM] Error: Offline"}},
        FailureCase{"StoreSaveFails",
                    R"({"analytics": {"defaultInstance": "present", "latency": "now", "remoteValues": {"k": "x"}},
                        "store": {"saveError": {"message": "disk full", "times": 1}}})",
                    R"({"type": "PM_Nimbo_GetRemoteString",
                        "fields": {"keyName": "k", "storeValue": {"var": "v"}, "successEvent": "OK", "failEvent": "FAIL"}})",
                    {"[Nimbo PM] Error: in-memory key-value store: disk full"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The action expects the call to return; a fault it raises is logged as the runtime logs any.
TEST(ScriptedFailure, AnalyticsEventLogRaises) {
  // The action has no success or failure event, so the log is the one place where this test can
  // see the fault.
  json start = {{"name", "Start"},
                {"actions", {{{"type", "PM_NimboLogSimpleEvent"}, {"fields", {{"eventName", "level_up"}}}}}}};
  json scene = {{"services", {{"analytics", {{"logEventError", "Quota exceeded"}}}}},
                {"objects", {{{"name", "Director"}, {"machines", {{{"name", "Flow"}, {"states", {start}}}}}}}}};
  notify_test::Harness h;
  h.Load(scene.dump());
  // Records are used here and not LogLines because the check needs the level as well as the text.
  // Records of other kinds are left out.
  std::vector<engine::Record> logs;
  for (const auto& r : h.world->Records())
    if (r.kind == engine::RecordKind::Log) logs.push_back(r);
  // Must hold before logs[0] is read. It also shows that the fault is logged once.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, engine::LogLevel::Error);
  // A substring is enough, as the runtime may put its own words around the message.
  EXPECT_NE(logs[0].text.find("Quota exceeded"), std::string::npos) << logs[0].text;
}

}  // namespace
