// The simulated ad-mediation service. Initialisation and ad-object notifications are delivered on
// the main thread, the impression data on a worker thread, in the order of the shows. Per ad unit (or per format, for
// every unit of it without a script of its own) scene data ("services": {"ads": {...}}) and tests
// script a sequence of load outcomes and of show outcomes, the last of each repeating.
//
// Scene settings, all optional:
//   "engineVersion": text
//   "init": "success" | "failure" | {"result", "code", "message", "afterFrames" (default 1), "afterSeconds"}
//   "impressions": bool (default true) | "withoutData"     impression notifications after each display
//   "rewarded", "interstitial": UNIT        for every ad unit of that format
//   "units": {"<ad unit id>": UNIT}         in place of its format's script
// UNIT: {"loads": [LOAD...], "shows": [SHOW...], "loadSeconds", "displaySeconds", "watchSeconds"}
// LOAD: "loaded" | "failed" | {"result", "error", "code", "after" (seconds), "infoChanged", "absentObjects"}
// SHOW: "completed" | "rewardAfterClose" | "closedWithoutReward" | "displayFailed"
//       | {"outcome", "error", "code", "click", "after" (to displayed), "watch" (displayed to closed),
//          "keepsAd", "absentObjects"}
// A timeline "service" entry changes the keys it gives from then on (see Change).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/AdMediationService.h"
#include "SimScheduler.h"

namespace engine {
class World;
}

namespace services {

struct AdLoadOutcome {
  bool loaded = true;
  AdError error{509, "No fill"};  // of a failed load
  double afterSeconds = 0.5;       // game time from the load request to its notification
  bool infoChanged = false;        // an information-changed notification follows the loaded one
  bool absentObjects = false;      // its notifications pass no ad information or error
};

enum class AdShowKind {
  Completed,            // displayed, (rewarded: reward,) closed
  RewardAfterClose,     // displayed, closed, then the reward
  ClosedWithoutReward,  // displayed, closed
  DisplayFailed,
};

struct AdShowOutcome {
  AdShowKind kind = AdShowKind::Completed;
  AdError error{510, "Display failed"};  // of a display failure
  bool click = false;                     // a click notification while it is displayed
  double displaySeconds = 0.2;            // from the show request to displayed (or display failed)
  double watchSeconds = 1.0;              // from displayed to closed and reward
  bool keepsAd = false;                   // the ad stays ready after the show
  bool absentObjects = false;             // its notifications pass no ad information, error or reward
};

struct AdUnitScript {
  std::vector<AdLoadOutcome> loads{AdLoadOutcome{}};
  std::vector<AdShowOutcome> shows{AdShowOutcome{}};
};

struct AdMediationScript {
  std::string engineVersion = "headless 1.0";
  bool initSucceeds = true;
  InitError initError{508, "Initialization failed"};
  SimDelay initDelay{1, 0.0};
  bool impressions = true;  // impression data after each display
  bool impressionsWithoutData = false;  // the impression notifications pass no data
  AdUnitScript rewarded;
  AdUnitScript interstitial;
  std::map<std::string, AdUnitScript> units;  // by ad unit identifier, in place of the format's script
};

class SimAdMediationService : public IAdMediationService {
 public:
  explicit SimAdMediationService(engine::World& world);

  // Installs a new simulated service into `world`, under the interface and under this type.
  static SimAdMediationService& Install(engine::World& world);

  void SetScript(AdMediationScript script);
  AdMediationScript Script() const;
  void Configure(const nlohmann::json& settings);
  // The keys given replace those of the script from the next request on; a new "rewarded",
  // "interstitial" or "units" starts every load and show sequence again from its first entry.
  void Change(const nlohmann::json& settings);
  // Scene settings applied over `base`; throws engine::SettingError naming the bad setting.
  static AdMediationScript ReadScript(const nlohmann::json& settings, AdMediationScript base);

  void ValidateIntegration() override;
  std::string EngineVersion() override;
  void SetConsent(bool consent) override;
  void SetMetaData(const std::string& key, const std::string& value) override;
  void Initialize(const std::string& appKey, const std::optional<std::string>& userId) override;
  std::shared_ptr<IRewardedAd> CreateRewardedAd(const std::string& adUnitId,
                                                const std::optional<AdObjectConfiguration>& config) override;
  std::shared_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& adUnitId,
                                                        const std::optional<AdObjectConfiguration>& config) override;

  // What the layer handed over, for tests.
  std::optional<bool> Consent() const;
  std::vector<std::pair<std::string, std::string>> MetaData() const;
  int InitializeCount() const;
  std::vector<std::shared_ptr<IRewardedAd>> RewardedAds() const;
  std::vector<std::shared_ptr<IInterstitialAd>> InterstitialAds() const;

  // Used by the ad objects.
  engine::World& GetWorld() const { return world_; }
  SimScheduler& Scheduler() { return scheduler_; }
  AdLoadOutcome NextLoad(const std::string& adUnitId, bool rewarded);
  AdShowOutcome NextShow(const std::string& adUnitId, bool rewarded);
  bool Impressions() const;
  bool ImpressionsWithoutData() const;
  int NextImpressionId();

 private:
  const AdUnitScript& UnitScript(const std::string& adUnitId, bool rewarded) const;

  engine::World& world_;
  SimScheduler scheduler_;
  mutable std::mutex mutex_;
  AdMediationScript script_;
  std::optional<bool> consent_;
  std::vector<std::pair<std::string, std::string>> metaData_;
  int initializeCount_ = 0;
  int impressionSeq_ = 0;
  std::map<std::string, size_t> loadIndex_, showIndex_;
  std::vector<std::shared_ptr<IRewardedAd>> rewarded_;
  std::vector<std::shared_ptr<IInterstitialAd>> interstitial_;
};

}  // namespace services
