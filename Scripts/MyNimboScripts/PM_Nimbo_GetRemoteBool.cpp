#include "PM_Nimbo_GetRemoteBool.h"

#include "NimboSupport.h"
#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/FsmBinding.h"
#include "io/KeyValueStore.h"
#include "services/AnalyticsService.h"

PM_Nimbo_GetRemoteBool::PM_Nimbo_GetRemoteBool() : cacheDurationHours(1.0f) {}

void PM_Nimbo_GetRemoteBool::OnEnter() { RunAsync(); }

fsm::Task PM_Nimbo_GetRemoteBool::RunAsync() {
  std::exception_ptr failure;
  try {
    const std::string valueKey = VALUE_PREFIX + keyName.Value();
    const std::string timeKey = TIME_PREFIX + keyName.Value();
    engine::KeyValueStore& store = GetWorld().Get<engine::KeyValueStore>();

    std::optional<double> age = NimboSupport::CacheAgeHours(store, valueKey, timeKey, keyName);
    if (age) {
      if (*age < static_cast<double>(cacheDurationHours.Value()) && !forceRefresh.Value()) {
        storeValue.SetValue(store.GetInt(valueKey) == 1);
        engine::Debug::Log("[Nimbo PM] Loaded cached '" + keyName.Value() + "' = " + engine::BoolText(storeValue.Value()) +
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

    bool value = service.GetValue(keyName.Value()).AsBool();
    store.SetInt(valueKey, value ? 1 : 0);
    store.SetString(timeKey, NimboSupport::FetchTimeNow());
    store.Save();
    storeValue.SetValue(value);
    engine::Debug::Log("[Nimbo PM] Key '" + keyName.Value() + "' = " + engine::BoolText(value) + " (saved to cache)");
    SendEvent(successEvent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) NimboSupport::ReportFailure(*this, "[Nimbo PM] Error: ", failure, failEvent);
  Finish();
}

void PM_Nimbo_GetRemoteBool::Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteBool>& b) {
  b.Category("Nimbo")
      .Summary("Reads a remote true/false value into a variable, through a cache kept in the key-value store.")
      .Field("keyName", &PM_Nimbo_GetRemoteBool::keyName)
      .Field("storeValue", &PM_Nimbo_GetRemoteBool::storeValue, {.variableOnly = true})
      .Field("successEvent", &PM_Nimbo_GetRemoteBool::successEvent)
      .Field("failEvent", &PM_Nimbo_GetRemoteBool::failEvent)
      .Field("forceRefresh", &PM_Nimbo_GetRemoteBool::forceRefresh)
      .Field("cacheDurationHours", &PM_Nimbo_GetRemoteBool::cacheDurationHours);
}
