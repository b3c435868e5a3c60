// Copies a touch's position, movement, time since it changed and tap count into
// state-machine variables, for any finger or one chosen finger, in pixels or screen fractions.
#pragma once

#include "fsm/Action.h"
#include "fsm/Variable.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class GetTouchInfo2 : public fsm::Action {
 public:
  fsm::FsmInt fingerId;
  fsm::FsmBool normalize{true};
  fsm::FsmVector3 storePosition;
  fsm::FsmFloat storeX;
  fsm::FsmFloat storeY;
  fsm::FsmVector3 storeDeltaPosition;
  fsm::FsmFloat storeDeltaX;
  fsm::FsmFloat storeDeltaY;
  fsm::FsmFloat storeDeltaTime;
  fsm::FsmInt storeTapCount;
  fsm::FsmFloat delay;
  bool everyFrame = true;

  void Reset() override;
  void OnEnter() override;
  void OnUpdate() override;

  static void Bind(engine::TypeBuilder<GetTouchInfo2>& b);

 private:
  void DoGetTouchInfo();

  float screenWidth = 0.0f;   // taken at entry
  float screenHeight = 0.0f;
  float timer = 0.0f;         // frame time summed by the per-frame steps since entry
  bool delayOver = false;     // reads are no longer held back
};
