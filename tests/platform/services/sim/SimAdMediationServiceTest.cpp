/*
 * Drives the simulated ad service with scripted outcomes and checks which notifications arrive, in
 * what order, after how much game time and on which thread. A test sets a script, creates an ad,
 * subscribes to it and then steps the world, since scripted outcomes are delivered while frames
 * run. The fixture's notes collect a rewarded ad's notifications and check that they come on the
 * main thread; impression data is the exception and must come from another thread. The remaining
 * tests read the world's records and turn scene settings into a script.
 */
#include "services/sim/SimAdMediationService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Registry.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "ServiceSettingsTestSupport.h"
#include "support/CapturingWorld.h"

namespace {

using services::AdShowKind;
using ::testing::ElementsAreArray;

class SimAds : public ::testing::Test {
 protected:
  // Install puts the service into the world, so `world` must be constructed first. The declaration
  // order of the members ensures that, not this list.
  SimAds() : ads(services::SimAdMediationService::Install(world)) {}

  // Subscribes to every notification of a rewarded ad and notes them as "name@frame".
  void Watch(services::IRewardedAd& ad) {
    ad.OnAdLoaded.Subscribe([this](const services::AdInfo*) { Note("loaded"); });
    // The error is used without a null check, so Watch suits scripts that send an error object
    // with each failure.
    ad.OnAdLoadFailed.Subscribe([this](const services::AdError* e) { Note("loadFailed:" + e->message); });
    ad.OnAdDisplayed.Subscribe([this](const services::AdInfo*) { Note("displayed"); });
    ad.OnAdDisplayFailed.Subscribe(
        [this](const services::AdInfo*, const services::AdError* e) { Note("displayFailed:" + e->message); });
    ad.OnAdRewarded.Subscribe([this](const services::AdInfo*, const services::AdReward*) { Note("rewarded"); });
    ad.OnAdClicked.Subscribe([this](const services::AdInfo*) { Note("clicked"); });
    ad.OnAdClosed.Subscribe([this](const services::AdInfo*) { Note("closed"); });
    ad.OnAdInfoChanged.Subscribe([this](const services::AdInfo*) { Note("infoChanged"); });
  }
  // Runs inside the notification, so the thread compared here is the one that delivered it.
  void Note(std::string what) {
    EXPECT_EQ(std::this_thread::get_id(), main) << what;
    notes.push_back(std::move(what));
  }
  // Steps whole frames until `s` seconds of game time have passed. The small tolerance prevents an
  // additional frame when the summed frame times end a rounding error short of the target.
  void RunSeconds(double s) {
    double end = world.GameTime() + s;
    while (world.GameTime() < end - 1e-9) world.Step();
  }

  testing_support::CapturingWorld world;
  services::SimAdMediationService& ads;
  // Taken while the fixture is constructed, on the thread that also runs the test body and steps
  // the world.
  std::thread::id main = std::this_thread::get_id();
  std::vector<std::string> notes;
};

TEST_F(SimAds, LoadOutcomesFollowTheScriptAndTheLastRepeats) {
  services::AdMediationScript s;
  services::AdLoadOutcome fail;
  fail.loaded = false;
  fail.error.message = "No fill";
  fail.afterSeconds = 2.0;
  services::AdLoadOutcome ok;
  ok.afterSeconds = 0.5;
  ok.infoChanged = true;
  // Each LoadAd takes the next outcome: the first call fails after 2.0 s, the second loads after
  // 0.5 s, and the third finds the list at its end and gets the second outcome again.
  s.rewarded.loads = {fail, ok};
  ads.SetScript(s);
  auto ad = ads.CreateRewardedAd("unit1", std::nullopt);
  Watch(*ad);
  // With a time scale other than 1, the delays must still agree with the game time that RunSeconds
  // measures.
  world.GetTime().timeScale = 1.15f;

  ad->LoadAd();
  // Together with the 0.2 s below this brackets the delay of 2.0 s: nothing at 1.9 s, the failure
  // by 2.1 s.
  RunSeconds(1.9);
  EXPECT_TRUE(notes.empty());
  RunSeconds(0.2);
  EXPECT_THAT(notes, ElementsAreArray({"loadFailed:No fill"}));
  EXPECT_FALSE(ad->IsAdReady());
  ad->LoadAd();
  RunSeconds(0.6);
  EXPECT_TRUE(ad->IsAdReady());
  ad->LoadAd();  // the last outcome repeats
  RunSeconds(0.6);
  // The notes are not cleared between loads, so this is the history of all three. Each successful
  // load is followed by its own info change.
  EXPECT_THAT(notes, ElementsAreArray({"loadFailed:No fill", "loaded", "infoChanged", "loaded", "infoChanged"}));
}

TEST_F(SimAds, ShowOutcomesAndTheirOrders) {
  struct Case {
    AdShowKind kind;
    bool click;
    std::vector<std::string> notes;
  };
  // The click falls between display and reward. A reward may also follow the close, so a listener
  // cannot take "closed" as the last notification. A failed display sends nothing else.
  const Case cases[] = {
      {AdShowKind::Completed, false, {"displayed", "rewarded", "closed"}},
      {AdShowKind::Completed, true, {"displayed", "clicked", "rewarded", "closed"}},
      {AdShowKind::RewardAfterClose, false, {"displayed", "closed", "rewarded"}},
      {AdShowKind::ClosedWithoutReward, false, {"displayed", "closed"}},
      {AdShowKind::DisplayFailed, false, {"displayFailed:Display failed"}},
  };
  for (const Case& c : cases) {
    services::AdMediationScript s;
    services::AdShowOutcome show;
    show.kind = c.kind;
    show.click = c.click;
    // Scripts under `units` are found by the ad unit's name, so it must match the one passed to
    // CreateRewardedAd.
    s.units["unit2"].shows = {show};
    s.rewarded.shows = {};  // not used: the unit's own script wins
    ads.SetScript(s);
    auto ad = ads.CreateRewardedAd("unit2", std::nullopt);
    Watch(*ad);
    ad->LoadAd();
    RunSeconds(1.0);
    // Drops the "loaded" note so that the comparison below sees the show alone.
    notes.clear();
    ad->ShowAd(std::nullopt);
    // Checked before another frame runs: the ad is used up by the call itself, also in the case
    // where the display fails.
    EXPECT_FALSE(ad->IsAdReady());  // a show uses up the loaded ad
    RunSeconds(2.0);
    EXPECT_THAT(notes, ElementsAreArray(c.notes));
    notes.clear();
  }
}

TEST_F(SimAds, InterstitialCloseHasNoReward) {
  auto ad = ads.CreateInterstitialAd("inter", std::nullopt);
  std::vector<std::string> seen;
  ad->OnAdDisplayed.Subscribe([&](const services::AdInfo* i) { seen.push_back("displayed " + i->adFormat); });
  ad->OnAdClosed.Subscribe([&](const services::AdInfo*) { seen.push_back("closed"); });
  ad->OnAdDisplayFailed.Subscribe([&](const services::AdInfo*, const services::AdError* e) { seen.push_back(e->message); });
  // This show must fail without spoiling the later one. Its error is the first entry in `seen`,
  // ahead of the display and close of the loaded ad.
  ad->ShowAd(std::nullopt);  // nothing loaded
  ad->LoadAd();
  RunSeconds(1.0);
  ad->ShowAd(std::nullopt);
  RunSeconds(2.0);
  EXPECT_THAT(seen, ElementsAreArray({"No ads to show", "displayed interstitial", "closed"}));
}

// A show with nothing loaded fails by itself and leaves the scripted shows for the loaded ads.
TEST_F(SimAds, ShowWithNothingLoadedTakesNoScriptedShow) {
  services::AdMediationScript s;
  services::AdShowOutcome first;
  first.kind = AdShowKind::ClosedWithoutReward;
  // The first scripted show closes without a reward. Seeing exactly that after the load proves
  // that the earlier show, made with nothing loaded, did not use it up.
  s.rewarded.shows = {first, services::AdShowOutcome{}};
  ads.SetScript(s);
  auto ad = ads.CreateRewardedAd("unit3", std::nullopt);
  Watch(*ad);
  ad->ShowAd(std::nullopt);
  ad->LoadAd();
  RunSeconds(1.0);
  ad->ShowAd(std::nullopt);
  RunSeconds(2.0);
  EXPECT_THAT(notes, ElementsAreArray({"displayFailed:No ads to show", "loaded", "displayed", "closed"}));
}

TEST_F(SimAds, InitialisationAskedFromAWorkerThreadIsReportedOnTheMainThread) {
  std::vector<std::string> seen;
  ads.OnInitCompleted.Subscribe([&](const services::InitConfiguration* c) {
    EXPECT_EQ(std::this_thread::get_id(), main);
    seen.push_back("completed " + c->appKey);
  });
  ads.OnInitFailed.Subscribe([&](const services::InitError* e) { seen.push_back("failed " + e->ToString()); });
  // Joined before the world runs, so the worker's calls are all made before the first step. The
  // result must then arrive during those steps on the main thread, as the check in the handler
  // demands.
  std::thread([&] {
    ads.SetConsent(true);
    ads.SetMetaData("k", "v");
    ads.ValidateIntegration();
    ads.Initialize("key1", std::nullopt);
  }).join();
  world.Run(3);
  // Changes a copy of the current script and sets it again, so the other settings stay as they
  // were.
  auto s = ads.Script();
  s.initSucceeds = false;
  ads.SetScript(s);
  ads.Initialize("key2", std::nullopt);
  world.Run(3);
  // The failure was scripted without a code or message, so the text shows the script's defaults.
  EXPECT_THAT(seen, ElementsAreArray({"completed key1", "failed code: 508, message: Initialization failed"}));
  EXPECT_EQ(ads.Consent(), true);
  // Counts calls and not successes, so the failed second attempt is included.
  EXPECT_EQ(ads.InitializeCount(), 2);
}

TEST_F(SimAds, ImpressionDataComesFromAnotherThreadAfterTheDisplay) {
  auto ad = ads.CreateRewardedAd("unit3", std::nullopt);
  std::vector<std::string> all;
  std::thread::id from;
  // This handler runs off the main thread, which is why it does not use Note: the thread check
  // there would fail.
  ads.OnImpressionDataReady.Subscribe([&](const services::ImpressionData* d) {
    from = std::this_thread::get_id();
    all.push_back(d->allData);
  });
  ad->LoadAd();
  RunSeconds(1.0);
  ad->ShowAd(std::nullopt);
  RunSeconds(0.5);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(from, main);
  // The impression data is a JSON text, so it is parsed and not compared as a string.
  auto data = nlohmann::json::parse(all[0]);
  EXPECT_EQ(data["adUnitId"], "unit3");
}

TEST_F(SimAds, ImpressionsOfOneFrameArriveInTheOrderOfTheShows) {
  std::vector<std::shared_ptr<services::IRewardedAd>> shown;
  // The units are deliberately not in alphabetical order, so delivery sorted by name would fail
  // the test.
  for (const char* unit : {"c", "a", "b"}) shown.push_back(ads.CreateRewardedAd(unit, std::nullopt));
  std::vector<std::thread::id> threads;
  ads.OnImpressionDataReady.Subscribe([&](const services::ImpressionData*) { threads.push_back(std::this_thread::get_id()); });
  for (auto& ad : shown) ad->LoadAd();
  RunSeconds(1.0);
  // No step lies between the three shows, so they belong to the same frame.
  for (auto& ad : shown) ad->ShowAd(std::nullopt);
  RunSeconds(0.5);
  // The order is read from the world's callback records. Their values are JSON text, hence the
  // quotes within the expected names.
  std::vector<std::string> recorded;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Callback && r.text == "OnImpressionDataReady")
      recorded.push_back(r.values.at(0).second);
  EXPECT_THAT(recorded, ElementsAreArray({"\"c\"", "\"a\"", "\"b\""}));
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0], main);
  // The three notifications share one thread, so they come one after another and not in parallel.
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

TEST_F(SimAds, EveryCallIsRecorded) {
  auto ad = ads.CreateRewardedAd("unit4", std::nullopt);
  ads.SetConsent(false);
  ads.SetMetaData("do_not_sell", "false");
  // The result is ignored on purpose; the call has to appear in the records like the others.
  ads.EngineVersion();
  ad->LoadAd();
  ad->IsAdReady();
  ad->ShowAd(std::string("menu"));
  std::vector<std::string> calls;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Call && r.name == "ads") calls.push_back(r.text);
  EXPECT_THAT(calls, ElementsAreArray({"CreateRewardedAd", "SetConsent", "SetMetaData", "EngineVersion", "LoadAd",
                                       "IsAdReady", "ShowAd"}));
  // No frame has run since ShowAd, so its call is still the newest record. The placement is its
  // second value, after the one at index 0.
  EXPECT_EQ(world.Records().back().values.at(1), (std::pair<std::string, std::string>{"placement", "\"menu\""}));
}

TEST_F(SimAds, ConfiguredFromSceneSettingsThroughTheRegistry) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  const engine::ServiceEntry* entry = registry.FindService("ads");
  ASSERT_NE(entry, nullptr);
  // A separate world, because the fixture has already installed the ad service in its own.
  testing_support::CapturingWorld w;
  // Install comes first, since configure applies the settings to the service in that world.
  entry->install(w);
  // Outcomes come in two forms here, a plain word or an object with details. The words take their
  // times from the group, such as `loadSeconds` and `watchSeconds`.
  auto settings = nlohmann::json::parse(R"({
    "engineVersion": "9.9",
    "impressions": false,
    "init": {"result": "failure", "code": 7, "message": "bad key", "afterSeconds": 0.25},
    "rewarded": {"loadSeconds": 0.3, "watchSeconds": 4,
                 "loads": ["failed", {"result": "loaded", "after": 1.5, "infoChanged": true}],
                 "shows": ["rewardAfterClose", {"outcome": "displayFailed", "error": "gone", "code": 3, "click": true}]},
    "interstitial": {"loads": [{"result": "failed", "error": "No fill", "code": 509}]},
    "units": {"special": {"shows": ["closedWithoutReward"]}}
  })");
  entry->configure(w, settings);
  auto s = w.Get<services::SimAdMediationService>().Script();
  EXPECT_EQ(s.engineVersion, "9.9");
  EXPECT_FALSE(s.impressions);
  EXPECT_FALSE(s.initSucceeds);
  EXPECT_EQ(s.initError.code, 7);
  EXPECT_EQ(s.initError.message, "bad key");
  EXPECT_EQ(s.initDelay.seconds, 0.25);
  ASSERT_EQ(s.rewarded.loads.size(), 2u);
  EXPECT_FALSE(s.rewarded.loads[0].loaded);
  // The plain "failed" takes the group's 0.3 s, while the second load replaces it with its own 1.5
  // s.
  EXPECT_EQ(s.rewarded.loads[0].afterSeconds, 0.3);
  EXPECT_TRUE(s.rewarded.loads[1].loaded);
  EXPECT_EQ(s.rewarded.loads[1].afterSeconds, 1.5);
  EXPECT_TRUE(s.rewarded.loads[1].infoChanged);
  ASSERT_EQ(s.rewarded.shows.size(), 2u);
  EXPECT_EQ(s.rewarded.shows[0].kind, AdShowKind::RewardAfterClose);
  EXPECT_EQ(s.rewarded.shows[0].watchSeconds, 4.0);
  EXPECT_EQ(s.rewarded.shows[1].kind, AdShowKind::DisplayFailed);
  EXPECT_EQ(s.rewarded.shows[1].error.message, "gone");
  EXPECT_TRUE(s.rewarded.shows[1].click);
  EXPECT_EQ(s.interstitial.loads.at(0).error.code, 509);
  EXPECT_EQ(s.units.at("special").shows.at(0).kind, AdShowKind::ClosedWithoutReward);
}

TEST(SimAdsSettings, BadSettingsRefuseTheSceneNamingFileServiceAndSetting) {
  // Each pair holds a settings text and a part of the message it must cause. The helper itself
  // checks that the message starts with the file and service, so the short "expected an object" is
  // enough for the first pair.
  servicetest::ExpectSettingsRefused("ads", {
      {R"([])", "expected an object"},
      {R"({"init": "maybe"})", "services.ads.init: "},
      {R"({"init": {"afterFrames": -2}})", "services.ads.init.afterFrames: "},
      {R"({"rewarded": {"loads": []}})", "services.ads.rewarded.loads: "},
      {R"({"rewarded": {"loads": ["sometimes"]}})", "services.ads.rewarded.loads[0]: a load outcome"},
      {R"({"rewarded": {"shows": [{"outcome": "completed", "length": 3}]}})", "services.ads.rewarded.shows[0].length: unknown setting"},
      {R"({"interstitial": {"loadSeconds": -1}})", "services.ads.interstitial.loadSeconds: "},
      {R"({"units": []})", "services.ads.units: "},
      {R"({"impressions": "yes"})", "services.ads.impressions: "},
      {R"({"banner": {}})", "services.ads.banner: unknown setting"},
  });
}

}  // namespace
