// The ad-mediation service: initialisation with an application key, and interstitial and
// rewarded ad objects per ad unit. Initialisation and ad-object notifications arrive on the
// main thread; the impression-data notification may arrive on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Notification.h"

namespace services {

struct AdInfo {
  std::string adUnitId;
  std::string adFormat;  // "rewarded" or "interstitial"
  std::string adNetwork;
  double revenue = 0.0;
  std::string ToString() const;
};

struct AdError {
  int code = 0;
  std::string message;
  std::string ToString() const;
};

struct AdReward {
  std::string name;
  int amount = 0;
  std::string ToString() const;
};

struct InitConfiguration {
  std::string appKey;
  std::string ToString() const;
};

struct InitError {
  int code = 0;
  std::string message;
  std::string ToString() const;
};

struct ImpressionData {
  std::string adUnitId;
  std::string adFormat;
  std::string adNetwork;
  double revenue = 0.0;
  std::string allData;  // the whole impression record as the service delivered it
  std::string ToString() const;
};

// Settings of an ad object at creation; the layer passes none.
struct AdObjectConfiguration {
  bool muted = false;
};

// What both ad formats share. Notification arguments are pointers: an absent object is null.
class IAdObject {
 public:
  virtual ~IAdObject() = default;
  virtual const std::string& AdUnitId() const = 0;
  virtual void LoadAd() = 0;
  virtual bool IsAdReady() = 0;
  virtual void ShowAd(const std::optional<std::string>& placementName) = 0;

  Notification<const AdInfo*> OnAdLoaded;
  Notification<const AdError*> OnAdLoadFailed;
  Notification<const AdInfo*> OnAdDisplayed;
  Notification<const AdInfo*, const AdError*> OnAdDisplayFailed;
  Notification<const AdInfo*> OnAdClicked;
  Notification<const AdInfo*> OnAdClosed;
  Notification<const AdInfo*> OnAdInfoChanged;
};

class IInterstitialAd : public IAdObject {};

// A rewarded ad also reports the reward it grants.
class IRewardedAd : public IAdObject {
 public:
  Notification<const AdInfo*, const AdReward*> OnAdRewarded;
};

class IAdMediationService {
 public:
  virtual ~IAdMediationService() = default;
  // Checks the service's own set-up and reports on it by itself.
  virtual void ValidateIntegration() = 0;
  virtual std::string EngineVersion() = 0;
  virtual void SetConsent(bool consent) = 0;
  virtual void SetMetaData(const std::string& key, const std::string& value) = 0;
  // Starts initialisation; it ends with OnInitCompleted or OnInitFailed on the main thread.
  virtual void Initialize(const std::string& appKey, const std::optional<std::string>& userId) = 0;

  virtual std::shared_ptr<IRewardedAd> CreateRewardedAd(const std::string& adUnitId,
                                                        const std::optional<AdObjectConfiguration>& config) = 0;
  virtual std::shared_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& adUnitId,
                                                                const std::optional<AdObjectConfiguration>& config) = 0;

  Notification<const InitConfiguration*> OnInitCompleted;
  Notification<const InitError*> OnInitFailed;
  Notification<const ImpressionData*> OnImpressionDataReady;
};

}  // namespace services
