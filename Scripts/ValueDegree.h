// State-machine action: raises an integer to an integer power on entry and writes the result,
// rounded to a 32-bit integer, into a variable.
#pragma once

#include "engine/Registry.h"
#include "fsm/Action.h"
#include "fsm/Variable.h"

class ValueDegree : public fsm::Action {
 public:
  fsm::FsmInt value;   // the base
  fsm::FsmInt degree;  // the exponent
  fsm::FsmInt result;  // bound to the variable that receives the power

  // Finishes unless the power does not fit a 32-bit integer; then it logs the failure, leaves
  // `result` as it was and stays unfinished, without disturbing the state's other actions.
  void OnEnter() override;
  // Throws std::overflow_error when the power does not fit a 32-bit integer (or is not a number).
  void GetDegree();

  static void Bind(engine::TypeBuilder<ValueDegree>& b);
};
