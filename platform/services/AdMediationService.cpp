/*
 * Renders the ad service's records as single-line text through fmt, inserting strings as they are,
 * without quoting or escaping.
 */
#include "AdMediationService.h"

#include <fmt/format.h>

namespace services {

std::string AdInfo::ToString() const {
  return fmt::format("adUnitId: {}, adFormat: {}, adNetwork: {}, revenue: {}", adUnitId, adFormat, adNetwork, revenue);
}

std::string AdError::ToString() const { return fmt::format("code: {}, message: {}", code, message); }

std::string AdReward::ToString() const { return fmt::format("name: {}, amount: {}", name, amount); }

std::string InitConfiguration::ToString() const { return fmt::format("appKey: {}", appKey); }

std::string InitError::ToString() const { return fmt::format("code: {}, message: {}", code, message); }

// Carries the same four fields as AdInfo, so the type name in front tells the two apart. The full
// record in allData is left out.
std::string ImpressionData::ToString() const {
  return fmt::format("ImpressionData(adUnitId: {}, adFormat: {}, adNetwork: {}, revenue: {})", adUnitId, adFormat,
                     adNetwork, revenue);
}

}  // namespace services
