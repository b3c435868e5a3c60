/*
 * Holds the steps that the remote-value actions have in common. An action first awaits Readiness;
 * any status but available goes to ReportUnresolved, which also finishes the action. An error
 * caught later goes to ReportFailure, which on a normal return leaves finishing to the caller.
 * CacheAgeHours and FetchTimeNow read and write the same time format, so they must change
 * together.
 */
#include "NimboSupport.h"

#include "engine/ErrorText.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "io/DateTime.h"

void NimboSupport::ReportFailure(fsm::Action& action, const std::string& prefix, std::exception_ptr failure,
                                 const fsm::FsmEvent& failEvent) {
  try {
    engine::Debug::LogError(prefix + engine::ErrorText(failure));
    action.SendEvent(failEvent);
  } catch (...) {
    // The caller's own Finish is not reached when this throws, so the action is finished here
    // first.
    action.Finish();
    throw;
  }
}

engine::Future<services::DependencyStatus> NimboSupport::Readiness(services::IAnalyticsService& service) {
  using Status = services::DependencyStatus;
  if (service.DefaultInstance()) return engine::Future<Status>::Ready(Status::Available);
  return service.CheckAndFixDependencies();
}

void NimboSupport::ReportUnresolved(fsm::Action& action, services::DependencyStatus status,
                                    const fsm::FsmEvent& failEvent) {
  engine::Debug::LogError("[Nimbo PM] Dependencies unresolved: " + services::DependencyStatusName(status));
  action.SendEvent(failEvent);
  action.Finish();
}

std::optional<double> NimboSupport::CacheAgeHours(const engine::KeyValueStore& store, const std::string& valueKey,
                                                  const std::string& timeKey, const fsm::FsmString& keyName) {
  // Both entries are needed: a value without its time has no age.
  if (!store.HasKey(valueKey) || !store.HasKey(timeKey)) return std::nullopt;
  // Only the entry's own text is forgiven: a failure of the clock below is the body's error.
  std::optional<engine::DateTime> fetched;
  std::string unreadable;
  try {
    fetched = engine::DateTime::FromBinary(engine::ParseInt64(store.GetString(timeKey)));
  } catch (const engine::NumberFormatError& e) {
    unreadable = e.what();
  } catch (const engine::DateTimeError& e) {
    unreadable = e.what();
  }
  if (!fetched) {
    engine::Debug::LogWarning("[Nimbo PM] Unreadable cache entry for '" + keyName.Value() + "': " + unreadable);
    return std::nullopt;
  }
  // Both times are UTC, so a change of time zone does not alter the age. A difference of
  // 18,000,000,000 ticks gives 0.5 hours.
  int64_t ticks = engine::DateTime::UtcNow().Ticks() - fetched->Ticks();
  return static_cast<double>(ticks) * HOURS_PER_TICK;
}

std::string NimboSupport::FetchTimeNow() { return engine::FormatInt(engine::DateTime::UtcNow().ToBinary()); }
