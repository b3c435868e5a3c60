/*
 * Fetches the remote configuration, activates it and stores one integer from it in a variable.
 * RunAsync awaits readiness, fetch and activation in that order, and reads the value only after
 * the last. Errors thrown on the way are caught, logged and answered with failEvent.
 */
#include "PM_Nimbo_GetRemoteInt.h"

#include <limits>

#include "NimboSupport.h"
#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/FsmBinding.h"
#include "io/DateTime.h"
#include "services/AnalyticsService.h"

// Twelve hours by default, where the cached true/false and text actions start with one.
PM_Nimbo_GetRemoteInt::PM_Nimbo_GetRemoteInt() : cacheDurationHours(12.0f) {}

void PM_Nimbo_GetRemoteInt::OnEnter() { RunAsync(); }

fsm::Task PM_Nimbo_GetRemoteInt::RunAsync() {
  std::exception_ptr failure;
  try {
    services::IAnalyticsService& service = GetWorld().Get<services::IAnalyticsService>();
    engine::Future<services::DependencyStatus> readiness = NimboSupport::Readiness(service);
    services::DependencyStatus status = co_await readiness;
    if (status != services::DependencyStatus::Available) {
      NimboSupport::ReportUnresolved(*this, status, failEvent);
      // ReportUnresolved has already sent failEvent and finished the action, so the Finish at the
      // end is skipped.
      co_return;
    }
    // Converted on every path, so an hours value that is not a number fails even when forced.
    engine::TimeSpan lifetime = engine::TimeSpan::FromHours(static_cast<double>(cacheDurationHours.Value()));
    // A zero lifetime accepts no earlier fetch as fresh enough, which is what forces the refresh.
    engine::Future<void> fetch = service.Fetch(forceRefresh.Value() ? engine::TimeSpan::Zero() : lifetime);
    co_await fetch;
    engine::Future<bool> activate = service.Activate();
    bool activated = co_await activate;
    (void)activated;

    // Read after the waits, so a name changed in the meantime is the one looked up.
    const std::string key = keyName.Value();
    int64_t value = service.GetValue(key).AsInt64();
    // Never wrapped into 32 bits: a value the variable cannot hold is a failure.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      throw std::out_of_range("remote value " + engine::FormatInt(value) + " of key '" + key +
                              "' is out of the 32-bit range [-2147483648, 2147483647]");
    // Reached only by values in range: 2147483647 is stored, while 2147483648 throws above and
    // leaves the variable as it was.
    storeValue.SetValue(static_cast<int32_t>(value));
    engine::Debug::Log("[Nimbo PM] Key '" + keyName.Value() + "' = " + engine::FormatInt(storeValue.Value()));
    SendEvent(successEvent);
  } catch (...) {
    failure = std::current_exception();
  }
  // An error raised while sending successEvent also ends up here, so failEvent can follow it.
  if (failure) NimboSupport::ReportFailure(*this, "[Nimbo PM] Error: ", failure, failEvent);
  Finish();
}

void PM_Nimbo_GetRemoteInt::Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteInt>& b) {
  b.Category("Nimbo")
      .Summary("Reads a remote integer value into a variable; the service's own fetch cache decides whether to go remote.")
      .Field("keyName", &PM_Nimbo_GetRemoteInt::keyName)
      .Field("storeValue", &PM_Nimbo_GetRemoteInt::storeValue, {.variableOnly = true})
      .Field("successEvent", &PM_Nimbo_GetRemoteInt::successEvent)
      .Field("failEvent", &PM_Nimbo_GetRemoteInt::failEvent)
      .Field("forceRefresh", &PM_Nimbo_GetRemoteInt::forceRefresh)
      .Field("cacheDurationHours", &PM_Nimbo_GetRemoteInt::cacheDurationHours);
}
