// Built-in actions that make scenes useful: call an operation or set a field of a component by
// name, send an event (at once or delayed), wait then send an event, write a log line.
#pragma once

#include <string>

#include "engine/Binding.h"
#include "fsm/Action.h"
#include "fsm/Variable.h"

namespace scene {

// Invokes `op` of the first component of type `component` on `gameObject` (the machine's
// owner when unset), with `arg` when given. A failure is logged at error level.
class CallOperation : public fsm::Action {
 public:
  fsm::FsmGameObject gameObject;
  std::string component;
  std::string op;
  nlohmann::json arg;
  void OnEnter() override;
  static void Bind(engine::TypeBuilder<CallOperation>& b);
};

// Sets `field` of the first component of type `component` on `gameObject` to `value`.
class SetField : public fsm::Action {
 public:
  fsm::FsmGameObject gameObject;
  std::string component;
  std::string field;
  nlohmann::json value;
  void OnEnter() override;
  static void Bind(engine::TypeBuilder<SetField>& b);
};

// Sends `sendEvent` to `eventTarget`, at once or after `delay` seconds of game time.
class SendEventAction : public fsm::Action {
 public:
  fsm::FsmEventTarget eventTarget;
  fsm::FsmEvent sendEvent;
  fsm::FsmFloat delay;
  void OnEnter() override;
  static void Bind(engine::TypeBuilder<SendEventAction>& b);
};

// Waits `time` seconds of game time, then sends `finishEvent` and finishes.
class Wait : public fsm::Action {
 public:
  fsm::FsmFloat time = 1.0f;
  fsm::FsmEvent finishEvent;
  void OnEnter() override;
  void OnUpdate() override;
  static void Bind(engine::TypeBuilder<Wait>& b);

 private:
  double start_ = 0.0;
};

// Writes `text` to the log at `level` ("normal", "warning" or "error").
class LogLine : public fsm::Action {
 public:
  fsm::FsmString text;
  std::string level = "normal";
  void OnEnter() override;
  static void Bind(engine::TypeBuilder<LogLine>& b);
};

}  // namespace scene

namespace engine {
// A free-form scene-data value, passed on as written.
template <>
struct FieldCodec<nlohmann::json> {
  static std::string TypeName() { return "any"; }
  static void Read(nlohmann::json& v, const nlohmann::json& in, const FieldContext&) { v = in; }
  static void Write(const nlohmann::json& v, nlohmann::json& out) { out = v; }
};
}  // namespace engine
