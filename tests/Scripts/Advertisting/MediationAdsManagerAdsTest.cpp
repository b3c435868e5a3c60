/*
 * Drives the ads manager against a scripted ad service in a simulated world and checks the log
 * lines, state machine events and service calls that result. PerFormat runs its tests for
 * interstitial and rewarded ads in turn, with a Format value supplying the names and texts that
 * differ; the plain TESTs cover both formats together or one in particular. A typical test sets
 * the service script before the start, because start-up already uses it, then enables the manager,
 * lets time run, takes a mark and triggers an operation by name. The timings share one pattern:
 * first loads go out one second after enabling, a load takes about half a second, and a completed
 * show closes after 1.2 s.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Advertisting/AdConfig.h"
#include "AdsTestSupport.h"

namespace {

using adstest::Access;
using adstest::AdsWorld;
using adstest::Failed;
using adstest::Loaded;
using adstest::Show;
using services::AdShowKind;
using ::testing::ElementsAreArray;

// The two formats' names and texts; the operations and lines differ only by these.
struct Format {
  const char* name;
  bool rewarded;
  const char* loadOp;
  const char* showOp;
  // Name of the non-public operation that runs when a scheduled reload falls due.
  const char* reloadTimer;
  const char* scheduled;  // prefix of the schedule line
  const char* readyAlready;
  const char* showing;
  const char* loading;
  const char* notLoaded;
  std::string Unit() const { return rewarded ? AdConfig::RewardedVideoAdUnitId() : AdConfig::InterstitalAdUnitId(); }
  // The network name and the number must match what the simulated service reports, because the
  // tests compare whole log lines.
  std::string Info() const {
    return services::AdInfo{Unit(), rewarded ? "rewarded" : "interstitial", "SimNetwork", 0.0125}.ToString();
  }
  // The delay is passed as text, so the tests also fix its single decimal: "2.0" with "Load
  // failed" gives a line ending in "2.0s. Reason: Load failed".
  std::string Schedule(const char* delay, const char* reason) const {
    return std::string(scheduled) + delay + "s. Reason: " + reason;
  }
  std::string LoadAd() const { return "LoadAd " + Unit(); }
  std::string ShowAd() const { return "ShowAd " + Unit(); }
  // Returns a reference into s, so the caller can replace this format's loads or shows in place
  // before handing the script to the service.
  services::AdUnitScript& Script(services::AdMediationScript& s) const { return rewarded ? s.rewarded : s.interstitial; }
  // Counts the reloads scheduled since the last successful load and so decides the next delay.
  int32_t Attempt(const MediationAdsManagerTestAccess::Flags& f) const {
    return rewarded ? f.attemptRewarded : f.attemptInterstitial;
  }
  bool Loading(const MediationAdsManagerTestAccess::Flags& f) const {
    return rewarded ? f.loadingRewarded : f.loadingInterstitial;
  }
  bool Scheduled(const MediationAdsManagerTestAccess::Flags& f) const {
    return rewarded ? f.scheduledRewarded : f.scheduledInterstitial;
  }
};

const Format INTERSTITIAL{"Interstitial",
                          false,
                          "LoadInterstitialAd",
                          "ShowInterstitialAd",
                          "DoInterstitialReload",
                          "[AdwynSample] Interstitial reload scheduled in ",
                          "[AdwynSample] Interstitial Ads is ready already",
                          "[AdwynSample] Showing Interstitial Ad",
                          "Interstitial ads is loading",
                          "Interstitial ad is not loaded to show"};
const Format REWARDED{"Rewarded",
                      true,
                      "LoadRewardedVideoAd",
                      "ShowRewardedVideoAd",
                      "DoRewardedReload",
                      "[AdwynSample] Rewarded reload scheduled in ",
                      "[AdwynSample] Rewarded Ads is ready already",
                      "[AdwynSample] Showing Rewarded Ad",
                      "Reward ads is loading",
                      "Rewarded ad is not loaded to show"};

// Both formats run side by side in one world, so the helpers here pick out the lines and calls of
// the format under test.
class PerFormat : public ::testing::TestWithParam<Format> {
 protected:
  const Format& F() const { return GetParam(); }
  // Both formats scripted alike, without impression lines.
  void Script(AdsWorld& w, std::vector<services::AdLoadOutcome> loads,
              std::vector<services::AdShowOutcome> shows = {services::AdShowOutcome{}}) {
    // Builds a fresh script and replaces the service's current one. Further changes, such as a
    // failing initialisation, therefore have to be made after this call.
    services::AdMediationScript s;
    s.impressions = false;
    // The right-hand assignment runs first: the interstitial list takes over the vector and the
    // rewarded list copies it, so both hold the same outcomes.
    s.rewarded.loads = s.interstitial.loads = std::move(loads);
    s.rewarded.shows = s.interstitial.shows = std::move(shows);
    w.ads->SetScript(s);
  }
  // Lines of this format's schedule.
  std::vector<engine::Record> ScheduleLines(const AdsWorld& w) const {
    std::vector<engine::Record> out;
    for (const auto& r : w.world.Records())
      if (r.kind == engine::RecordKind::Log && r.text.starts_with(F().scheduled)) out.push_back(r);
    return out;
  }
  // Load calls for this format's ad unit. The record holds the argument as quoted text, so it goes
  // through ArgText before it is compared with the plain id.
  std::vector<engine::Record> Loads(const AdsWorld& w) const {
    std::vector<engine::Record> out;
    for (const auto& r : w.Calls("ads", "LoadAd"))
      if (testing_support::ArgText(r.values.at(0).second) == F().Unit()) out.push_back(r);
    return out;
  }
};

INSTANTIATE_TEST_SUITE_P(Formats, PerFormat, ::testing::Values(INTERSTITIAL, REWARDED),
                         [](const auto& info) { return std::string(info.param.name); });

// The run lasts 188 s: 1 s to the first load, eight failures of 0.5 s, seven reload delays adding
// up to 182 s, and 1 s to spare. The delays double from 2 s, and the sixth would be 64 s but is
// held at 60. The eighth failure schedules another 60 s, which the spare second cannot reach, so
// there are eight loads and eight schedule lines.
TEST_P(PerFormat, FailingLoadsBackOffUpToTheCeilingInGameTime) {
  for (float timeScale : {1.0f, 1.15f}) {
    SCOPED_TRACE(timeScale);
    AdsWorld w;
    w.world.GetTime().timeScale = timeScale;
    Script(w, {Failed("No fill", 0.5)});
    w.StartEnabled();
    w.RunSeconds(1.0 + 8 * 0.5 + 2 + 4 + 8 + 16 + 32 + 60 + 60 + 1.0);

    auto lines = ScheduleLines(w);
    const char* delays[] = {"2.0", "4.0", "8.0", "16.0", "32.0", "60.0", "60.0", "60.0"};
    // The count has to stop the test when it is wrong, since the loops below index delays and
    // lines by position.
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, F().Schedule(delays[i], "Load failed"));

    // Each reload follows its schedule line after the delay in game time, which the time scale
    // makes shorter in real time (frames of 1/60 s).
    auto loads = Loads(w);
    ASSERT_EQ(loads.size(), 8u);
    const double frame = w.world.GetTime().frameTime;
    // Ends one short, because the last schedule line has no load after it yet.
    for (size_t i = 0; i + 1 < loads.size(); ++i) {
      double delay = std::stod(delays[i]);
      // Record times are game time, so they compare with the delay directly. A reload may not come
      // early, and it may come at most one frame late, which is 1.15/60 s of game time at the
      // faster scale.
      double waited = loads[i + 1].time - lines[i].time;
      EXPECT_GE(waited, delay - 1e-6) << i;
      EXPECT_LE(waited, delay + frame * timeScale + 1e-6) << i;
      // Counts frames instead, which gives real time: a delay of 2.0 s at scale 1.15 should take
      // about 1.74 s, or some 104 frames.
      EXPECT_NEAR((loads[i + 1].frame - lines[i].frame) * frame, delay / timeScale, frame + 1e-6) << i;
    }
    // The ceiling limits the delay and not the counter, which has gone on past the point where 60
    // s was reached.
    EXPECT_EQ(F().Attempt(w.Flags()), 8);
  }
}

// Loads go out at about 1.0, 3.5 and 8.0 s; the first two fail half a second later and the third
// succeeds at 8.5, just inside the 8.6 s run. The counter then goes from 2 back to 0. The failure
// after the show must therefore be scheduled with 2.0 s again, where an unreset counter would give
// 8.0.
TEST_P(PerFormat, SuccessfulLoadResetsTheBackOff) {
  AdsWorld w;
  Script(w, {Failed(), Failed(), Loaded(), Failed()});
  w.StartEnabled();
  w.RunSeconds(1.0 + 0.5 + 2.0 + 0.5 + 4.0 + 0.6);
  ASSERT_EQ(F().Attempt(w.Flags()), 0);
  EXPECT_FALSE(F().Scheduled(w.Flags()));

  w.Call(F().showOp);  // closes after 1.2 s and loads the next ad, which fails
  w.RunSeconds(2.0);
  auto lines = ScheduleLines(w);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, F().Schedule("2.0", "Load failed"));
  EXPECT_EQ(lines[1].text, F().Schedule("4.0", "Load failed"));
  EXPECT_EQ(lines[2].text, F().Schedule("2.0", "Load failed"));
}

// The delay is base times 2 to the power of the attempt, with the attempt limited to 0..30 and the
// product limited to max. With base 2 and max 60, attempt 4 gives 32, attempt 5 gives 64 and so
// 60, and attempt -5 counts as 0 and gives 2. A max below the base wins even at attempt 0.
TEST(MediationAdsManagerAds, BackoffDelayClampsTheAttemptAndCapsAtTheCeiling) {
  struct Case {
    float base, max;
    int32_t attempt;
    float expected;
  };
  // A ceiling far above 2^31, so that in these rows the limit on the attempt decides the result:
  // attempts 30, 31 and 1000 all give the same delay.
  const float big = 1e12f;
  const float twoTo31 = 2147483648.0f;  // 2 * 2^30
  const Case cases[] = {
      {2, 60, -5, 2},       {2, 60, 0, 2},        {2, 60, 4, 32},      {2, 60, 5, 60},          {2, 60, 30, 60},
      {2, 60, 31, 60},      {2, 60, 1000, 60},    {2, big, -5, 2},     {2, big, 30, twoTo31},   {2, big, 31, twoTo31},
      {2, big, 1000, twoTo31}, {2, 1.5f, -5, 1.5f}, {2, 1.5f, 0, 1.5f}, {2, 1.5f, 30, 1.5f},
      {0.5f, 60, 3, 4},
  };
  AdsWorld w;
  for (const Case& c : cases) {
    Access::SetRetrySettings(w.M(), c.base, c.max);
    // Exact comparison works here because powers of two and the ceilings used are represented
    // exactly in a float.
    EXPECT_EQ(Access::Backoff(w.M(), c.attempt), c.expected) << c.base << " " << c.max << " " << c.attempt;
  }
}

// Each kind of show request, its lines, event and reload.
TEST_P(PerFormat, ShowRequestBranches) {
  // One row per outcome of a show request. The wait places the request in time: 0.0 s is before
  // the first load goes out, 1.1 s is during it, and by 2.0 s it has finished.
  struct Branch {
    const char* name;
    bool initFails;
    double waitAfterEnabled;
    std::vector<std::string> story;
    // Expected counter after the request. A value of 1 also means that the request scheduled a
    // reload, which is how the last check uses it.
    int32_t attempt;
  };
  const Branch branches[] = {
      {"service not initialised", true, 2.0, {"event L/ShowFailed"}, 0},
      {"load in flight", false, 1.1, {F().loading, "event L/ShowFailed"}, 0},
      {"no ad ready", false, 0.0, {F().notLoaded, "event L/ShowFailed", F().Schedule("2.0", "Is Not Ready")}, 1},
      {"ad ready", false, 2.0, {F().showing, F().ShowAd()}, 0},
  };
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.name);
    AdsWorld w;
    Script(w, {Loaded(0.5)});
    if (b.initFails) {
      // Edits a copy of the script that was just set, so the loads stay as they are and just the
      // initialisation result changes.
      auto s = w.ads->Script();
      s.initSucceeds = false;
      w.ads->SetScript(s);
    }
    w.StartEnabled();
    w.RunSeconds(b.waitAfterEnabled);
    // Marked after the wait, so the story holds what the request itself caused and no start-up
    // lines.
    size_t mark = w.RecordMark();
    w.Call(F().showOp);
    EXPECT_THAT(w.Story(mark), ElementsAreArray(b.story));
    EXPECT_EQ(F().Attempt(w.Flags()), b.attempt);
    EXPECT_EQ(F().Scheduled(w.Flags()), b.attempt == 1);
  }
}

// A request without an ad sends its event each time, but it schedules a reload only if none is
// pending. The second request thus repeats the first two entries without a schedule line.
TEST_P(PerFormat, PendingReloadIsNeverDoubled) {
  AdsWorld w;
  Script(w, {Failed()});
  w.StartEnabled();
  size_t mark = w.RecordMark();
  w.Call(F().showOp);
  w.Call(F().showOp);
  EXPECT_THAT(w.Story(mark), ElementsAreArray(std::vector<std::string>{F().notLoaded, "event L/ShowFailed", F().Schedule("2.0", "Is Not Ready"),
                                               F().notLoaded, "event L/ShowFailed"}));
  // The counter moves with the scheduling and not with the requests: two refused requests leave it
  // at 1.
  EXPECT_EQ(F().Attempt(w.Flags()), 1);

  // A load failure while the next reload is pending changes nothing either.
  w.RunSeconds(1.6);  // the first load fails and schedules 4.0 s
  mark = w.RecordMark();
  w.Call(F().showOp);
  w.RunSeconds(0.1);
  EXPECT_THAT(w.Story(mark), ElementsAreArray(std::vector<std::string>{F().notLoaded, "event L/ShowFailed"}));
  EXPECT_EQ(F().Attempt(w.Flags()), 2);
}

// A load operation during a load does nothing at all, not even a log line; with an ad ready it
// writes one line and makes no service call. Without these guards a second call would start a
// needless load.
TEST_P(PerFormat, LoadOperationGuards) {
  AdsWorld w;
  Script(w, {Loaded(0.5)});
  w.StartEnabled();
  w.RunSeconds(1.1);  // first load in flight
  size_t mark = w.RecordMark();
  w.Call(F().loadOp);
  EXPECT_TRUE(w.Story(mark).empty());

  w.RunSeconds(1.0);  // loaded
  mark = w.RecordMark();
  w.Call(F().loadOp);
  EXPECT_THAT(w.Story(mark), ElementsAreArray(std::vector<std::string>{F().readyAlready}));

  // A reload timer that fires while an ad is ready clears its flag and only writes the ready line.
  if (F().rewarded) {
    // No reload is really pending at this point, so the flag is set by hand and the timer started
    // with a delay of 0, which falls due in the next step.
    Access::SetRewardedScheduled(w.M(), true);
    w.world.Invoke(w.M(), F().reloadTimer, 0.0f);
    mark = w.RecordMark();
    w.world.Step();
    EXPECT_THAT(w.Story(mark), ElementsAreArray(std::vector<std::string>{F().readyAlready}));
    EXPECT_FALSE(F().Scheduled(w.Flags()));
  }
}

// The timer operations stay registered under their names, since the timer looks them up that way,
// but a call by name from outside is refused.
TEST(MediationAdsManagerAds, ReloadTimerTargetsAreNotPublic) {
  AdsWorld w;
  engine::FieldContext ctx{&w.world, w.object, nullptr};
  for (const char* op : {"DoInterstitialReload", "DoRewardedReload"}) {
    EXPECT_FALSE(engine::InvokeByName(w.M(), op, nullptr, ctx).Ok()) << op;
    EXPECT_FALSE(w.M().Type()->FindOp(op)->isPublic);
  }
}

// Both first loads fail at 1.5 s, so their reloads are due at 3.5 s. Disabling at 1.6 s has to
// stop them and clear the flags as well: a flag left set would block later scheduling, because a
// pending reload is not doubled. The counters keep their value of 1.
TEST(MediationAdsManagerAds, DisableCancelsReloadTimersAndClearsTheirFlagsOnly) {
  AdsWorld w;
  services::AdMediationScript s;
  s.rewarded.loads = s.interstitial.loads = {Failed()};
  w.ads->SetScript(s);
  w.StartEnabled();
  w.RunSeconds(1.6);  // both first loads failed: both reloads pending (2.0 s)
  ASSERT_TRUE(w.Flags().scheduledRewarded && w.Flags().scheduledInterstitial);

  w.M().SetEnabled(false);
  EXPECT_FALSE(w.Flags().scheduledRewarded);
  EXPECT_FALSE(w.Flags().scheduledInterstitial);
  EXPECT_EQ(w.Flags().attemptRewarded, 1);
  EXPECT_EQ(w.Flags().attemptInterstitial, 1);
  // Counted after disabling; the following 10 s run well past the moment at which the reloads were
  // due.
  size_t loads = w.Calls("ads", "LoadAd").size();
  w.RunSeconds(10.0);
  EXPECT_EQ(w.Calls("ads", "LoadAd").size(), loads);

  // Enabled again, the next unserved request schedules a reload, at the counter as it was.
  w.M().SetEnabled(true);
  size_t mark = w.RecordMark();
  // With the counter still at 1 the delay is 2 times 2, hence 4.0 s. The schedule line also proves
  // that the pending flag was cleared.
  w.Call("ShowRewardedVideoAd");
  EXPECT_THAT(w.Story(mark), ElementsAreArray(std::vector<std::string>{REWARDED.notLoaded, "event L/ShowFailed",
                                               REWARDED.Schedule("4.0", "Is Not Ready")}));
}

// Disabling reaches the reload timers but not the first loads: they still go out at 1.0 s, and
// their results are still received and logged half a second later.
TEST(MediationAdsManagerAds, DisableLeavesTheFirstLoadsAndLoadsInFlight) {
  AdsWorld w;
  w.StartEnabled();
  w.M().SetEnabled(false);
  w.RunSeconds(1.1);
  EXPECT_EQ(w.Calls("ads", "LoadAd").size(), 2u);
  EXPECT_TRUE(w.Flags().loadingRewarded && w.Flags().loadingInterstitial);
  w.RunSeconds(1.0);
  EXPECT_EQ(w.CountPrefix("[AdwynSample] Received RewardedVideoOnLoadedEvent"), 1u);
  EXPECT_EQ(w.CountPrefix("[AdwynSample] Received InterstitialOnAdLoadedEvent"), 1u);
}

// For a rewarded ad the finished event follows the reward and not the close, so it can come after
// the next load or, without a reward, not at all. For an interstitial the close itself sends it.
// In each order the close starts the next load.
TEST(MediationAdsManagerAds, RewardAndCloseOrders) {
  struct Case {
    const char* name;
    const Format& format;
    AdShowKind kind;
    std::vector<std::string> tail;  // after the displayed line
  };
  auto closed = [](const Format& f) {
    return std::string("[AdwynSample] Received ") +
           (f.rewarded ? "RewardedVideoOnAdClosedEvent" : "InterstitialOnAdClosedEvent") + " With AdInfo: " + f.Info();
  };
  std::string reward = "[AdwynSample] Received RewardedVideoOnAdRewardedEvent With AdInfo: " + REWARDED.Info() +
                       " and Reward: name: coins, amount: 1";
  const Case cases[] = {
      {"rewarded then closed", REWARDED, AdShowKind::Completed,
       {reward, "event L/ShowFinished", closed(REWARDED), REWARDED.LoadAd()}},
      {"reward after close", REWARDED, AdShowKind::RewardAfterClose,
       {closed(REWARDED), REWARDED.LoadAd(), reward, "event L/ShowFinished"}},
      {"closed without reward", REWARDED, AdShowKind::ClosedWithoutReward, {closed(REWARDED), REWARDED.LoadAd()}},
      {"interstitial closed", INTERSTITIAL, AdShowKind::Completed,
       {closed(INTERSTITIAL), "event L/ShowFinished", INTERSTITIAL.LoadAd()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdsWorld w;
    services::AdMediationScript s;
    s.impressions = false;
    // Scripts just the shown format; the other keeps the default outcomes and adds nothing to the
    // story in this window.
    c.format.Script(s).shows = {Show(c.kind)};
    w.ads->SetScript(s);
    w.StartEnabled();
    w.RunSeconds(2.0);
    size_t mark = w.RecordMark();
    w.Call(c.format.showOp);
    w.RunSeconds(1.5);  // closed after 1.2 s; the next load is still in flight
    // The part common to all rows, up to the displayed line; each row's tail is appended to it.
    std::vector<std::string> expected = {c.format.showing, c.format.ShowAd(),
                                         std::string("[AdwynSample] Received ") +
                                             (c.format.rewarded ? "RewardedVideoOnAdDisplayedEvent" : "InterstitialOnAdDisplayedEvent") +
                                             " With AdInfo: " + c.format.Info()};
    for (const auto& t : c.tail) expected.push_back(t);
    EXPECT_THAT(w.Story(mark), ElementsAreArray(expected));
  }
}

// A machine reacting to "L/ShowFailed" sees the loading and pending flags as they are at the send.
TEST_P(PerFormat, DisplayFailureSendsTheEventAroundTheLoadingFlag) {
  AdsWorld w;
  Script(w, {Loaded(0.5)}, {Show(AdShowKind::DisplayFailed)});
  w.StartEnabled();
  w.RunSeconds(2.0);
  w.Call(F().showOp);
  w.Call(F().loadOp);  // the shown ad is used up: a load goes out while it is displaying
  ASSERT_TRUE(F().Loading(w.Flags()));

  // Stays empty unless the hook runs, so a missing event is noticed before the flags are read.
  std::optional<MediationAdsManagerTestAccess::Flags> atEvent;
  // Takes the flags in the middle of the send. Checking after the step would show just the final
  // state and miss the order.
  w.onFailed->hook = [&] { atEvent = w.Flags(); };
  size_t mark = w.RecordMark();
  // Long enough for the display failure but shorter than the 0.5 s load, so it is the failure and
  // not a finished load that clears the loading flag.
  w.RunSeconds(0.3);
  ASSERT_TRUE(atEvent.has_value());
  // The interstitial clears its loading flag before the send, the rewarded ad after it.
  EXPECT_EQ(F().Loading(*atEvent), F().rewarded);
  // The reload is scheduled after the send, so a reaction to the event still sees nothing pending.
  EXPECT_FALSE(F().Scheduled(*atEvent));
  EXPECT_FALSE(F().Loading(w.Flags()));
  EXPECT_TRUE(F().Scheduled(w.Flags()));
  auto story = w.Story(mark);
  ASSERT_EQ(story.size(), 3u);
  EXPECT_EQ(story[0], std::string("[AdwynSample] Received ") +
                          (F().rewarded ? "RewardedVideoOnAdDisplayedFailedEvent" : "InterstitialOnAdDisplayFailedEvent") +
                          " With AdInfo: " + F().Info() + " and Error: code: 510, message: Display failed");
  EXPECT_EQ(story[1], "event L/ShowFailed");
  EXPECT_EQ(story[2], F().Schedule("2.0", "Display failed"));
}

// Without a state machine only the events are missing.
TEST(MediationAdsManagerAds, NoStateMachineDropsOnlyTheEvents) {
  struct Run {
    std::vector<std::string> lines, events;
  };
  // Plays one scenario: an interstitial request with no ad, a rewarded show that completes, and
  // one that fails to display. That gives failed, finished, failed. The interstitial loads also
  // fail along the way, which adds log lines but no events.
  auto play = [](bool machine) {
    AdsWorld w(AdsWorld::Setup{.machine = machine});
    services::AdMediationScript s;
    s.impressions = false;
    s.rewarded.shows = {Show(AdShowKind::Completed), Show(AdShowKind::DisplayFailed)};
    s.interstitial.loads = {Failed()};
    w.ads->SetScript(s);
    w.StartEnabled();
    w.Call("ShowInterstitialAd");
    w.RunSeconds(2.0);
    w.Call("ShowRewardedVideoAd");
    w.RunSeconds(3.0);
    w.Call("ShowRewardedVideoAd");
    w.RunSeconds(3.0);
    return Run{w.Lines(), w.Events()};
  };
  Run with = play(true);
  Run without = play(false);
  EXPECT_EQ(with.lines, without.lines);
  EXPECT_THAT(with.events, ElementsAreArray({"L/ShowFailed", "L/ShowFinished", "L/ShowFailed"}));
  EXPECT_TRUE(without.events.empty());
}

// Uses the default script, in which impressions are on. Data gives two lines, while a null pointer
// gives just the first, with empty text after the colon.
TEST(MediationAdsManagerAds, ImpressionDataWritesTwoLinesFromAnyThread) {
  AdsWorld w;
  w.StartEnabled();
  w.RunSeconds(2.0);
  w.Call("ShowRewardedVideoAd");
  w.RunSeconds(0.5);
  EXPECT_EQ(w.CountPrefix("[AdwynSample] Received ImpressionDataReadyEvent ToString(): ImpressionData("), 1u);
  EXPECT_EQ(w.CountPrefix("[AdwynSample] Received ImpressionDataReadyEvent allData: {"), 1u);

  size_t mark = w.Lines().size();
  // Joined at once, so the line has been written before the check reads the log.
  std::thread([&] { w.ads->OnImpressionDataReady.Raise(nullptr); }).join();
  EXPECT_THAT(w.LinesSince(mark), ElementsAreArray(std::vector<std::string>{"[AdwynSample] Received ImpressionDataReadyEvent ToString(): "}));
}

// Every ad-object notification writes its own line; absent objects give empty text.
TEST(MediationAdsManagerAds, NotificationLines) {
  AdsWorld w;
  w.StartEnabled();
  // The notifications are raised on the ad objects themselves, so each handler is reached without
  // playing through a load or a show.
  auto rewarded = w.ads->RewardedAds().back();
  auto interstitial = w.ads->InterstitialAds().back();
  services::AdInfo info{"unit", "fmt", "net", 1.5};
  services::AdError error{7, "broken"};
  services::AdReward reward{"gems", 3};
  const std::string i = info.ToString(), e = error.ToString(), r = reward.ToString();
  struct Case {
    std::function<void()> raise;
    std::string line;
  };
  const std::string p = "[AdwynSample] Received ";
  // All rows share one world and run in order, so state changed by one notification is still there
  // for the next. Texts are matched exactly, including the rewarded info-changed line, which has
  // no colon after AdInfo while the interstitial one does.
  const Case cases[] = {
      {[&] { rewarded->OnAdLoaded.Raise(&info); }, p + "RewardedVideoOnLoadedEvent With AdInfo: " + i},
      {[&] { rewarded->OnAdLoadFailed.Raise(&error); }, p + "RewardedVideoOnAdLoadFailedEvent With Error: " + e},
      {[&] { rewarded->OnAdDisplayed.Raise(&info); }, p + "RewardedVideoOnAdDisplayedEvent With AdInfo: " + i},
      {[&] { rewarded->OnAdDisplayFailed.Raise(&info, &error); },
       p + "RewardedVideoOnAdDisplayedFailedEvent With AdInfo: " + i + " and Error: " + e},
      {[&] { rewarded->OnAdRewarded.Raise(&info, &reward); },
       p + "RewardedVideoOnAdRewardedEvent With AdInfo: " + i + " and Reward: " + r},
      {[&] { rewarded->OnAdClicked.Raise(&info); }, p + "RewardedVideoOnAdClickedEvent With AdInfo: " + i},
      {[&] { rewarded->OnAdClosed.Raise(&info); }, p + "RewardedVideoOnAdClosedEvent With AdInfo: " + i},
      {[&] { rewarded->OnAdInfoChanged.Raise(&info); }, p + "RewardedVideoOnAdInfoChangedEvent With AdInfo " + i},
      {[&] { rewarded->OnAdInfoChanged.Raise(nullptr); }, p + "RewardedVideoOnAdInfoChangedEvent With AdInfo "},
      {[&] { interstitial->OnAdLoaded.Raise(&info); }, p + "InterstitialOnAdLoadedEvent With AdInfo: " + i},
      {[&] { interstitial->OnAdLoadFailed.Raise(&error); }, p + "InterstitialOnAdLoadFailedEvent With Error: " + e},
      {[&] { interstitial->OnAdDisplayed.Raise(&info); }, p + "InterstitialOnAdDisplayedEvent With AdInfo: " + i},
      {[&] { interstitial->OnAdDisplayFailed.Raise(&info, nullptr); },
       p + "InterstitialOnAdDisplayFailedEvent With AdInfo: " + i + " and Error: "},
      {[&] { interstitial->OnAdClicked.Raise(&info); }, p + "InterstitialOnAdClickedEvent With AdInfo: " + i},
      {[&] { interstitial->OnAdClosed.Raise(&info); }, p + "InterstitialOnAdClosedEvent With AdInfo: " + i},
      {[&] { interstitial->OnAdInfoChanged.Raise(&info); }, p + "InterstitialOnAdInfoChangedEvent With AdInfo: " + i},
  };
  for (const Case& c : cases) {
    size_t mark = w.Lines().size();
    c.raise();
    auto lines = w.LinesSince(mark);
    ASSERT_FALSE(lines.empty()) << c.line;
    // Compares the first line only, because a notification such as a failed load can cause more
    // lines after its own.
    EXPECT_EQ(lines[0], c.line);
  }
}

}  // namespace
