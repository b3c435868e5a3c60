/*
 * Forwards four ad identifiers from the build_settings values, each returned as a std::string of
 * its own by a private getter.
 */
#include "AdConfig.h"

#include "BuildSettings.h"

std::string AdConfig::GetAppKey() { return build_settings::AD_APP_KEY; }
std::string AdConfig::GetBannerAdUnitId() { return build_settings::AD_BANNER_UNIT_ID; }
std::string AdConfig::GetInterstitialAdUnitId() { return build_settings::AD_INTERSTITIAL_UNIT_ID; }
std::string AdConfig::GetRewardedVideoAdUnitId() { return build_settings::AD_REWARDED_UNIT_ID; }
