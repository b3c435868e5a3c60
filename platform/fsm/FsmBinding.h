// How scene data writes the variable, event and event-target fields of actions:
// a literal is a fixed value, {"var": "name"} binds a variable of the action's machine,
// null leaves the field unset.
#pragma once

#include "Fsm.h"
#include "Variable.h"
#include "engine/Binding.h"

namespace engine {

// Literals are passed to the codec of T, while a binding is looked up at once, so the machine's
// variables must be added before the action fields that name them are read.
template <class T>
struct FieldCodec<fsm::VarField<T>> {
  static std::string TypeName() { return std::string("fsm ") + fsm::VarTypeName(fsm::VarTraits<T>::TYPE); }
  static void Read(fsm::VarField<T>& v, const nlohmann::json& in, const FieldContext& ctx) {
    if (in.is_null()) {
      v.Clear();
      return;
    }
    if (in.is_object() && in.contains("var")) {
      const auto& name = in["var"];
      if (!name.is_string()) throw FieldError("\"var\" must name a variable");
      // The context carries the machine as an untyped const pointer; the const is cast away
      // because a bound field writes to the variable through SetValue.
      auto* machine = static_cast<fsm::Fsm*>(const_cast<void*>(ctx.machine));
      if (!machine) throw FieldError("no state machine to bind variable '" + name.get<std::string>() + "'");
      fsm::Variable* var = machine->FindVariable(name.get<std::string>());
      if (!var) throw FieldError("no variable '" + name.get<std::string>() + "' in machine '" + machine->name + "'");
      // An int field may also bind an enum variable, as both keep their number in Value::i; other
      // types must match exactly, since each reads its own member of Value.
      if (var->type != fsm::VarTraits<T>::TYPE &&
          !(fsm::VarTraits<T>::TYPE == fsm::VarType::Int && var->type == fsm::VarType::Enum))
        throw FieldError("variable '" + var->name + "' is " + fsm::VarTypeName(var->type) + ", expected " +
                         fsm::VarTypeName(fsm::VarTraits<T>::TYPE));
      v.Bind(*var);
      return;
    }
    // Read into a temporary, so a literal that T's codec rejects by throwing leaves the field as
    // it was.
    T value{};
    FieldCodec<T>::Read(value, in, ctx);
    v.SetFixed(std::move(value));
  }
  static void Write(const fsm::VarField<T>& v, nlohmann::json& out) {
    if (v.IsNone()) {
      out = nullptr;
    } else if (v.IsBound()) {
      out = nlohmann::json::object();
      out["var"] = v.Bound()->name;
      nlohmann::json value;
      FieldCodec<T>::Write(v.Value(), value);
      // The current value is written beside the name for information: Read looks only at "var", so
      // this output reads back as a binding.
      out["value"] = value;
    } else {
      FieldCodec<T>::Write(v.Value(), out);
    }
  }
};

// A name is checked against the machine's events, with FINISHED accepted undeclared, so a misspelt
// event fails on reading instead of being ignored when sent. Without a machine in the context the
// name is taken unchecked.
template <>
struct FieldCodec<fsm::FsmEvent> {
  static std::string TypeName() { return "event"; }
  static void Read(fsm::FsmEvent& v, const nlohmann::json& in, const FieldContext& ctx) {
    if (in.is_null()) {
      v = fsm::FsmEvent();
      return;
    }
    if (!in.is_string()) throw FieldError("expected an event name");
    const auto& name = in.get_ref<const std::string&>();
    auto* machine = static_cast<const fsm::Fsm*>(ctx.machine);
    if (machine && !name.empty() && !machine->HasEvent(name))
      throw FieldError("unknown event '" + name + "' of machine '" + machine->name + "'");
    v = fsm::FsmEvent(name);
  }
  static void Write(const fsm::FsmEvent& v, nlohmann::json& out) {
    if (v.IsNone())
      out = nullptr;
    else
      out = v.Name();
  }
};

// The machine name is not looked up here but at each send, so the target machine may be added
// later.
template <>
struct FieldCodec<fsm::FsmEventTarget> {
  static std::string TypeName() { return "event target"; }
  static void Read(fsm::FsmEventTarget& v, const nlohmann::json& in, const FieldContext& ctx) {
    if (in.is_null() || (in.is_string() && in.get<std::string>() == "self")) {
      // Assigning a whole new target also clears an object and machine name set before.
      v = fsm::FsmEventTarget();
      return;
    }
    if (!in.is_object() || !in.contains("object") || !in.contains("machine") || !in["machine"].is_string())
      throw FieldError("expected \"self\" or {\"object\": name, \"machine\": name}");
    v.kind = fsm::FsmEventTarget::Kind::GameObjectFsm;
    v.object = &ResolveObject(in["object"], ctx);
    v.machine = in["machine"].get<std::string>();
  }
  static void Write(const fsm::FsmEventTarget& v, nlohmann::json& out) {
    if (v.kind == fsm::FsmEventTarget::Kind::Self) {
      out = "self";
    } else {
      out = nlohmann::json::object();
      // An object that is no longer present is written as null, as it has no path to give.
      out["object"] = v.object.Present() ? nlohmann::json(ObjectPath(*v.object)) : nlohmann::json(nullptr);
      out["machine"] = v.machine;
    }
  }
};

}  // namespace engine
