// The action base: reset, entry and per-frame steps, finishing, and what actions ask of the runtime.
#pragma once

#include "engine/Registry.h"
#include "engine/Routine.h"
#include "Variable.h"

namespace engine {
class World;
}

namespace fsm {

class Fsm;
class State;

class Action : public engine::Bindable {
 public:
  // Editor defaults of the public fields (when added in the editor, or its stored data no longer fits).
  virtual void Reset() {}
  virtual void OnEnter() {}
  virtual void OnUpdate() {}
  virtual void OnExit() {}
  void ResetToEditorDefaults() override { Reset(); }

  // Marks the action finished and tells its state; finishing twice does nothing.
  void Finish();
  bool Finished() const { return finished_; }
  bool Active() const { return active_; }

  Fsm& GetFsm() const { return *fsm_; }
  State& GetState() const { return *state_; }
  engine::GameObject& Owner() const;
  engine::World& GetWorld() const;

  // Sends an event to the action's own machine at once; an unset event sends nothing.
  void SendEvent(const FsmEvent& event);
  // Sends an event to a target at once, or after `delay` seconds of game time.
  void SendEvent(const FsmEventTarget& target, const FsmEvent& event, float delay = 0.0f);
  // Starts a routine on the machine's owner: it outlives the state.
  void StartCoroutine(engine::Routine routine);

 private:
  friend class Fsm;
  friend class State;
  Fsm* fsm_ = nullptr;
  State* state_ = nullptr;
  bool finished_ = false;
  bool active_ = false;
};

}  // namespace fsm
