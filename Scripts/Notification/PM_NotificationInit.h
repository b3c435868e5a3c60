// Registers the game's only notification channel, "default_channel".
#pragma once

#include "engine/Binding.h"
#include "fsm/Action.h"

class PM_NotificationInit : public fsm::Action {
 public:
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failureEvent;

  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_NotificationInit>& b);
};
