// State-machine action: reads a remote integer value into a variable. It keeps no cache of its
// own: the fetch's cache expiration lets the service decide whether its copy is fresh enough.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Task.h"
#include "fsm/Variable.h"

class PM_Nimbo_GetRemoteInt : public fsm::Action {
 public:
  fsm::FsmString keyName;
  fsm::FsmInt storeValue;  // bind to a variable
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failEvent;
  fsm::FsmBool forceRefresh;
  fsm::FsmFloat cacheDurationHours;

  PM_Nimbo_GetRemoteInt();
  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteInt>& b);

 private:
  fsm::Task RunAsync();
};
