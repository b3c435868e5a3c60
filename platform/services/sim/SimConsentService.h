// The simulated consent service. What the user's stored consent is, whether ads may be
// requested before and after the form, the user's answer, errors, and when and on which thread
// completions arrive are scripted from scene data ("services": {"consent": {...}}) or by tests.
//
// Scene settings, all optional:
//   "status": "undetermined" | "notRequired" | "required" (default) | "obtained"   stored status
//   "canRequestAds": bool             before the form (default: notRequired or obtained)
//   "answer": "accept" (default) | "decline" | "close"      the user's answer when the form shows
//   "statusAfterForm": status          (default: from the answer)
//   "canRequestAdsAfterForm": bool    (default: from the answer)
//   "updateError", "formError": message | null
//   "neverCompletes": false | "update" | "form"
//   "delivery": "worker" (default) | "inline"
//   "afterFrames": N (default 1) | "afterSeconds": s of game time      delay of worker completions
// A timeline "service" entry changes the keys it gives from then on (see Change).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/ConsentService.h"
#include "SimScheduler.h"

namespace engine {
class World;
}

namespace services {

struct ConsentScript {
  enum class Answer { Accept, Decline, Close };  // Close: the form closed without an answer
  enum class Hang { None, Update, Form };  // which request never completes
  enum class Delivery { Worker, Inline };

  ConsentStatus status = ConsentStatus::Required;   // what the update finds stored
  std::optional<bool> canRequestAds;                // before the form; default from the status
  Answer answer = Answer::Accept;                   // the user's answer when the form is shown
  std::optional<ConsentStatus> statusAfterForm;     // default from the answer
  std::optional<bool> canRequestAdsAfterForm;       // default from the answer
  std::optional<std::string> updateError;
  std::optional<std::string> formError;
  Hang neverCompletes = Hang::None;
  Delivery delivery = Delivery::Worker;             // the real service completes on its own thread
  SimDelay delay{1, 0.0};                           // of each completion (worker delivery)
};

class SimConsentService : public IConsentService {
 public:
  explicit SimConsentService(engine::World& world);

  // Installs a new simulated service into `world`, under the interface and under this type.
  static SimConsentService& Install(engine::World& world);

  // Replaces the script and the service's state with what the script says.
  void SetScript(ConsentScript script);
  ConsentScript Script() const;
  // Reads scene settings; throws engine::SettingError naming the bad setting.
  void Configure(const nlohmann::json& settings);
  // The keys given replace those of the script, from the next request on; the stored status and
  // flag change only when "status" or "canRequestAds" is given. Throws like Configure.
  void Change(const nlohmann::json& settings);
  // Scene settings applied over `base`; throws engine::SettingError naming the bad setting.
  static ConsentScript ReadScript(const nlohmann::json& settings, ConsentScript base);

  void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion onDone) override;
  ConsentStatus GetConsentStatus() override;
  bool CanRequestAds() override;
  void LoadAndShowConsentFormIfRequired(ConsentCompletion onDone) override;
  void Reset() override;

  size_t PendingCompletions() const { return scheduler_.PendingCount(); }
  SimScheduler& Scheduler() { return scheduler_; }

 private:
  // Delivers the completion of `request` (recorded as its callback) as the script says.
  void Complete(const char* request, ConsentCompletion onDone, std::optional<ConsentError> error);

  engine::World& world_;
  SimScheduler scheduler_;
  mutable std::mutex mutex_;
  ConsentScript script_;
  ConsentStatus status_;
  bool canRequestAds_;
};

}  // namespace services
