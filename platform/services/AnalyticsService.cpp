/*
 * Converts dependency statuses to and from their names and reads remote values as typed data. Both
 * typed reads go through AsString, so a key without a value is parsed as empty text and ends in
 * RemoteValueError.
 */
#include "AnalyticsService.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/Format.h"

namespace services {

namespace {
// Indexed by the enum's numeric value, so the order must match DependencyStatus.
constexpr std::array<const char*, 8> STATUS_NAMES = {"Available",  "Disabled",       "Invalid",  "Missing",
                                                     "Permission", "UpdateRequired", "Updating", "Other"};

std::string Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

std::string DependencyStatusName(DependencyStatus status) {
  auto n = static_cast<int32_t>(status);
  // A value outside the table, such as 9, comes back as "9".
  if (n >= 0 && n < static_cast<int32_t>(STATUS_NAMES.size())) return STATUS_NAMES[static_cast<size_t>(n)];
  return engine::FormatInt(n);
}

std::optional<DependencyStatus> DependencyStatusFromName(const std::string& name) {
  for (size_t i = 0; i < STATUS_NAMES.size(); ++i)
    if (name == STATUS_NAMES[i]) return static_cast<DependencyStatus>(i);
  return std::nullopt;
}

bool RemoteValue::AsBool() const {
  // Case is folded but spaces are kept: "YES" reads as true, while " yes" throws.
  std::string t = Lower(AsString());
  if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
  if (t == "false" || t == "0" || t == "no" || t == "off") return false;
  throw RemoteValueError("remote value '" + AsString() + "' of key '" + key_ + "' cannot be read as true/false");
}

int64_t RemoteValue::AsInt64() const {
  try {
    return engine::ParseInt64(AsString());
  } catch (const engine::NumberFormatError& e) {
    // Rethrown so callers handle one error type, with the key named.
    throw RemoteValueError("remote value of key '" + key_ + "' cannot be read as a 64-bit integer: " + e.what());
  }
}

const std::string& RemoteValue::AsString() const {
  // Static because the method returns a reference, which must outlive the call.
  static const std::string EMPTY;
  return text_ ? *text_ : EMPTY;
}

}  // namespace services
