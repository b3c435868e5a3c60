// The consent service: gathers the user's privacy consent for advertising. Its completions may
// arrive on a thread of its own, not the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace services {

enum class ConsentStatus { Undetermined = 0, NotRequired = 1, Required = 2, Obtained = 3 };

// The service's own name of a status, as log lines print it.
const char* ConsentStatusName(ConsentStatus status);

struct ConsentDebugSettings {
  int debugGeography = 0;  // 0: no debug region
  std::vector<std::string> testDeviceHashedIds;
};

struct ConsentRequestParameters {
  bool tagForUnderAgeOfConsent = false;
  ConsentDebugSettings debugSettings;
};

struct ConsentError {
  std::string message;
};

// Called once per request: with an error, or with none.
using ConsentCompletion = std::function<void(const std::optional<ConsentError>& error)>;

class IConsentService {
 public:
  virtual ~IConsentService() = default;
  // Refreshes the consent information; `onDone` is called once, on the service's thread.
  virtual void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCompletion onDone) = 0;
  virtual ConsentStatus GetConsentStatus() = 0;
  virtual bool CanRequestAds() = 0;
  // Shows the consent form only when the service requires it; `onDone` is called once either way.
  virtual void LoadAndShowConsentFormIfRequired(ConsentCompletion onDone) = 0;
  // Clears the stored consent information.
  virtual void Reset() = 0;
};

}  // namespace services
