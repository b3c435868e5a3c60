#include "PM_Nimbo_GetRemoteString.h"

#include "NimboSupport.h"
#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/FsmBinding.h"
#include "io/KeyValueStore.h"
#include "services/AnalyticsService.h"

PM_Nimbo_GetRemoteString::PM_Nimbo_GetRemoteString() : cacheDurationHours(1.0f) {}

void PM_Nimbo_GetRemoteString::OnEnter() { RunAsync(); }

fsm::Task PM_Nimbo_GetRemoteString::RunAsync() {
  std::exception_ptr failure;
  try {
    const std::string valueKey = VALUE_PREFIX + keyName.Value();
    const std::string timeKey = TIME_PREFIX + keyName.Value();
    engine::KeyValueStore& store = GetWorld().Get<engine::KeyValueStore>();

    std::optional<double> age = NimboSupport::CacheAgeHours(store, valueKey, timeKey, keyName);
    if (age) {
      if (*age < static_cast<double>(cacheDurationHours.Value()) && !forceRefresh.Value()) {
        storeValue.SetValue(store.GetString(valueKey));
        engine::Debug::Log("[Nimbo PM] Loaded cached string '" + keyName.Value() + "' = " + storeValue.Value() +
                           " (" + engine::FormatF1(*age) + "h old)");
        SendEvent(successEvent);
        Finish();
        co_return;
      }
      engine::Debug::Log("[Nimbo PM] Cache expired for '" + keyName.Value() + "' (" + engine::FormatF1(*age) +
                         "h). Fetching new...");
    }

    services::IAnalyticsService& service = GetWorld().Get<services::IAnalyticsService>();
    if (!service.DefaultInstance()) {
      engine::Future<services::DependencyStatus> check = service.CheckAndFixDependencies();
      services::DependencyStatus status = co_await check;
      if (status != services::DependencyStatus::Available) {
        NimboSupport::ReportUnresolved(*this, status, failEvent);
        co_return;
      }
    }
    engine::Future<void> fetch = service.Fetch(engine::TimeSpan::Zero());
    co_await fetch;
    engine::Future<bool> activate = service.Activate();
    bool activated = co_await activate;
    (void)activated;

    std::string value = service.GetValue(keyName.Value()).AsString();
    store.SetString(valueKey, value);
    store.SetString(timeKey, NimboSupport::FetchTimeNow());
    store.Save();
    storeValue.SetValue(value);
    engine::Debug::Log("[Nimbo PM] Key '" + keyName.Value() + "' = \"" + value + "\" (saved to cache)");
    SendEvent(successEvent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) NimboSupport::ReportFailure(*this, "[Nimbo PM] Error: ", failure, failEvent);
  Finish();
}

void PM_Nimbo_GetRemoteString::Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteString>& b) {
  b.Category("Nimbo")
      .Summary("Reads a remote text value into a variable, through a cache kept in the key-value store.")
      .Field("keyName", &PM_Nimbo_GetRemoteString::keyName)
      .Field("storeValue", &PM_Nimbo_GetRemoteString::storeValue, {.variableOnly = true})
      .Field("successEvent", &PM_Nimbo_GetRemoteString::successEvent)
      .Field("failEvent", &PM_Nimbo_GetRemoteString::failEvent)
      .Field("forceRefresh", &PM_Nimbo_GetRemoteString::forceRefresh)
      .Field("cacheDurationHours", &PM_Nimbo_GetRemoteString::cacheDurationHours);
}
