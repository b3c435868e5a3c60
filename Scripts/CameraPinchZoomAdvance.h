// Two-finger pinch zoom of the main camera as a state-machine action: changes the orthographic
// size or the field of view by the change of finger distance, keeps the gesture's state in
// variables and can send one event per gesture.
#pragma once

#include <cstdint>
#include <vector>

#include "fsm/Action.h"
#include "fsm/Variable.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class CameraPinchZoomAdvance : public fsm::Action {
 public:
  fsm::FsmBool useMainCamera{true};
  fsm::FsmGameObject gameObject;
  fsm::FsmFloat perspectiveZoomSpeed{0.5f};
  fsm::FsmFloat orthoZoomSpeed{0.5f};
  fsm::FsmFloat minSizeClamp{0.1f};
  fsm::FsmFloat maxSizeClamp{179.9f};
  fsm::FsmBool pinchZoomActive{false};
  fsm::FsmBool activate{false};
  fsm::FsmEventTarget eventTarget;
  fsm::FsmEvent sendExternalEvent;
  fsm::FsmFloat delay;
  std::vector<fsm::FsmInt> fingerId{fsm::FsmInt(0), fsm::FsmInt(0)};
  fsm::FsmInt fingerIdCount;
  fsm::FsmBool activateIfFingerCount{true};

  void Reset() override;
  void OnEnter() override;
  void OnUpdate() override;

  // The zoom and the once-per-gesture event; called by the per-frame step.
  void RunPinch();

  static void Bind(engine::TypeBuilder<CameraPinchZoomAdvance>& b);

 private:
  friend struct CameraPinchZoomAdvanceProbe;  // read-only view for tests

  int32_t fingerIdCountRule = 2;
  int32_t tCount = 0;
  bool temp = false;   // the event went (or was scheduled) in this gesture
  bool temp2 = false;  // the gesture's first frame has been seen (finger rule)
  int32_t tInt = 2;    // the touch count a zoom frame needs
};
