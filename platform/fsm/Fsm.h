// State machines: named components holding variables, events, states with actions and
// transitions, and the delayed events they send.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Action.h"
#include "Variable.h"
#include "engine/Component.h"

namespace fsm {

inline constexpr const char* FINISHED_EVENT = "FINISHED";

struct Transition {
  std::string event;
  State* target = nullptr;
};

class State {
 public:
  std::string name;
  std::vector<std::unique_ptr<Action>> actions;
  std::vector<Transition> transitions;

  State* TargetOf(std::string_view event) const {
    for (const auto& t : transitions)
      if (t.event == event) return t.target;
    return nullptr;
  }
};

// Aligned to a cache line, so that the per-frame fields below share the second line with the
// component's flags and a frame reads two lines of the machine, then its action.
class alignas(64) Fsm : public engine::Component {
  // What every frame reads comes first, beside the component's own flags: the active state's
  // first actions are kept here, so a frame reaches them without a visit to the state's list
  // (further ones are read from it).
  static constexpr uint32_t INLINE_ACTIONS = 2;
  State* active_ = nullptr;
  Action* firstActions_[INLINE_ACTIONS] = {};
  uint32_t activeCount_ = 0;  // the active state's actions, as of its entry or the last added
  uint32_t entry_ = 0;        // counts state entries, to notice a transition made during a step
  int stepping_ = 0;          // inside entry or per-frame steps: finishing is judged after them
  bool finishedSent_ = false;
  bool finishToCheck_ = false;  // an action finished during the steps
  bool anyDelayed_ = false;     // delayed_ is not empty
  struct Delayed {
    Fsm* target;
    std::string event;
    double remaining;  // seconds; a double so that many small frame steps add up exactly enough
    uint64_t id;
  };
  std::vector<Delayed> delayed_;

 public:
  std::string name;
  bool keepDelayedEventsOnStateExit = false;

  // The first live machine on `object` whose name equals `name` exactly, or none.
  static Fsm* Find(const engine::GameObject& object, std::string_view name);

  Variable& AddVariable(std::string varName, VarType type);
  Variable* FindVariable(std::string_view varName);
  const std::vector<std::unique_ptr<Variable>>& Variables() const { return variables_; }

  void AddEvent(std::string event) { events_.push_back(std::move(event)); }
  bool HasEvent(std::string_view event) const;
  const std::vector<std::string>& Events() const { return events_; }

  State& AddState(std::string stateName);
  void ReserveStates(size_t count) { states_.reserve(count); }
  State* FindState(std::string_view stateName);
  const std::vector<std::unique_ptr<State>>& States() const { return states_; }
  void AddAction(State& state, std::unique_ptr<Action> action);
  void SetStartState(State& s) { start_ = &s; }
  State* ActiveState() const { return active_; }

  // Delivers an event at once: the transition and the next state's entry steps run before
  // this returns, and a fault raised while handling it reaches the caller.
  void SendEvent(std::string_view event);
  // Sends `event` to `target` after `delay` seconds of game time, counted down by this
  // machine's frame time; dropped when this machine leaves its state unless it keeps them.
  uint64_t SendEventDelayed(Fsm& target, std::string event, float delay);
  size_t PendingDelayedEvents() const { return delayed_.size(); }

  void Start() override;
  void Update() override;
  void OnDestroyed() override;

  static void Bind(engine::TypeBuilder<Fsm>& b);

 private:
  friend class Action;
  void EnterState(State& s);
  void KeepActiveActions();
  Action& ActiveAction(uint32_t i) const {
    return i < INLINE_ACTIONS ? *firstActions_[i] : *active_->actions[i];
  }
  void OnActionFinished(Action& a);
  void CheckFinished();
  // After the steps of a frame begun in state entry `entry`: an action finished during them and
  // the machine is still in that state.
  void CheckFinishAfterSteps(uint32_t entry) {
    if (finishToCheck_ && entry_ == entry) {
      finishToCheck_ = false;
      CheckFinished();
    }
  }
  // Kept out of the per-frame step, which most frames pass through without delayed events.
  [[gnu::noinline]] void SendDueEvents();
  [[gnu::noinline]] void StepActions();

  std::vector<std::unique_ptr<Variable>> variables_;
  std::vector<std::string> events_;
  std::vector<std::unique_ptr<State>> states_;
  State* start_ = nullptr;

  uint64_t delayedSeq_ = 0;
};

}  // namespace fsm
