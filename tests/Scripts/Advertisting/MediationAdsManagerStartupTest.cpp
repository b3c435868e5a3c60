/*
 * Checks how the ads manager starts: it gathers consent, passes the result and the metadata to the
 * ad service, initialises it, and creates the ad objects once that succeeds. The consent source
 * and the ad service are both scripted, and the tests read the log lines and recorded calls.
 * InitStarted is the shared guard: the first consent completion to arrive starts the
 * initialisation, and later ones stop there. The remaining tests cover a failed initialisation,
 * repeated or racing consent runs, the timing of the first loads and how the state machine is
 * found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Advertisting/AdConfig.h"
#include "AdsTestSupport.h"
#include "engine/Binding.h"

namespace {

using adstest::Access;
using adstest::AdsWorld;
using services::ConsentScript;
using services::ConsentStatus;
using ::testing::ElementsAreArray;

using Args = std::vector<std::pair<std::string, std::string>>;

// Lines from the consent callback to the completed initialisation. The flag changes just the first
// two: a refused or failed consent does not stop the initialisation.
std::vector<std::string> InitLines(bool consent) {
  return {std::string("[Vorla] CanRequestAds = ") + (consent ? "True" : "False"),
          std::string("Consent result ") + (consent ? "True" : "False"),
          "[AdwynSample] Adwyn.ValidateIntegration",
          "[AdwynSample] Engine version: headless 1.0",
          "[AdwynSample] Register initialization callbacks",
          "[AdwynSample] Adwyn SDK initialization",
          "[AdwynSample] Received SdkInitializationCompletedEvent with Config: appKey: " + AdConfig::AppKey()};
}

// One consent outcome with the lines it leads to. consentFlag is both the value logged by the
// callback and the one the ad service must receive.
struct StartupCase {
  const char* name;
  ConsentScript consent;
  std::vector<std::string> consentLines;  // up to the consent callback
  bool consentFlag;
};

// Sets the status and, if given, an update error; the rest, including how the result is delivered,
// keeps its default until a test changes it.
ConsentScript Consent(ConsentStatus status, std::optional<std::string> updateError = std::nullopt) {
  ConsentScript s;
  s.status = status;
  s.updateError = std::move(updateError);
  return s;
}

// The first row skips the form because ads are already allowed. The second has to show it, and
// CanRequestAds turns from False to True. In the third the update fails even before CanRequestAds
// is logged, and the callback reports false.
const StartupCase STARTUP_CASES[] = {
    {"AdsAlreadyAllowed",
     Consent(ConsentStatus::NotRequired),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = NotRequired", "[Vorla] CanRequestAds = True",
      "[Vorla] Consent already allows ads. Skipping form."},
     true},
    {"FormPath",
     Consent(ConsentStatus::Required),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = Required", "[Vorla] CanRequestAds = False",
      "[Vorla] Loading consent form", "[Vorla] Form closed. ConsentStatus = Obtained",
      "[Vorla] CanRequestAds after form = True"},
     true},
    {"UpdateError",
     Consent(ConsentStatus::Required, "Request timed out"),
     {"[Vorla] ConsentData start", "[Vorla] Update error: Request timed out",
      "Failed to gather consent data: Request timed out"},
     false},
};

class StartUp : public ::testing::TestWithParam<StartupCase> {};

// Each case runs with the consent result arriving from a worker and inline. Lines and calls must
// come out the same, so the order may not depend on the delivering thread.
TEST_P(StartUp, WritesTheLinesInOrderAndHandsTheConsentToTheService) {
  const StartupCase& c = GetParam();
  for (auto delivery : {ConsentScript::Delivery::Worker, ConsentScript::Delivery::Inline}) {
    SCOPED_TRACE(delivery == ConsentScript::Delivery::Inline ? "inline" : "worker");
    AdsWorld w;
    // A copy, because the test parameter is const and the delivery differs between the two passes.
    ConsentScript script = c.consent;
    script.delivery = delivery;
    w.consent->SetScript(script);
    w.StartEnabled();

    std::vector<std::string> expected = c.consentLines;
    for (auto& l : InitLines(c.consentFlag)) expected.push_back(l);
    EXPECT_THAT(w.Lines(), ElementsAreArray(expected));
    EXPECT_TRUE(w.M().InitStarted.load());
    EXPECT_TRUE(Access::AdsEnabled(w.M()));

    std::vector<std::string> calls;
    // Keeps the names of the ad service calls in order. Consent and metadata must come before
    // Initialize, and the ad objects after it.
    for (const auto& r : w.world.Records())
      if (r.kind == engine::RecordKind::Call && r.name == "ads") calls.push_back(r.text);
    EXPECT_THAT(calls, ElementsAreArray({"SetConsent", "SetMetaData", "SetMetaData", "SetMetaData",
                                         "ValidateIntegration", "EngineVersion", "Initialize", "CreateRewardedAd",
                                         "CreateInterstitialAd"}));
    EXPECT_EQ(w.ads->Consent(), c.consentFlag);
    EXPECT_EQ(w.ads->MetaData(),
              (Args{{"do_not_sell", "false"}, {"is_child_directed", "false"}, {"is_deviceid_optout", "false"}}));
    // Arguments are recorded as text: strings in quotes and a missing user id as null.
    EXPECT_EQ(w.Calls("ads", "Initialize").at(0).values, (Args{{"appKey", testing_support::Quoted(AdConfig::AppKey())}, {"userId", "null"}}));
    EXPECT_EQ(w.Calls("ads", "CreateRewardedAd").at(0).values,
              (Args{{"adUnitId", testing_support::Quoted(AdConfig::RewardedVideoAdUnitId())}, {"config", "null"}}));
    EXPECT_EQ(w.Calls("ads", "CreateInterstitialAd").at(0).values,
              (Args{{"adUnitId", testing_support::Quoted(AdConfig::InterstitalAdUnitId())}, {"config", "null"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUp, ::testing::ValuesIn(STARTUP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the shape of the ids without repeating their values. The length checks are needed beside
// the character checks, because std::all_of is true for an empty text.
TEST(MediationAdsManagerStartup, AdConfigValuesHaveTheirForms) {
  auto all = [](const std::string& s, auto pred) { return std::all_of(s.begin(), s.end(), pred); };
  auto hex = [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); };
  auto alnum = [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'); };
  EXPECT_EQ(AdConfig::AppKey().size(), 9u);
  EXPECT_TRUE(all(AdConfig::AppKey(), hex));
  for (const std::string& id :
       {AdConfig::BannerAdUnitId(), AdConfig::InterstitalAdUnitId(), AdConfig::RewardedVideoAdUnitId()}) {
    EXPECT_EQ(id.size(), 16u) << id;
    EXPECT_TRUE(all(id, alnum)) << id;
  }
}

TEST(MediationAdsManagerStartup, FirstLoadsFallDueOneSecondOfGameTimeLaterInterstitialFirst) {
  AdsWorld w;
  w.world.GetTime().timeScale = 1.15f;
  w.StartEnabled();
  double enabledAt = w.world.GameTime();
  w.RunSeconds(0.9);
  EXPECT_TRUE(w.Calls("ads", "LoadAd").empty());
  w.RunSeconds(0.2);
  auto loads = w.Calls("ads", "LoadAd");
  ASSERT_EQ(loads.size(), 2u);
  // The interstitial loads first although the rewarded ad object is created first.
  EXPECT_EQ(loads[0].values.at(0).second, testing_support::Quoted(AdConfig::InterstitalAdUnitId()));
  EXPECT_EQ(loads[1].values.at(0).second, testing_support::Quoted(AdConfig::RewardedVideoAdUnitId()));
  // Length of a frame in game time, about 0.019 s here; a timer can fall due up to that much late.
  double frame = w.world.GetTime().deltaTime;
  EXPECT_GE(loads[0].time - enabledAt, 1.0 - 1e-6);
  EXPECT_LT(loads[0].time - enabledAt, 1.0 + frame + 1e-6);
}

// After the failure no ad objects exist and no second attempt is made. Load operations then do
// nothing, while each show request still sends its failed event so that a waiting machine can go
// on; hence two events from four calls, and no lines.
TEST(MediationAdsManagerStartup, InitialisationFailureLeavesAdsOffForGood) {
  AdsWorld w;
  services::AdMediationScript script;
  script.initSucceeds = false;
  script.initError = {508, "App key rejected"};
  w.ads->SetScript(script);
  w.world.StartUp();
  w.RunSeconds(5.0);
  EXPECT_EQ(w.Lines().back(), "[AdwynSample] Received SdkInitializationFailedEvent with Error: code: 508, message: App key rejected");
  EXPECT_TRUE(w.Calls("ads", "CreateRewardedAd").empty());
  EXPECT_EQ(w.ads->InitializeCount(), 1);

  size_t mark = w.Lines().size();
  for (const char* op : {"LoadInterstitialAd", "LoadRewardedVideoAd", "ShowInterstitialAd", "ShowRewardedVideoAd"})
    w.Call(op);
  w.RunSeconds(5.0);
  EXPECT_TRUE(w.LinesSince(mark).empty());
  EXPECT_THAT(w.Events(), ElementsAreArray({adstest::SHOW_FAILED, adstest::SHOW_FAILED}));
  EXPECT_EQ(w.ads->InitializeCount(), 1);
}

// The second run ends with an error and logs its own three lines, then stops at the guard. The
// consent given first stays in force: it is not sent again, and the failure does not replace it
// with false.
TEST(MediationAdsManagerStartup, LaterConsentRunStopsAtInitStarted) {
  AdsWorld w;
  w.StartEnabled();
  ConsentScript failing = Consent(ConsentStatus::Required, "Offline");
  failing.delivery = ConsentScript::Delivery::Inline;
  w.consent->SetScript(failing);
  size_t mark = w.Lines().size();
  w.Call("InitializedAldraConsent");
  w.RunSeconds(1.0);
  EXPECT_THAT(w.LinesSince(mark).size(), 3u);
  EXPECT_EQ(w.LinesSince(mark).at(2), "Failed to gather consent data: Offline");
  EXPECT_EQ(w.Count("Consent result True"), 1u);
  EXPECT_EQ(w.Calls("ads", "SetConsent").size(), 1u);
  EXPECT_EQ(w.ads->InitializeCount(), 1);
}

TEST(MediationAdsManagerStartup, StoredInitStartedKeepsStartUpFromInitialisingUntilStartInitByName) {
  AdsWorld w;
  engine::FieldContext ctx{&w.world, w.object, nullptr};
  // Set before the world starts, so the consent completion finds the guard already taken and
  // initialises nothing.
  ASSERT_TRUE(engine::SetFieldByName(w.M(), "InitStarted", true, ctx).Ok());
  w.world.StartUp();
  w.RunSeconds(2.0);
  EXPECT_EQ(w.ads->InitializeCount(), 0);
  EXPECT_EQ(w.Count("Consent result True"), 0u);

  nlohmann::json fields;
  engine::WriteFields(w.M(), fields);
  // A hidden field is still written with the others, so the guard's value is kept in stored data.
  EXPECT_EQ(fields["InitStarted"], true);
  EXPECT_TRUE(w.M().Type()->FindField("InitStarted")->hidden);

  // Each call subscribes the handlers once more: two initialisations, each heard twice.
  w.Call("StartInit");
  w.Call("StartInit");
  w.RunSeconds(2.0);
  // Both calls are made before either completion arrives, so each of the two completions reaches
  // two subscriptions. That gives four completed lines and four objects of each format.
  EXPECT_EQ(w.ads->InitializeCount(), 2);
  // StartInit skips the step that passes on consent, so the service has none.
  EXPECT_FALSE(w.ads->Consent().has_value());
  EXPECT_EQ(w.CountPrefix("[AdwynSample] Received SdkInitializationCompletedEvent"), 4u);
  EXPECT_EQ(w.Calls("ads", "CreateRewardedAd").size(), 4u);
  EXPECT_EQ(w.Calls("ads", "CreateInterstitialAd").size(), 4u);
}

// The names are compared with upper and lower case. Without a matching machine the refused show
// request still runs, but its event has no receiver.
TEST(MediationAdsManagerStartup, StateMachineIsFoundOnlyByItsExactNameOnTheOwnObject) {
  struct Case {
    const char* fsmName;
    bool found;
  };
  for (const Case& c : {Case{adstest::FSM_NAME, true}, Case{"ads fsm", false}, Case{"Other", false}, Case{"", false}}) {
    AdsWorld w(AdsWorld::Setup{.fsmName = c.fsmName});
    auto& other = w.world.CreateObject("Elsewhere");
    w.world.AddComponent<fsm::Fsm>(other).name = "Other";
    w.StartEnabled();
    EXPECT_EQ(Access::HasFsm(w.M()), c.found) << c.fsmName;
    w.Call("ShowRewardedVideoAd");  // ready after no load yet: refused
    EXPECT_EQ(w.Events().size(), c.found ? 1u : 0u) << c.fsmName;
  }
}

// Two consent runs whose completions arrive together on two threads initialise the service once.
TEST(MediationAdsManagerStartup, RacingConsentCompletionsInitialiseOnce) {
  // Repeated because the outcome of a race varies from run to run; each round has a fresh world
  // with the guard not yet taken.
  for (int round = 0; round < 50; ++round) {
    AdsWorld w;
    ConsentScript script = Consent(ConsentStatus::NotRequired);
    script.delivery = ConsentScript::Delivery::Worker;
    w.consent->SetScript(script);
    w.consent->Scheduler().RunWorkersTogether(true);
    w.world.StartUp();
    w.Call("InitializedAldraConsent");  // a second run, due in the same frame as the start step's
    w.RunSeconds(1.0);
    // Both runs must have got through, otherwise the single initialisation below would prove
    // nothing.
    ASSERT_EQ(w.Count("[Vorla] Consent already allows ads. Skipping form."), 2u);
    EXPECT_EQ(w.Count("Consent result True"), 1u);
    EXPECT_EQ(w.Calls("ads", "SetConsent").size(), 1u);
    // Three calls are one full set of metadata, so the losing run did not get even part of the
    // way.
    EXPECT_EQ(w.Calls("ads", "SetMetaData").size(), 3u);
    EXPECT_EQ(w.ads->InitializeCount(), 1);
    EXPECT_EQ(w.CountPrefix("[AdwynSample] Received SdkInitializationCompletedEvent"), 1u);
  }
}

}  // namespace
