/*
 * Runs the consent flow as a chain of callbacks: ConsentData requests an update, OnUpdateDone
 * handles its result, and OnFormDone handles the form's result when a form was asked for. An
 * error, or an answer that already allows ads, ends the chain early. Each ending goes through
 * Finish with an error text or nullopt; nullopt means that the step ended without an error, not
 * that ads are allowed, so callers still have to ask CanRequestAds.
 */
#include "AdsConsentController.h"

#include <stdexcept>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "services/ConsentService.h"

namespace {

// Looked up anew on each use from the current world; a call made while no world is current throws
// std::logic_error.
services::IConsentService& ConsentService() {
  engine::World* world = engine::World::Current();
  if (!world) throw std::logic_error("no current world for the consent service");
  return world->Get<services::IConsentService>();
}

void Finish(const AdsConsentController::Completion& onComplete, const std::optional<std::string>& error) {
  if (onComplete) onComplete(error);
}

// A form that closes without an error counts as success whatever the user chose; the resulting
// status is only logged and does not reach the completion.
void OnFormDone(const AdsConsentController::Completion& onComplete, const std::optional<services::ConsentError>& error) {
  if (error) {
    engine::Debug::LogError("[Vorla] Show form error: " + error->message);
    Finish(onComplete, error->message);
    return;
  }
  services::IConsentService& consent = ConsentService();
  engine::Debug::Log(std::string("[Vorla] Form closed. ConsentStatus = ") +
                     services::ConsentStatusName(consent.GetConsentStatus()));
  // Asked directly, so the CanRequestAds line is not written here.
  engine::Debug::Log(std::string("[Vorla] CanRequestAds after form = ") + engine::BoolText(consent.CanRequestAds()));
  Finish(onComplete, std::nullopt);
}

void OnUpdateDone(const AdsConsentController::Completion& onComplete,
                  const std::optional<services::ConsentError>& error) {
  if (error) {
    engine::Debug::LogError("[Vorla] Update error: " + error->message);
    Finish(onComplete, error->message);
    return;
  }
  services::IConsentService& consent = ConsentService();
  engine::Debug::Log(std::string("[Vorla] Update success. ConsentStatus = ") +
                     services::ConsentStatusName(consent.GetConsentStatus()));
  if (AdsConsentController::CanRequestAds()) {
    engine::Debug::Log("[Vorla] Consent already allows ads. Skipping form.");
    Finish(onComplete, std::nullopt);
    return;
  }
  engine::Debug::Log("[Vorla] Loading consent form");
  // The completion is captured by copy, because the form may report after this function and the
  // callback that owns the original have ended.
  consent.LoadAndShowConsentFormIfRequired(
      [onComplete](const std::optional<services::ConsentError>& formError) { OnFormDone(onComplete, formError); });
}

}  // namespace

bool AdsConsentController::CanRequestAds() {
  bool can = ConsentService().CanRequestAds();
  engine::Debug::Log(std::string("[Vorla] CanRequestAds = ") + engine::BoolText(can));
  return can;
}

void AdsConsentController::ConsentData(Completion onComplete) {
  engine::Debug::Log("[Vorla] ConsentData start");
  services::ConsentRequestParameters parameters;
  parameters.tagForUnderAgeOfConsent = false;
  ConsentService().RequestConsentInfoUpdate(
      parameters, [onComplete = std::move(onComplete)](const std::optional<services::ConsentError>& error) {
        OnUpdateDone(onComplete, error);
      });
}

void AdsConsentController::ResetConsent() {
  engine::Debug::Log("[Vorla] ResetConsent called");
  ConsentService().Reset();
}
