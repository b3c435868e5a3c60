/*
 * Runs state machines: an event picks a transition of the active state, runs the exit steps and
 * enters the target state before the send returns, so sends made by entry steps nest. Two counters
 * keep this orderly: entry_ tells a running step loop that the machine has moved on, and stepping_
 * puts off the finish check until the loop ends. EnterState and AddAction refresh the kept
 * pointers and count that Update reads each frame. Delayed events wait on the sending machine and
 * go out before that frame's action steps.
 */
#include "Fsm.h"

#include <algorithm>

#include "engine/Binding.h"
#include "engine/World.h"

namespace fsm {

namespace {
// Tested before counting up: sends that find 0 to 64 transitions in progress pass, and one that
// finds 65 throws.
constexpr int MAX_EVENT_NESTING = 64;

// The destructor counts down on early returns and exceptions too; a stepping_ left above zero
// would keep later finishes from being judged at once.
struct Counter {
  explicit Counter(int& c) : count(c) { ++count; }
  ~Counter() { --count; }
  int& count;
};
}  // namespace

const char* VarTypeName(VarType t) {
  switch (t) {
    case VarType::Bool: return "bool";
    case VarType::Int: return "int";
    case VarType::Float: return "float";
    case VarType::String: return "string";
    case VarType::Vector3: return "vector3";
    case VarType::Object: return "object";
    case VarType::Enum: return "enum";
    case VarType::Array: return "array";
  }
  return "?";
}

// ---------------------------------------------------------------- actions

engine::GameObject& Action::Owner() const { return fsm_->gameObject(); }
engine::World& Action::GetWorld() const { return fsm_->GetWorld(); }

// Clearing active_ here means a finished action gets neither further updates nor OnExit. finished_
// must be set before the machine is told, because CheckFinished reads it.
void Action::Finish() {
  if (finished_) return;
  finished_ = true;
  active_ = false;
  if (fsm_) fsm_->OnActionFinished(*this);
}

void Action::SendEvent(const FsmEvent& event) {
  if (event.IsNone()) return;
  fsm_->SendEvent(event.Name());
}

void Action::SendEvent(const FsmEventTarget& target, const FsmEvent& event, float delay) {
  if (event.IsNone()) return;
  Fsm* to = fsm_;
  if (target.kind == FsmEventTarget::Kind::GameObjectFsm) {
    to = Fsm::Find(target.object.Get(), target.machine);
    // A named machine that can't be found drops the event without an error.
    if (!to) return;
  }
  if (delay > 0.0f)
    fsm_->SendEventDelayed(*to, event.Name(), delay);
  else
    to->SendEvent(event.Name());
}

void Action::StartCoroutine(engine::Routine routine) { fsm_->StartCoroutine(std::move(routine)); }

// ---------------------------------------------------------------- machines

Fsm* Fsm::Find(const engine::GameObject& object, std::string_view machineName) {
  if (object.IsDestroyed()) return nullptr;
  for (engine::Component* c : object.Components())
    if (auto* f = dynamic_cast<Fsm*>(c); f && !f->IsDestroyed() && f->name == machineName) return f;
  return nullptr;
}

Variable& Fsm::AddVariable(std::string varName, VarType type) {
  auto v = std::make_unique<Variable>();
  v->name = std::move(varName);
  v->type = type;
  // Variables are held by pointer, so this reference and the addresses kept by bound fields
  // survive growth of the vector.
  Variable& ref = *v;
  variables_.push_back(std::move(v));
  return ref;
}

Variable* Fsm::FindVariable(std::string_view varName) {
  for (auto& v : variables_)
    if (v->name == varName) return v.get();
  return nullptr;
}

bool Fsm::HasEvent(std::string_view event) const {
  return event == FINISHED_EVENT || std::find(events_.begin(), events_.end(), event) != events_.end();
}

State& Fsm::AddState(std::string stateName) {
  auto s = std::make_unique<State>();
  s->name = std::move(stateName);
  State& ref = *s;
  states_.push_back(std::move(s));
  // The first state added is the start state until SetStartState names another.
  if (!start_) start_ = &ref;
  return ref;
}

State* Fsm::FindState(std::string_view stateName) {
  for (auto& s : states_)
    if (s->name == stateName) return s.get();
  return nullptr;
}

void Fsm::AddAction(State& state, std::unique_ptr<Action> action) {
  action->fsm_ = this;
  action->state_ = &state;
  state.actions.push_back(std::move(action));
  if (&state == active_) KeepActiveActions();
}

// With three actions the count is 3, two pointers are kept and ActiveAction(2) reads the state's
// list; with one action the second slot is null.
void Fsm::KeepActiveActions() {
  activeCount_ = static_cast<uint32_t>(active_->actions.size());
  for (uint32_t i = 0; i < INLINE_ACTIONS; ++i)
    firstActions_[i] = i < activeCount_ ? active_->actions[i].get() : nullptr;
}

void Fsm::Start() {
  if (start_ && !active_) EnterState(*start_);
}

void Fsm::SendEvent(std::string_view event) {
  if (IsDestroyed()) return;
  engine::World& w = GetWorld();
  // Recorded before the lookup, so events that no transition takes are recorded too.
  w.RecordEvent(gameObject().Name(), name, event);
  if (!active_) return;
  State* target = active_->TargetOf(event);
  if (!target) return;
  // Counted across machines: a ring of machines forwarding one event nests as deep as one machine.
  if (w.EventNesting() > MAX_EVENT_NESTING)
    throw std::runtime_error("state machine '" + name + "': events sent in an endless loop");
  Counter guard(w.EventNesting());
  for (auto& a : active_->actions) {
    if (a->active_) a->OnExit();
    a->active_ = false;
  }
  // Must come before EnterState, or delayed events scheduled by the new state's entry steps would
  // be dropped as well.
  if (!keepDelayedEventsOnStateExit) {
    delayed_.clear();
    anyDelayed_ = false;
  }
  EnterState(*target);
}

void Fsm::EnterState(State& s) {
  active_ = &s;
  KeepActiveActions();
  // Comparing numbers rather than states also catches a transition back into the same state.
  uint32_t entry = ++entry_;
  finishedSent_ = false;
  finishToCheck_ = false;
  GetWorld().RecordState(gameObject().Name(), name, s.name);
  // Flags from an earlier visit are reset for all actions before the first OnEnter; a stale
  // finished_ would make the loop below skip its action.
  for (auto& a : s.actions) {
    a->finished_ = false;
    a->active_ = true;
  }
  {
    Counter stepping(stepping_);
    for (auto& a : s.actions) {
      if (entry_ != entry) return;  // an entry step moved the machine on
      // An earlier action's entry step may already have finished this one.
      if (a->finished_) continue;
      a->OnEnter();
    }
  }
  if (entry_ == entry) CheckFinished();
}

void Fsm::OnActionFinished(Action& a) {
  // Only a finish that completes the active state's actions moves the machine on; one during
  // entry or per-frame steps is judged after them.
  if (a.state_ != active_) return;
  if (stepping_ == 0)
    CheckFinished();
  else
    finishToCheck_ = true;
}

// A state without actions passes the loop and so finishes on entry. finishedSent_ is set before
// the send, because the send may enter a state, which resets the flag for that new entry.
void Fsm::CheckFinished() {
  if (!active_ || finishedSent_) return;
  for (auto& a : active_->actions)
    if (!a->finished_) return;
  finishedSent_ = true;
  SendEvent(FINISHED_EVENT);
}

uint64_t Fsm::SendEventDelayed(Fsm& target, std::string event, float delay) {
  delayed_.push_back(Delayed{&target, std::move(event), delay, ++delayedSeq_});
  anyDelayed_ = true;
  return delayedSeq_;
}

void Fsm::SendDueEvents() {
  double dt = GetWorld().GetTime().deltaTime;
  // All are counted down before any is sent. If 0.5 s and then 0.2 s were scheduled and a 0.5 s
  // frame passes, both are due and the 0.5 s one goes first.
  for (auto& d : delayed_) d.remaining -= dt;
  // Send the due ones in the order they were scheduled; a send may change the list.
  for (;;) {
    auto it = std::find_if(delayed_.begin(), delayed_.end(),
                           [](const Delayed& d) { return d.remaining <= engine::TIME_TOLERANCE; });
    if (it == delayed_.end()) break;
    Fsm* target = it->target;
    // Taken out and erased before sending, since the send may clear or grow the list and
    // invalidate the iterator.
    std::string event = std::move(it->event);
    delayed_.erase(it);
    anyDelayed_ = !delayed_.empty();
    if (!target->IsDestroyed()) target->SendEvent(event);
  }
}

void Fsm::Update() {
  if (anyDelayed_) SendDueEvents();
  // Most states hold one action: it is stepped without the loop's bookkeeping.
  if (activeCount_ == 1) {
    Action& a = *firstActions_[0];
    uint32_t entry = entry_;
    if (!a.finished_ && a.active_) {
      Counter stepping(stepping_);
      a.OnUpdate();
    }
    CheckFinishAfterSteps(entry);
  } else if (activeCount_ > 1) {
    StepActions();
  }
}

void Fsm::StepActions() {
  uint32_t entry = entry_;
  {
    Counter stepping(stepping_);
    // Actions added during the steps take theirs from the next frame.
    for (uint32_t i = 0, n = activeCount_; i < n; ++i) {
      // After a transition the kept pointers belong to the new state, so going on with this index
      // would step the wrong actions.
      if (entry_ != entry) return;
      Action& a = ActiveAction(i);
      if (!a.finished_ && a.active_) a.OnUpdate();
    }
  }
  CheckFinishAfterSteps(entry);
}

void Fsm::OnDestroyed() {
  delayed_.clear();
  anyDelayed_ = false;
}

void Fsm::Bind(engine::TypeBuilder<Fsm>& b) {
  b.Field("name", &Fsm::name).Field("keepDelayedEventsOnStateExit", &Fsm::keepDelayedEventsOnStateExit);
}

}  // namespace fsm
