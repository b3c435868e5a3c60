// Outcomes of the simulated services scripted from scene data alone: how the consent form ends,
// store entries a scene seeds, and timeline entries that change a service's behaviour mid-run.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Scripts/NotifyHarness.h"
#include "services/SimAdMediationService.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;

// The ads manager runs the consent step in its start step; inline completions end it there.
std::string ConsentScene(json consent, const json& timeline = json::array()) {
  consent["delivery"] = "inline";
  return json{{"services", {{"consent", consent}, {"ads", {{"init", {{"afterFrames", 0}}}}}}},
              {"objects", {{{"name", "Ads"}, {"components", {{{"type", "MediationAdsManager"}, {"fields", {{"FsmName", "Flow"}}}}}}}}},
              {"timeline", timeline}}
      .dump();
}

struct FormCase {
  const char* name;
  const char* consent;
  const char* status;         // after the form
  const char* canRequestAds;  // after the form
};

class ConsentFormEnd : public ::testing::TestWithParam<FormCase> {};

TEST_P(ConsentFormEnd, LeavesTheScriptedStatusAndFlag) {
  const FormCase& c = GetParam();
  notify_test::Harness h;
  h.Load(ConsentScene(json::parse(c.consent)));
  EXPECT_THAT(h.world->LogLines(),
              IsSupersetOf(std::vector<std::string>{
                  "[Vorla] Loading consent form", std::string("[Vorla] Form closed. ConsentStatus = ") + c.status,
                            std::string("[Vorla] CanRequestAds after form = ") + c.canRequestAds,
                            std::string("Consent result ") + c.canRequestAds}));
}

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
  h.Load(ConsentScene(json::object(), json::parse(R"([
    {"frame": 2, "do": "service", "service": "consent", "settings": {"updateError": "No network"}},
    {"frame": 3, "do": "invoke", "object": "Ads", "component": "MediationAdsManager", "op": "InitializedAldraConsent"}
  ])")));
  h.world->Run(3);
  auto lines = h.world->LogLines();
  EXPECT_THAT(lines, IsSupersetOf(std::vector<std::string>{"[Vorla] Update error: No network",
                                                          "Failed to gather consent data: No network"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Vorla] Update error: No network"), 1);
  EXPECT_EQ(h.world->Get<services::SimAdMediationService>().InitializeCount(), 1);
}

// A text value read through the cache, at a clock standing at 12:00 UTC; the state is entered
// again every half second while `force` says whether to skip the cache.
std::string CacheScene(const json& store, const json& timeline = json::array()) {
  json read = {{"name", "Read"},
               {"actions",
                {{{"type", "PM_Nimbo_GetRemoteString"},
                  {"fields",
                   {{"keyName", "motd"}, {"storeValue", {{"var", "motd"}}}, {"forceRefresh", {{"var", "force"}}},
                    {"successEvent", "GOT"}, {"failEvent", "FAIL"}}}}}},
               {"transitions", {{"GOT", "Pause"}, {"FAIL", "Pause"}}}};
  json pause = {{"name", "Pause"},
                {"actions", {{{"type", "Wait"}, {"fields", {{"time", 0.5}}}}}},
                {"transitions", {{"FINISHED", "Read"}}}};
  json machine = {{"name", "Flow"},
                  {"variables", {{{"name", "motd"}, {"type", "string"}}, {{"name", "force"}, {"type", "bool"}}}},
                  {"events", {"GOT", "FAIL"}},
                  {"states", {read, pause}}};
  return json{{"settings", {{"frameTime", 0.1}}},
              {"services",
               {{"clock", {{"utc", "2024-05-01T12:00:00Z"}}},
                {"store", store},
                {"analytics", {{"defaultInstance", "present"}, {"latency", "now"}, {"remoteValues", {{"motd", "A"}}}}}}},
              {"objects", {{{"name", "Director"}, {"machines", {machine}}}}},
              {"timeline", timeline}}
      .dump();
}

struct SeedCase {
  const char* name;
  const char* timeEntry;  // the seeded time entry, as JSON
  const char* firstLine;
};

class SeededStore : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeededStore, AnswersAsAReturningPlayersCacheWould) {
  const SeedCase& c = GetParam();
  notify_test::Harness h;
  h.Load(CacheScene({{"entries", {{"NimboCache_Value_motd", "cached"}, {"NimboCache_Time_motd", json::parse(c.timeEntry)}}}}));
  ASSERT_FALSE(h.world->LogLines().empty());
  EXPECT_EQ(h.world->LogLines().front(), c.firstLine);
}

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
  h.Load(CacheScene(json::object(), json::parse(R"([
    {"frame": 3, "do": "service", "service": "analytics", "settings": {"remoteValues": {"motd": "B"}}},
    {"frame": 3, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "force", "value": true},
    {"frame": 7, "do": "service", "service": "analytics", "settings": {"fetch": {"fail": "offline"}}},
    {"frame": 12, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "force", "value": false},
    {"frame": 12, "do": "service", "service": "clock", "settings": {"utc": "2024-05-01T10:00:00Z"}},
    {"frame": 17, "do": "service", "service": "store", "settings": {"entries": {"NimboCache_Time_motd": "soon"}}}
  ])")));
  h.world->Run(20);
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
  json show = {{"name", "Show"},
               {"actions", {{{"type", "PM_NotificationShow"}, {"fields", {{"successEvent", "OK"}, {"failureEvent", "FAIL"}}}}}},
               {"transitions", {{"OK", "Pause"}, {"FAIL", "Pause"}}}};
  json pause = {{"name", "Pause"}, {"actions", {{{"type", "Wait"}, {"fields", {{"time", 0.2}}}}}}, {"transitions", {{"FINISHED", "Show"}}}};
  json scene = {{"settings", {{"frameTime", 0.1}}},
                {"services", {{"notifications", {{"requireRegisteredChannel", false}}}}},
                {"objects", {{{"name", "Director"}, {"machines", {{{"name", "Flow"}, {"events", {"OK", "FAIL"}}, {"states", {show, pause}}}}}}}},
                {"timeline", json::parse(R"([
                  {"frame": 1, "do": "service", "service": "notifications", "settings": {"sendError": "Quota exceeded"}},
                  {"frame": 3, "do": "service", "service": "notifications", "settings": {"sendError": null}}
                ])")}};
  notify_test::Harness h;
  h.Load(scene.dump());
  h.world->Run(4);
  EXPECT_THAT(h.world->LogLines(),
              ElementsAreArray({"[PM_NotificationShow] Android: scheduled",
                                "[PM_NotificationShow] Android schedule failed: Quota exceeded",
                                "[PM_NotificationShow] Android: scheduled"}));
}

struct RefusedChange {
  const char* name;
  const char* entry;
  const char* mentions;
};

class ServiceChangeRefused : public ::testing::TestWithParam<RefusedChange> {};

TEST_P(ServiceChangeRefused, BeforeTheFirstFrameNamingTheEntry) {
  const RefusedChange& c = GetParam();
  notify_test::Harness h;
  std::string text = std::string(R"({"timeline": [)") + c.entry + "]}";
  try {
    h.Load(text);
    FAIL() << "accepted";
  } catch (const scene::SceneError& e) {
    std::string what = e.what();
    EXPECT_TRUE(what.starts_with("test scene: timeline[0] (service)")) << what;
    EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceChangeRefused,
    ::testing::Values(
        RefusedChange{"UnknownService", R"({"frame": 1, "do": "service", "service": "radio", "settings": {}})", "radio"},
        RefusedChange{"FixedOnceLoaded", R"({"frame": 1, "do": "service", "service": "rendering", "settings": {}})",
                      "cannot change"},
        RefusedChange{"BadSetting",
                      R"({"frame": 1, "do": "service", "service": "consent", "settings": {"answer": "maybe"}})",
                      "settings: \"answer\""},
        RefusedChange{"NoServerToChange",
                      R"({"frame": 1, "do": "service", "service": "web", "settings": {"loopbackServer": {"status": 500}}})",
                      "no loopback server"},
        RefusedChange{"StoreEntryTooWide",
                      R"({"frame": 1, "do": "service", "service": "store", "settings": {"entries": {"k": 4294967296}}})",
                      "entries.k"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
