// State-machine action: reads a remote true/false value into a variable, answering from the
// remote-value cache entry in the key-value store while it is younger than the cache lifetime.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Task.h"
#include "fsm/Variable.h"

class PM_Nimbo_GetRemoteBool : public fsm::Action {
 public:
  fsm::FsmString keyName;
  fsm::FsmBool storeValue;  // bind to a variable
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failEvent;
  fsm::FsmBool forceRefresh;
  fsm::FsmFloat cacheDurationHours;

  PM_Nimbo_GetRemoteBool();
  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteBool>& b);

 private:
  static constexpr const char* VALUE_PREFIX = "NimboCache_Value_";
  static constexpr const char* TIME_PREFIX = "NimboCache_Time_";
  fsm::Task RunAsync();
};
