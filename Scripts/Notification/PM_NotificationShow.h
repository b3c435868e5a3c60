// Schedules one local notification on "default_channel": a title and a text, fired after a
// delay from now, repeated at an interval when one above 0 is given.
#pragma once

#include "engine/Binding.h"
#include "fsm/Action.h"

class PM_NotificationShow : public fsm::Action {
 public:
  fsm::FsmString title;
  fsm::FsmString text;
  fsm::FsmFloat delaySeconds;
  fsm::FsmFloat repeatSeconds;
  fsm::FsmEvent successEvent;
  fsm::FsmEvent failureEvent;

  void Reset() override;
  void OnEnter() override;

  static void Bind(engine::TypeBuilder<PM_NotificationShow>& b);
};
