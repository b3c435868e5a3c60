// State-machine action: runs the analytics and remote-configuration service's dependency
// check and reports the outcome as one of two events.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Task.h"
#include "fsm/Variable.h"

class PM_Nimbo_Initialize : public fsm::Action {
 public:
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failEvent;

  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_Nimbo_Initialize>& b);

 private:
  fsm::Task InitializeNimbo();
};
