// State-machine action: applies an anti-aliasing level to the quality settings on entry.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Variable.h"

class SetAntialiasingLevel : public fsm::Action {
 public:
  fsm::FsmInt antialiasingLevel;

  void Reset() override;
  void OnEnter() override;

  static void Bind(engine::TypeBuilder<SetAntialiasingLevel>& b);

 private:
  // Passed on as it is: which levels the renderer supports is the renderer's business.
  void DoSetantialiasingLevel();
};
