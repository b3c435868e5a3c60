/*
 * Implements ready-made actions that work on components, events, game time and the log. Each does
 * its work in OnEnter and finishes there, except Wait, which with a positive time goes on in
 * OnUpdate. The two that reach a component by name share FindComponent and ContextOf, and log
 * failures instead of letting them escape. The Bind methods give the field names under which the
 * actions are configured.
 */
#include "BuiltinActions.h"

#include "engine/World.h"
#include "fsm/Fsm.h"
#include "fsm/FsmBinding.h"

namespace scene {

namespace {
// An unset object field means the action's owner. The type name must match exactly and the first
// live component wins; if there is none, the exception ends in the caller's catch block.
engine::Component& FindComponent(const fsm::Action& a, const fsm::FsmGameObject& object, const std::string& type) {
  engine::GameObject& o = object.IsNone() ? a.Owner() : object.Value().Get();
  for (engine::Component* c : o.Components())
    if (!c->IsDestroyed() && c->Type() && c->Type()->name == type) return *c;
  throw engine::NullReferenceException("object '" + o.Name() + "' has no " + type + " component");
}

engine::FieldContext ContextOf(const fsm::Action& a, engine::Component& target) {
  return engine::FieldContext{&a.GetWorld(), &target.gameObject(), nullptr};
}
}  // namespace

void CallOperation::OnEnter() {
  try {
    engine::Component& target = FindComponent(*this, gameObject, component);
    engine::Status s = engine::InvokeByName(target, op, arg.is_null() ? nullptr : &arg, ContextOf(*this, target));
    if (!s.Ok()) GetWorld().Log(engine::LogLevel::Error, s.error);
  } catch (...) {
    GetWorld().LogException(std::current_exception());
  }
  // Reached after a failure as well, so a bad call is logged but does not hold up the state.
  Finish();
}

void CallOperation::Bind(engine::TypeBuilder<CallOperation>& b) {
  b.Help("Invokes a public operation of a component by name.")
      .Field("gameObject", &CallOperation::gameObject)
      .Field("component", &CallOperation::component)
      .Field("op", &CallOperation::op)
      .Field("arg", &CallOperation::arg);
}

void SetField::OnEnter() {
  try {
    engine::Component& target = FindComponent(*this, gameObject, component);
    // Unlike the argument of CallOperation, a null value is passed on as it is.
    engine::Status s = engine::SetFieldByName(target, field, value, ContextOf(*this, target));
    if (!s.Ok()) GetWorld().Log(engine::LogLevel::Error, s.error);
  } catch (...) {
    GetWorld().LogException(std::current_exception());
  }
  Finish();
}

void SetField::Bind(engine::TypeBuilder<SetField>& b) {
  b.Help("Sets a field of a component by name.")
      .Field("gameObject", &SetField::gameObject)
      .Field("component", &SetField::component)
      .Field("field", &SetField::field)
      .Field("value", &SetField::value);
}

void SendEventAction::OnEnter() {
  // An unset delay reads as 0 and sends at once. A delayed event waits in this machine, so if the
  // finish below leads out of the state, it is dropped unless keepDelayedEventsOnStateExit is set.
  SendEvent(eventTarget, sendEvent, delay.Value());
  Finish();
}

void SendEventAction::Bind(engine::TypeBuilder<SendEventAction>& b) {
  b.Help("Sends an event, at once or after a delay of game time.")
      .Field("eventTarget", &SendEventAction::eventTarget)
      .Field("sendEvent", &SendEventAction::sendEvent)
      .Field("delay", &SendEventAction::delay);
}

void Wait::OnEnter() {
  start_ = GetWorld().GetTime().time;
  if (time.Value() <= 0.0f) {
    SendEvent(finishEvent);
    Finish();
  }
}

void Wait::OnUpdate() {
  // The time is read again each frame, so changing a bound variable moves the end. The tolerance
  // keeps rounding in the summed time from costing an extra frame.
  if (GetWorld().GetTime().time - start_ + engine::TIME_TOLERANCE >= static_cast<double>(time.Value())) {
    // Update is still stepping, so the finish check waits and finishEvent goes out before
    // FINISHED. If finishEvent causes a transition, the old state sends no FINISHED.
    Finish();
    SendEvent(finishEvent);
  }
}

void Wait::Bind(engine::TypeBuilder<Wait>& b) {
  b.Help("Waits a number of seconds of game time, then sends an event.")
      .Field("time", &Wait::time)
      .Field("finishEvent", &Wait::finishEvent);
}

void LogLine::OnEnter() {
  // The match is exact, so other text, "Error" included, logs at the normal level.
  engine::LogLevel l = level == "error" ? engine::LogLevel::Error
                       : level == "warning" ? engine::LogLevel::Warning
                                            : engine::LogLevel::Normal;
  GetWorld().Log(l, text.Value());
  Finish();
}

void LogLine::Bind(engine::TypeBuilder<LogLine>& b) {
  b.Help("Writes a line to the log.").Field("text", &LogLine::text).Field("level", &LogLine::level);
}

}  // namespace scene
