// What the remote-configuration actions share: waiting for the service to be ready, reporting a
// caught failure or an unresolved dependency check, and the remote-value cache entry's fetch time.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "engine/Future.h"
#include "fsm/Action.h"
#include "fsm/Variable.h"
#include "io/KeyValueStore.h"
#include "services/AnalyticsService.h"

class NimboSupport {
 public:
  // Logs a failure that a body caught, at error level after `prefix`, then sends `failEvent`.
  // A failure raised meanwhile is not handled again: the action is finished and it propagates.
  static void ReportFailure(fsm::Action& action, const std::string& prefix, std::exception_ptr failure,
                            const fsm::FsmEvent& failEvent);

  // What a body awaits before it fetches: the service's dependency check when the service gives
  // no default instance, else an available status, complete at once so that the body goes on.
  static engine::Future<services::DependencyStatus> Readiness(services::IAnalyticsService& service);

  // A dependency check that did not answer available: the error line, `failEvent`, finished.
  static void ReportUnresolved(fsm::Action& action, services::DependencyStatus status, const fsm::FsmEvent& failEvent);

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
