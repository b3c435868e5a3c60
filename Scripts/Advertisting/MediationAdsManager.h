// The advertising component: gathers consent, initialises the ad-mediation service once, keeps
// one interstitial and one rewarded ad loaded with back-off reloads, shows them on request and
// tells the state machine named FsmName "L/ShowFailed" or "L/ShowFinished".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "services/AdMediationService.h"

namespace fsm {
class Fsm;
}

class MediationAdsManager : public engine::Component {
 private:
  // Looked up by Start on this component's game object; while it is absent, SendToFsm drops its
  // events.
  engine::Ref<fsm::Fsm> fsm;

 public:
  // Read in Start only, so a later change does not switch to another state machine.
  std::string FsmName;

 private:
  // Both ads are empty until EnableAds creates them; the load, show and schedule methods test for
  // that before use.
  std::shared_ptr<services::IInterstitialAd> interstitialAd;
  std::shared_ptr<services::IRewardedAd> rewardedVideoAd;

 public:
  // Tested and set by the consent callback on the consent service's thread, in one atomic step.
  std::atomic<bool> InitStarted{false};

 private:
  // Turned on when initialisation succeeds; nothing in this class turns it off again.
  bool isAdsEnabled = false;
  // Wait before the first retry, in seconds; each further attempt doubles it.
  float retryBaseDelaySeconds = 2.0f;
  // Upper limit for the doubled wait, in seconds.
  float retryMaxDelaySeconds = 60.0f;
  // Retries scheduled since the last successful load, used as the power of two in the delay.
  // OnDisable leaves both counters as they are.
  int32_t _retryInterstitialAttempt = 0;
  int32_t _retryRewardedAttempt = 0;
  // True while a reload timer is waiting, which keeps a second one from being started.
  bool _retryInterstitialScheduled = false;
  bool _retryRewardedScheduled = false;
  // True from just before LoadAd until a loaded, load-failed or display-failed notification; it
  // keeps loads from overlapping.
  bool _isLoadingInterstitial = false;
  bool _isLoadingRewarded = false;

 public:
  MediationAdsManager() = default;

  void Start() override;
  void OnDisable() override;

  void InitializedAldraConsent();
  void StartInit();
  void LoadInterstitialAd();
  void ShowInterstitialAd();
  void LoadRewardedVideoAd();
  void ShowRewardedVideoAd();

  static void Bind(engine::TypeBuilder<MediationAdsManager>& b);

 private:
  friend struct MediationAdsManagerTestAccess;

  services::IAdMediationService& Mediation() const;
  void SendToFsm(const char* event);

  void OnConsentGathered(const std::optional<std::string>& error);
  void SdkInitializationCompletedEvent(const services::InitConfiguration* config);
  void SdkInitializationFailedEvent(const services::InitError* error);
  // Each call replaces both ad objects and adds another impression subscription, so it belongs to
  // a completed initialisation.
  void EnableAds();

  void ScheduleInterstitialReload(const std::string& reason);
  void ScheduleRewardedReload(const std::string& reason);
  void DoInterstitialReload();
  void DoRewardedReload();
  // Accepts any attempt number: negative ones count as 0 and those above 30 as 30.
  float CalculateBackoffDelaySeconds(int32_t attemptIndex) const;

  void RewardedVideoOnLoadedEvent(const services::AdInfo* adInfo);
  void RewardedVideoOnAdLoadFailedEvent(const services::AdError* error);
  void RewardedVideoOnAdDisplayedEvent(const services::AdInfo* adInfo);
  void RewardedVideoOnAdDisplayedFailedEvent(const services::AdInfo* adInfo, const services::AdError* error);
  void RewardedVideoOnAdRewardedEvent(const services::AdInfo* adInfo, const services::AdReward* reward);
  void RewardedVideoOnAdClickedEvent(const services::AdInfo* adInfo);
  void RewardedVideoOnAdClosedEvent(const services::AdInfo* adInfo);
  void RewardedVideoOnAdInfoChangedEvent(const services::AdInfo* adInfo);

  void InterstitialOnAdLoadedEvent(const services::AdInfo* adInfo);
  void InterstitialOnAdLoadFailedEvent(const services::AdError* error);
  void InterstitialOnAdDisplayedEvent(const services::AdInfo* adInfo);
  void InterstitialOnAdDisplayFailedEvent(const services::AdInfo* adInfo, const services::AdError* error);
  void InterstitialOnAdClickedEvent(const services::AdInfo* adInfo);
  void InterstitialOnAdClosedEvent(const services::AdInfo* adInfo);
  void InterstitialOnAdInfoChangedEvent(const services::AdInfo* adInfo);

  // May run on any thread: touches no field.
  void ImpressionDataReadyEvent(const services::ImpressionData* impressionData);
};
