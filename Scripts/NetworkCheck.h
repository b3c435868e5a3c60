// Tells its state machine whether the internet can be reached: one unencrypted GET to the
// probe address, at most 5 seconds of game time, then `internetIsOn` or `internetIsOff`.
#pragma once

#include "engine/Binding.h"
#include "engine/Routine.h"
#include "fsm/Action.h"

class NetworkCheck : public fsm::Action {
 public:
  fsm::FsmEvent internetIsOn;
  fsm::FsmEvent internetIsOff;

  void OnEnter() override;
  // Runs on the machine's owner, so it outlives the state that started it.
  engine::Routine CheckForInternet();

  static void Bind(engine::TypeBuilder<NetworkCheck>& b);
};
