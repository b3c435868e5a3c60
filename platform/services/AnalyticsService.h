// The analytics and remote-configuration service: default instance, dependency check, analytics
// events, and the remote configuration (fetch with a cache expiration, activate, read values).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Future.h"
#include "io/DateTime.h"

namespace services {

// Result of the dependency check: Available is the only success.
enum class DependencyStatus : int32_t {
  Available = 0,
  Disabled = 1,
  Invalid = 2,
  Missing = 3,
  Permission = 4,
  UpdateRequired = 5,
  Updating = 6,
  Other = 7,
};
// The service's name for a status; the decimal number for a value without one.
std::string DependencyStatusName(DependencyStatus status);
// The status of a name, or none.
std::optional<DependencyStatus> DependencyStatusFromName(const std::string& name);

// A read of a remote value that cannot be made.
class RemoteValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The active value of one remote key. A key without a remote value reads as the empty text.
class RemoteValue {
 public:
  RemoteValue(std::string key, std::optional<std::string> text) : key_(std::move(key)), text_(std::move(text)) {}
  bool HasRemoteValue() const { return text_.has_value(); }
  // "true"/"false", "1"/"0", "yes"/"no", "on"/"off" in any letter case; else RemoteValueError.
  bool AsBool() const;
  // Decimal text of a signed 64-bit integer (white space around and a sign allowed); else RemoteValueError.
  int64_t AsInt64() const;
  const std::string& AsString() const;

 private:
  std::string key_;
  std::optional<std::string> text_;
};

struct AnalyticsParameter {
  std::string name;
  std::string value;
  bool operator==(const AnalyticsParameter&) const = default;
};

class IAnalyticsService {
 public:
  virtual ~IAnalyticsService() = default;
  // True when the service gives its default instance (creating it on this request where it does so).
  virtual bool DefaultInstance() = 0;
  // Checks, and fixes where it can, what the service needs on the device.
  virtual engine::Future<DependencyStatus> CheckAndFixDependencies() = 0;
  virtual void LogEvent(const std::string& name) = 0;
  virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;
  // Fetches the remote configuration unless the last successful fetch is younger than
  // `cacheExpiration`; a failed fetch raises its error when awaited.
  virtual engine::Future<void> Fetch(engine::TimeSpan cacheExpiration) = 0;
  // Makes the fetched values the active ones; true when they were new.
  virtual engine::Future<bool> Activate() = 0;
  virtual RemoteValue GetValue(const std::string& key) = 0;
};

}  // namespace services
