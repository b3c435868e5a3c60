// What the remote-configuration actions share: the message of a caught failure and the
// remote-value cache entry's fetch time.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "engine/KeyValueStore.h"
#include "fsm/Variable.h"

class NimboSupport {
 public:
  // The failure's message as the error lines print it.
  static std::string ErrorMessage(std::exception_ptr failure);

  // Age in hours of the cache entry pair under the two keys (negative for a fetch time in the
  // future); none when either entry is absent. A time entry that cannot be parsed or decoded
  // also counts as absent, with a warning naming `keyName`'s current value, so that the next
  // successful fetch rewrites the pair instead of every run failing on it.
  static std::optional<double> CacheAgeHours(const engine::KeyValueStore& store, const std::string& valueKey,
                                             const std::string& timeKey, const fsm::FsmString& keyName);

  // The time entry for a fetch made now: the current UTC time, packed, as decimal text.
  static std::string FetchTimeNow();

  // 1 / (3600 * 10^7): hours per tick.
  static constexpr double HOURS_PER_TICK = 1.0 / 36'000'000'000.0;
};
