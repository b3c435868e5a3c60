/*
 * Starts an asynchronous dependency check on entering the state and turns its outcome into one
 * event. OnEnter launches the coroutine without keeping its task; the coroutine asks the analytics
 * service, waits, sends successEvent or failEvent, and then finishes the action.
 */
#include "PM_Nimbo_Initialize.h"

#include "NimboSupport.h"
#include "engine/Binding.h"
#include "engine/Log.h"
#include "fsm/FsmBinding.h"
#include "services/AnalyticsService.h"

void PM_Nimbo_Initialize::OnEnter() { InitializeNimbo(); }

fsm::Task PM_Nimbo_Initialize::InitializeNimbo() {
  // Carries a caught exception out of the handler, so reporting happens after the catch block
  // ends; it stays null when nothing was thrown.
  std::exception_ptr failure;
  try {
    services::IAnalyticsService& service = GetWorld().Get<services::IAnalyticsService>();
    engine::Future<services::DependencyStatus> check = service.CheckAndFixDependencies();
    services::DependencyStatus status = co_await check;
    if (status == services::DependencyStatus::Available) {
      engine::Debug::Log("[Nimbo PM] Initialization successful.");
      SendEvent(successEvent);
    } else {
      engine::Debug::LogError("[Nimbo PM] Initialization failed: " + services::DependencyStatusName(status));
      SendEvent(failEvent);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The try also covers SendEvent, so an error raised while an event is being sent is reported
  // here too.
  if (failure) NimboSupport::ReportFailure(*this, "[Nimbo PM] Exception during initialization: ", failure, failEvent);
  Finish();
}

void PM_Nimbo_Initialize::Bind(engine::TypeBuilder<PM_Nimbo_Initialize>& b) {
  b.Category("Nimbo")
      .Summary("Checks the analytics and remote-configuration service's dependencies.")
      .Field("successEvent", &PM_Nimbo_Initialize::successEvent)
      .Field("failEvent", &PM_Nimbo_Initialize::failEvent);
}
