// The consent step in front of advertising: updates the consent information, shows the consent
// form only while ads may not be requested, and reports the end of the step once, with the
// error message or none. Its completions run on whichever thread the consent service reports on,
// so it touches only the consent service and the log.
#pragma once

#include <functional>
#include <optional>
#include <string>

class AdsConsentController {
 public:
  AdsConsentController() = delete;

  using Completion = std::function<void(const std::optional<std::string>& error)>;

  // Asks the consent service every time, and logs the answer.
  static bool CanRequestAds();
  // Starts a consent run and returns before it ends; an empty `onComplete` is never called.
  static void ConsentData(Completion onComplete);
  static void ResetConsent();
};
