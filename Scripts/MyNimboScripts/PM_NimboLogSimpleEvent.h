// State-machine action: sends one analytics event with up to two text parameters and finishes.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Variable.h"

class PM_NimboLogSimpleEvent : public fsm::Action {
 public:
  fsm::FsmString eventName;  // required
  fsm::FsmString paramName1;
  fsm::FsmString paramValue1;
  fsm::FsmString paramName2;
  fsm::FsmString paramValue2;

  void Reset() override;
  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_NimboLogSimpleEvent>& b);
};
