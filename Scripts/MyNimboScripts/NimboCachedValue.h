// The remote true/false and text actions: one design with two value types. A value is read into
// a variable through the remote-value cache entry pair in the key-value store, answered from the
// pair while it is younger than the cache lifetime, else fetched, activated and written back.
// `Derived` gives what differs by value type: how the value is read from the service, read from
// and written to its value entry, and logged.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "NimboSupport.h"
#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/Action.h"
#include "fsm/FsmBinding.h"
#include "fsm/Task.h"
#include "fsm/Variable.h"
#include "io/KeyValueStore.h"
#include "services/AnalyticsService.h"

template <class Derived, class Value>
class NimboCachedValue : public fsm::Action {
 public:
  fsm::FsmString keyName;
  fsm::VarField<Value> storeValue;  // bind to a variable
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failEvent;
  fsm::FsmBool forceRefresh;
  fsm::FsmFloat cacheDurationHours;

  NimboCachedValue() : cacheDurationHours(1.0f) {}
  void OnEnter() override { RunAsync(); }

 protected:
  static void BindFields(engine::TypeBuilder<Derived>& b, std::string summary) {
    // The field types are named: a member of this base converts to a member of `Derived`.
    b.Category("Nimbo")
        .Summary(std::move(summary))
        .template Field<fsm::FsmString>("keyName", &Derived::keyName)
        .template Field<fsm::VarField<Value>>("storeValue", &Derived::storeValue, {.variableOnly = true})
        .template Field<fsm::FsmEvent>("successEvent", &Derived::successEvent)
        .template Field<fsm::FsmEvent>("failEvent", &Derived::failEvent)
        .template Field<fsm::FsmBool>("forceRefresh", &Derived::forceRefresh)
        .template Field<fsm::FsmFloat>("cacheDurationHours", &Derived::cacheDurationHours);
  }

 private:
  static constexpr const char* VALUE_PREFIX = "NimboCache_Value_";
  static constexpr const char* TIME_PREFIX = "NimboCache_Time_";
  fsm::Task RunAsync();
};

template <class Derived, class Value>
fsm::Task NimboCachedValue<Derived, Value>::RunAsync() {
  std::exception_ptr failure;
  try {
    const std::string valueKey = VALUE_PREFIX + keyName.Value();
    const std::string timeKey = TIME_PREFIX + keyName.Value();
    engine::World& world = this->GetWorld();
    engine::KeyValueStore& store = world.Get<engine::KeyValueStore>();

    std::optional<double> age = NimboSupport::CacheAgeHours(store, valueKey, timeKey, keyName);
    if (age) {
      if (*age < static_cast<double>(cacheDurationHours.Value()) && !forceRefresh.Value()) {
        storeValue.SetValue(Derived::ReadEntry(store, valueKey));
        engine::Debug::Log(Derived::CachedLine(keyName.Value(), storeValue.Value(), *age));
        SendEvent(successEvent);
        Finish();
        co_return;
      }
      engine::Debug::Log("[Nimbo PM] Cache expired for '" + keyName.Value() + "' (" + engine::FormatF1(*age) +
                         "h). Fetching new...");
    }

    services::IAnalyticsService& service = world.Get<services::IAnalyticsService>();
    engine::Future<services::DependencyStatus> readiness = NimboSupport::Readiness(service);
    services::DependencyStatus status = co_await readiness;
    if (status != services::DependencyStatus::Available) {
      NimboSupport::ReportUnresolved(*this, status, failEvent);
      co_return;
    }
    engine::Future<void> fetch = service.Fetch(engine::TimeSpan::Zero());
    co_await fetch;
    engine::Future<bool> activate = service.Activate();
    bool activated = co_await activate;
    (void)activated;

    Value value = Derived::FromService(service.GetValue(keyName.Value()));
    Derived::WriteEntry(store, valueKey, value);
    store.SetString(timeKey, NimboSupport::FetchTimeNow());
    store.Save();
    storeValue.SetValue(value);
    engine::Debug::Log(Derived::StoredLine(keyName.Value(), value));
    SendEvent(successEvent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) NimboSupport::ReportFailure(*this, "[Nimbo PM] Error: ", failure, failEvent);
  Finish();
}
