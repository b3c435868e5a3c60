/*
 * Runs the consent step at start, then initialises the ad mediation service, and after that keeps
 * one interstitial and one rewarded ad loaded. Control runs from Start through the consent
 * callback and StartInit to EnableAds, which creates both ad objects, subscribes to their
 * notifications and queues the first loads. From then on the notifications drive the work: a
 * failure schedules a reload with a growing delay, a close loads the next ad, and the outcome of a
 * show goes to a state machine as an event. Each ad kind has its own loading flag, retry flag and
 * attempt count, and these must change together with the pending timed call.
 */
#include "MediationAdsManager.h"

#include <algorithm>
#include <cmath>

#include "AdConfig.h"
#include "AdsConsentController.h"
#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/Fsm.h"

namespace {

// The event names the state machine is sent. They are matched as text, so a change here needs the
// same change in the machine that listens for them.
constexpr const char* SHOW_FAILED = "L/ShowFailed";
constexpr const char* SHOW_FINISHED = "L/ShowFinished";

// Turns a notification's payload into log text. The payloads arrive as pointers, and a null one
// gives an empty string, so the handlers can log without a check of their own.
template <class T>
std::string Text(const T* value) {
  return value ? value->ToString() : std::string();
}

void Log(const std::string& text) { engine::Debug::Log(text); }

// Counts as the game's 32-bit counters do: past the largest value they wrap around.
int32_t Increment(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

}  // namespace

// Looks the service up in the world on each call and keeps no pointer to it.
services::IAdMediationService& MediationAdsManager::Mediation() const {
  return GetWorld().Get<services::IAdMediationService>();
}

// Does nothing when Start found no machine under FsmName, so ads still load and show on an object
// without one; just the outcome goes unreported.
void MediationAdsManager::SendToFsm(const char* event) {
  if (fsm.Present()) fsm->SendEvent(event);
}

// ---------------------------------------------------------------- start-up

void MediationAdsManager::Start() {
  // The machine is looked up before the consent run starts, so the reference is already set when
  // the first ad outcome has to be reported.
  fsm = fsm::Fsm::Find(gameObject(), FsmName);
  InitializedAldraConsent();
}

// Hands over a completion that leads to OnConsentGathered with or without an error. Calling it
// again starts another consent run, but InitStarted lets just the first completion go on to
// initialisation.
void MediationAdsManager::InitializedAldraConsent() {
  AdsConsentController::ConsentData([this](const std::optional<std::string>& error) { OnConsentGathered(error); });
}

// Runs on the consent service's thread: only the services, the log and InitStarted.
void MediationAdsManager::OnConsentGathered(const std::optional<std::string>& error) {
  // An error is logged and does not end the method: initialisation goes on with whatever
  // CanRequestAds answers.
  if (error) Log("Failed to gather consent data: " + *error);
  // Two consent runs may complete at the same time; only one of them initialises.
  if (InitStarted.exchange(true)) return;
  // A negative answer does not stop initialisation either. It is passed on through SetConsent, and
  // the service starts with consent set to false.
  bool consent = AdsConsentController::CanRequestAds();
  Log(std::string("Consent result ") + engine::BoolText(consent));
  services::IAdMediationService& mediation = Mediation();
  // Consent and the privacy metadata are set before StartInit, so that they are in place by the
  // time Initialize is called.
  mediation.SetConsent(consent);
  mediation.SetMetaData("do_not_sell", "false");
  mediation.SetMetaData("is_child_directed", "false");
  mediation.SetMetaData("is_deviceid_optout", "false");
  StartInit();
}

// Subscribes to both results before calling Initialize. In the other order, a result reported
// during the call would find no handler, and the ads would stay disabled.
void MediationAdsManager::StartInit() {
  services::IAdMediationService& mediation = Mediation();
  Log("[AdwynSample] Adwyn.ValidateIntegration");
  mediation.ValidateIntegration();
  Log("[AdwynSample] Engine version: " + mediation.EngineVersion());
  Log("[AdwynSample] Register initialization callbacks");
  mediation.OnInitCompleted.Subscribe(
      [this](const services::InitConfiguration* config) { SdkInitializationCompletedEvent(config); });
  mediation.OnInitFailed.Subscribe([this](const services::InitError* error) { SdkInitializationFailedEvent(error); });
  Log("[AdwynSample] Adwyn SDK initialization");
  mediation.Initialize(AdConfig::AppKey(), std::nullopt);
}

void MediationAdsManager::SdkInitializationCompletedEvent(const services::InitConfiguration* config) {
  Log("[AdwynSample] Received SdkInitializationCompletedEvent with Config: " + Text(config));
  // Set before EnableAds, because loading, showing and scheduling each return early while this
  // flag is false.
  isAdsEnabled = true;
  EnableAds();
}

// Leaves isAdsEnabled false, so each later show request is answered with the failed event and no
// load or reload starts.
void MediationAdsManager::SdkInitializationFailedEvent(const services::InitError* error) {
  Log("[AdwynSample] Received SdkInitializationFailedEvent with Error: " + Text(error));
}

// Creates both ad objects and connects their notifications. The handlers are subscribed before any
// load is requested, because a load's result is what clears the loading flag; a missed result
// would leave LoadInterstitialAd or LoadRewardedVideoAd returning early.
void MediationAdsManager::EnableAds() {
  services::IAdMediationService& mediation = Mediation();
  mediation.OnImpressionDataReady.Subscribe(
      [this](const services::ImpressionData* data) { ImpressionDataReadyEvent(data); });

  rewardedVideoAd = mediation.CreateRewardedAd(AdConfig::RewardedVideoAdUnitId(), std::nullopt);
  services::IRewardedAd& rewarded = *rewardedVideoAd;
  rewarded.OnAdLoaded.Subscribe([this](const services::AdInfo* i) { RewardedVideoOnLoadedEvent(i); });
  rewarded.OnAdLoadFailed.Subscribe([this](const services::AdError* e) { RewardedVideoOnAdLoadFailedEvent(e); });
  rewarded.OnAdDisplayed.Subscribe([this](const services::AdInfo* i) { RewardedVideoOnAdDisplayedEvent(i); });
  rewarded.OnAdDisplayFailed.Subscribe([this](const services::AdInfo* i, const services::AdError* e) {
    RewardedVideoOnAdDisplayedFailedEvent(i, e);
  });
  rewarded.OnAdRewarded.Subscribe(
      [this](const services::AdInfo* i, const services::AdReward* r) { RewardedVideoOnAdRewardedEvent(i, r); });
  rewarded.OnAdClicked.Subscribe([this](const services::AdInfo* i) { RewardedVideoOnAdClickedEvent(i); });
  rewarded.OnAdClosed.Subscribe([this](const services::AdInfo* i) { RewardedVideoOnAdClosedEvent(i); });
  rewarded.OnAdInfoChanged.Subscribe([this](const services::AdInfo* i) { RewardedVideoOnAdInfoChangedEvent(i); });

  interstitialAd = mediation.CreateInterstitialAd(AdConfig::InterstitalAdUnitId(), std::nullopt);
  services::IInterstitialAd& interstitial = *interstitialAd;
  interstitial.OnAdLoaded.Subscribe([this](const services::AdInfo* i) { InterstitialOnAdLoadedEvent(i); });
  interstitial.OnAdLoadFailed.Subscribe([this](const services::AdError* e) { InterstitialOnAdLoadFailedEvent(e); });
  interstitial.OnAdDisplayed.Subscribe([this](const services::AdInfo* i) { InterstitialOnAdDisplayedEvent(i); });
  interstitial.OnAdDisplayFailed.Subscribe(
      [this](const services::AdInfo* i, const services::AdError* e) { InterstitialOnAdDisplayFailedEvent(i, e); });
  interstitial.OnAdClicked.Subscribe([this](const services::AdInfo* i) { InterstitialOnAdClickedEvent(i); });
  interstitial.OnAdClosed.Subscribe([this](const services::AdInfo* i) { InterstitialOnAdClosedEvent(i); });
  interstitial.OnAdInfoChanged.Subscribe([this](const services::AdInfo* i) { InterstitialOnAdInfoChangedEvent(i); });

  // The first loads are queued one second ahead. Invoke takes the method's name as text, so the
  // compiler will not notice when a renamed method leaves this string behind; the same holds for
  // the CancelInvoke calls.
  Invoke("LoadInterstitialAd", 1.0f);
  Invoke("LoadRewardedVideoAd", 1.0f);
}

// Cancels the pending reloads and clears their flags together. A flag left set without its timed
// call would make the schedule methods return early, and failures would no longer lead to a retry.
// The attempt counts are kept, so a later failure continues with the longer delay already reached.
void MediationAdsManager::OnDisable() {
  CancelInvoke("DoRewardedReload");
  CancelInvoke("DoInterstitialReload");
  _retryRewardedScheduled = false;
  _retryInterstitialScheduled = false;
}

// ---------------------------------------------------------------- loading and showing

void MediationAdsManager::LoadInterstitialAd() {
  // The loading flag allows one request at a time; it is set below and cleared by the
  // notifications for a finished load, a failed load or a failed display.
  if (!isAdsEnabled || !interstitialAd || _isLoadingInterstitial) return;
  if (interstitialAd->IsAdReady()) {
    Log("[AdwynSample] Interstitial Ads is ready already");
    return;
  }
  // A load started now replaces a pending retry, so the flag and the timed call are dropped
  // together. The attempt count stays, because only a successful load proves that the delay may
  // start small again.
  _retryInterstitialScheduled = false;
  CancelInvoke("DoInterstitialReload");
  _isLoadingInterstitial = true;
  interstitialAd->LoadAd();
}

// Works as LoadInterstitialAd does, on the rewarded ad's own flags, so one kind can load or wait
// for a retry without holding up the other.
void MediationAdsManager::LoadRewardedVideoAd() {
  if (!isAdsEnabled || !rewardedVideoAd || _isLoadingRewarded) return;
  if (rewardedVideoAd->IsAdReady()) {
    Log("[AdwynSample] Rewarded Ads is ready already");
    return;
  }
  _retryRewardedScheduled = false;
  CancelInvoke("DoRewardedReload");
  _isLoadingRewarded = true;
  rewardedVideoAd->LoadAd();
}

// Either starts a show or reports failure at once. When the ad is ready no event is sent here; it
// comes later from the display-failed or closed notification.
void MediationAdsManager::ShowInterstitialAd() {
  if (!isAdsEnabled || !interstitialAd) {
    SendToFsm(SHOW_FAILED);
    return;
  }
  if (interstitialAd->IsAdReady()) {
    Log("[AdwynSample] Showing Interstitial Ad");
    interstitialAd->ShowAd(std::nullopt);
    return;
  }
  // No reload is scheduled while a load is running: its result either makes the ad ready or
  // schedules the retry itself.
  if (_isLoadingInterstitial) {
    Log("Interstitial ads is loading");
    SendToFsm(SHOW_FAILED);
    return;
  }
  Log("Interstitial ad is not loaded to show");
  SendToFsm(SHOW_FAILED);
  // Reached when no ad is ready and none is loading. If a retry is already pending, the call
  // changes nothing, so repeated show requests neither add timers nor lengthen the delay.
  ScheduleInterstitialReload("Is Not Ready");
}

// Follows the same three cases as ShowInterstitialAd. For a ready ad, the finished event comes
// from the reward notification instead of the closed one.
void MediationAdsManager::ShowRewardedVideoAd() {
  if (!isAdsEnabled || !rewardedVideoAd) {
    SendToFsm(SHOW_FAILED);
    return;
  }
  if (rewardedVideoAd->IsAdReady()) {
    Log("[AdwynSample] Showing Rewarded Ad");
    rewardedVideoAd->ShowAd(std::nullopt);
    return;
  }
  if (_isLoadingRewarded) {
    Log("Reward ads is loading");
    SendToFsm(SHOW_FAILED);
    return;
  }
  Log("Rewarded ad is not loaded to show");
  SendToFsm(SHOW_FAILED);
  ScheduleRewardedReload("Is Not Ready");
}

// ---------------------------------------------------------------- back-off reloads

void MediationAdsManager::ScheduleInterstitialReload(const std::string& reason) {
  if (!isAdsEnabled || !interstitialAd || _retryInterstitialScheduled) return;
  _retryInterstitialScheduled = true;
  // The delay is taken before the count goes up, so the first retry uses attempt 0 and waits the
  // base delay.
  float delay = CalculateBackoffDelaySeconds(_retryInterstitialAttempt);
  _retryInterstitialAttempt = Increment(_retryInterstitialAttempt);
  Log("[AdwynSample] Interstitial reload scheduled in " + engine::FormatF1(delay) + "s. Reason: " + reason);
  Invoke("DoInterstitialReload", delay);
}

// The rewarded counterpart, with its own attempt count, so failures of one ad kind do not lengthen
// the waits of the other.
void MediationAdsManager::ScheduleRewardedReload(const std::string& reason) {
  if (!isAdsEnabled || !rewardedVideoAd || _retryRewardedScheduled) return;
  _retryRewardedScheduled = true;
  float delay = CalculateBackoffDelaySeconds(_retryRewardedAttempt);
  _retryRewardedAttempt = Increment(_retryRewardedAttempt);
  Log("[AdwynSample] Rewarded reload scheduled in " + engine::FormatF1(delay) + "s. Reason: " + reason);
  Invoke("DoRewardedReload", delay);
}

void MediationAdsManager::DoInterstitialReload() {
  // Cleared before the load, because LoadInterstitialAd can return early when an ad is ready or
  // loading, and a flag left set would then block later scheduling.
  _retryInterstitialScheduled = false;
  LoadInterstitialAd();
}

void MediationAdsManager::DoRewardedReload() {
  _retryRewardedScheduled = false;
  LoadRewardedVideoAd();
}

// Doubles the base delay with each attempt, up to the maximum. With a base of 2 and a maximum of
// 60, attempts 0 to 4 give 2, 4, 8, 16 and 32 seconds; attempt 5 would give 64 and is cut to 60.
float MediationAdsManager::CalculateBackoffDelaySeconds(int32_t attemptIndex) const {
  // The upper bound keeps the power of two within float range however many attempts fail. The
  // lower bound turns a count that has wrapped to negative into attempt 0, so the delay starts
  // from the base again.
  int32_t clamped = std::clamp(attemptIndex, 0, 30);
  float delay = retryBaseDelaySeconds * std::ldexp(1.0f, clamped);  // an exact power of two
  return delay < retryMaxDelaySeconds ? delay : retryMaxDelaySeconds;
}

// ---------------------------------------------------------------- rewarded notifications

void MediationAdsManager::RewardedVideoOnLoadedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received RewardedVideoOnLoadedEvent With AdInfo: " + Text(adInfo));
  // A loaded ad makes a waiting reload pointless, so the timed call goes along with its flag.
  // Resetting the attempt count makes the next failure wait the base delay again.
  CancelInvoke("DoRewardedReload");
  _isLoadingRewarded = false;
  _retryRewardedAttempt = 0;
  _retryRewardedScheduled = false;
}

void MediationAdsManager::RewardedVideoOnAdLoadFailedEvent(const services::AdError* error) {
  Log("[AdwynSample] Received RewardedVideoOnAdLoadFailedEvent With Error: " + Text(error));
  // Must be cleared before the retry fires, since LoadRewardedVideoAd returns at once while the
  // flag is set.
  _isLoadingRewarded = false;
  ScheduleRewardedReload("Load failed");
}

void MediationAdsManager::RewardedVideoOnAdDisplayedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received RewardedVideoOnAdDisplayedEvent With AdInfo: " + Text(adInfo));
}

void MediationAdsManager::RewardedVideoOnAdDisplayedFailedEvent(const services::AdInfo* adInfo,
                                                                const services::AdError* error) {
  Log("[AdwynSample] Received RewardedVideoOnAdDisplayedFailedEvent With AdInfo: " + Text(adInfo) +
      " and Error: " + Text(error));
  // The event goes out before the loading flag clears.
  SendToFsm(SHOW_FAILED);
  _isLoadingRewarded = false;
  ScheduleRewardedReload("Display failed");
}

void MediationAdsManager::RewardedVideoOnAdRewardedEvent(const services::AdInfo* adInfo,
                                                         const services::AdReward* reward) {
  Log("[AdwynSample] Received RewardedVideoOnAdRewardedEvent With AdInfo: " + Text(adInfo) +
      " and Reward: " + Text(reward));
  // Success is reported when the reward is granted. A rewarded ad closed without a reward sends no
  // finished event.
  SendToFsm(SHOW_FINISHED);
}

void MediationAdsManager::RewardedVideoOnAdClickedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received RewardedVideoOnAdClickedEvent With AdInfo: " + Text(adInfo));
}

void MediationAdsManager::RewardedVideoOnAdClosedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received RewardedVideoOnAdClosedEvent With AdInfo: " + Text(adInfo));
  // Requests the next ad as soon as this one is closed, so that it can be ready before the next
  // show request.
  LoadRewardedVideoAd();
}

void MediationAdsManager::RewardedVideoOnAdInfoChangedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received RewardedVideoOnAdInfoChangedEvent With AdInfo " + Text(adInfo));
}

// ---------------------------------------------------------------- interstitial notifications

void MediationAdsManager::InterstitialOnAdLoadedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received InterstitialOnAdLoadedEvent With AdInfo: " + Text(adInfo));
  CancelInvoke("DoInterstitialReload");
  _isLoadingInterstitial = false;
  _retryInterstitialAttempt = 0;
  _retryInterstitialScheduled = false;
}

void MediationAdsManager::InterstitialOnAdLoadFailedEvent(const services::AdError* error) {
  Log("[AdwynSample] Received InterstitialOnAdLoadFailedEvent With Error: " + Text(error));
  // Cleared for the same reason as in the rewarded handler: the scheduled LoadInterstitialAd would
  // otherwise return without loading.
  _isLoadingInterstitial = false;
  ScheduleInterstitialReload("Load failed");
}

void MediationAdsManager::InterstitialOnAdDisplayedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received InterstitialOnAdDisplayedEvent With AdInfo: " + Text(adInfo));
}

void MediationAdsManager::InterstitialOnAdDisplayFailedEvent(const services::AdInfo* adInfo,
                                                             const services::AdError* error) {
  Log("[AdwynSample] Received InterstitialOnAdDisplayFailedEvent With AdInfo: " + Text(adInfo) +
      " and Error: " + Text(error));
  // Unlike the rewarded twin, the loading flag is clear before the event goes out.
  _isLoadingInterstitial = false;
  SendToFsm(SHOW_FAILED);
  ScheduleInterstitialReload("Display failed");
}

void MediationAdsManager::InterstitialOnAdClickedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received InterstitialOnAdClickedEvent With AdInfo: " + Text(adInfo));
}

void MediationAdsManager::InterstitialOnAdClosedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received InterstitialOnAdClosedEvent With AdInfo: " + Text(adInfo));
  // An interstitial has no reward, so its close is what counts as finished. The event goes out
  // before the next load is requested.
  SendToFsm(SHOW_FINISHED);
  LoadInterstitialAd();
}

void MediationAdsManager::InterstitialOnAdInfoChangedEvent(const services::AdInfo* adInfo) {
  Log("[AdwynSample] Received InterstitialOnAdInfoChangedEvent With AdInfo: " + Text(adInfo));
}

void MediationAdsManager::ImpressionDataReadyEvent(const services::ImpressionData* impressionData) {
  Log("[AdwynSample] Received ImpressionDataReadyEvent ToString(): " + Text(impressionData));
  // Text covers a null payload in the line above, but reading allData needs its own check.
  if (impressionData) Log("[AdwynSample] Received ImpressionDataReadyEvent allData: " + impressionData->allData);
}

// ---------------------------------------------------------------- scene data

namespace {
// An ad object as inspection shows it: the ad unit it was created for, none before creation.
std::optional<std::string> AdUnitOf(const services::IAdObject* ad) {
  if (!ad) return std::nullopt;
  return ad->AdUnitId();
}
}  // namespace

// Publishes the settings as editable fields and the running state as read-only values. The retry
// and loading flags mirror pending timers and loads, so changing one alone would block reloads or
// let a second load start.
void MediationAdsManager::Bind(engine::TypeBuilder<MediationAdsManager>& b) {
  b.Summary("Runs the consent step and starts ad mediation at start; keeps an interstitial and a rewarded ad "
            "loaded and tells the machine named FsmName on its object L/ShowFailed or L/ShowFinished.")
      .Field("FsmName", &MediationAdsManager::FsmName)
      .Field("InitStarted", &MediationAdsManager::InitStarted, {.hidden = true})
      .Field("retryBaseDelaySeconds", &MediationAdsManager::retryBaseDelaySeconds, {.group = "Retry Settings"})
      .Field("retryMaxDelaySeconds", &MediationAdsManager::retryMaxDelaySeconds)
      // Read-only inspection values: the machine found, the ad objects and the retry state.
      .ReadOnly("fsm", [](const MediationAdsManager& m) -> std::optional<std::string> {
        // Without a machine there is no object to take a path from, so the value is reported as
        // absent.
        if (!m.fsm.Present()) return std::nullopt;
        return engine::ObjectPath(m.fsm->gameObject()) + "/" + m.fsm->name;
      })
      .ReadOnly("interstitialAd", [](const MediationAdsManager& m) { return AdUnitOf(m.interstitialAd.get()); })
      .ReadOnly("rewardedVideoAd", [](const MediationAdsManager& m) { return AdUnitOf(m.rewardedVideoAd.get()); })
      .ReadOnly("isAdsEnabled", &MediationAdsManager::isAdsEnabled)
      .ReadOnly("_retryInterstitialAttempt", &MediationAdsManager::_retryInterstitialAttempt)
      .ReadOnly("_retryRewardedAttempt", &MediationAdsManager::_retryRewardedAttempt)
      .ReadOnly("_retryInterstitialScheduled", &MediationAdsManager::_retryInterstitialScheduled)
      .ReadOnly("_retryRewardedScheduled", &MediationAdsManager::_retryRewardedScheduled)
      .ReadOnly("_isLoadingInterstitial", &MediationAdsManager::_isLoadingInterstitial)
      .ReadOnly("_isLoadingRewarded", &MediationAdsManager::_isLoadingRewarded)
      .Op("InitializedAldraConsent", &MediationAdsManager::InitializedAldraConsent)
      .Op("StartInit", &MediationAdsManager::StartInit)
      .Op("LoadInterstitialAd", &MediationAdsManager::LoadInterstitialAd)
      .Op("ShowInterstitialAd", &MediationAdsManager::ShowInterstitialAd)
      .Op("LoadRewardedVideoAd", &MediationAdsManager::LoadRewardedVideoAd)
      .Op("ShowRewardedVideoAd", &MediationAdsManager::ShowRewardedVideoAd)
      .Op("DoInterstitialReload", &MediationAdsManager::DoInterstitialReload, false)
      .Op("DoRewardedReload", &MediationAdsManager::DoRewardedReload, false);
}
