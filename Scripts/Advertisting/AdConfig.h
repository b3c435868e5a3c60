// The ad-mediation service's application key and ad unit identifiers: the accounts' values,
// supplied with the build.
#pragma once

#include <string>

class AdConfig {
 public:
  AdConfig() = delete;

  static std::string AppKey() { return GetAppKey(); }
  static std::string BannerAdUnitId() { return GetBannerAdUnitId(); }
  static std::string InterstitalAdUnitId() { return GetInterstitialAdUnitId(); }
  static std::string RewardedVideoAdUnitId() { return GetRewardedVideoAdUnitId(); }

 private:
  static std::string GetAppKey();
  static std::string GetBannerAdUnitId();
  static std::string GetInterstitialAdUnitId();
  static std::string GetRewardedVideoAdUnitId();
};
