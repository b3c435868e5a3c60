/*
 * Builds state machines from scene data in two phases. AddMachine creates a machine with its
 * variables, events, states, actions and transitions, and queues variable values and action fields
 * in pending_. ReadPending handles one queued entry later, once every object exists, and then
 * checks the names and times that built-in actions hold. The queue keeps pointers into the JSON
 * document and to the created objects, so both must stay in place until it has been worked
 * through. The tables of variables, events and states serve one machine at a time.
 */
#include "MachineReader.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "BuiltinActions.h"
#include "engine/Binding.h"
#include "fsm/FsmBinding.h"

namespace scene {

using nlohmann::json;

namespace {

// The match is exact, including case; a name outside the table refuses the scene.
fsm::VarType ParseVarType(const SceneReader& r, const std::string& t, const Where& where) {
  static const std::pair<const char*, fsm::VarType> types[] = {
      {"bool", fsm::VarType::Bool},     {"int", fsm::VarType::Int},       {"float", fsm::VarType::Float},
      {"string", fsm::VarType::String}, {"vector3", fsm::VarType::Vector3}, {"object", fsm::VarType::Object},
      {"enum", fsm::VarType::Enum},     {"array", fsm::VarType::Array}};
  for (const auto& [name, type] : types)
    if (t == name) return type;
  r.Fail(where, fmt::format("unknown variable type '{}'", t));
}

// `type` is passed apart from `var` because an array's elements are read with the element type,
// while the enumeration name still comes from the variable. Only FieldError is caught here, to be
// reported again with its place in the scene.
void ReadValue(const SceneReader& r, fsm::Variable& var, fsm::VarType type, fsm::Value& out, const json& v,
               const Where& where) {
  engine::FieldContext ctx{&r.GetWorld(), nullptr, nullptr};
  try {
    switch (type) {
      case fsm::VarType::Bool: engine::FieldCodec<bool>::Read(out.b, v, ctx); break;
      case fsm::VarType::Int: engine::FieldCodec<int32_t>::Read(out.i, v, ctx); break;
      case fsm::VarType::Float: engine::FieldCodec<float>::Read(out.f, v, ctx); break;
      case fsm::VarType::String: engine::FieldCodec<std::string>::Read(out.s, v, ctx); break;
      case fsm::VarType::Vector3: engine::FieldCodec<glm::vec3>::Read(out.v, v, ctx); break;
      case fsm::VarType::Object: engine::FieldCodec<engine::Ref<engine::GameObject>>::Read(out.o, v, ctx); break;
      case fsm::VarType::Enum: {
        const engine::EnumInfo* e = r.GetRegistry().FindEnum(var.enumType);
        if (!e) throw engine::FieldError(fmt::format("unknown enumeration '{}'", var.enumType));
        // An enumeration value may be given by member name or by number. With members A = 0 and B
        // = 2, both "B" and 2 store 2, while 1 is refused because no member has it.
        if (v.is_string()) {
          auto* m = e->FindMember(v.get<std::string>());
          if (!m) throw engine::FieldError(fmt::format("'{}' is no member of {}", v.get<std::string>(), e->name));
          out.i = m->second;
        } else {
          engine::FieldCodec<int32_t>::Read(out.i, v, ctx);
          bool member = false;
          for (const auto& m : e->members) member = member || m.second == out.i;
          if (!member) throw engine::FieldError(fmt::format("{} is no member of {}", out.i, e->name));
        }
        break;
      }
      // Reached when an array's element type is itself an array, since ReadVariable handles the
      // outer array before calling this.
      case fsm::VarType::Array: throw engine::FieldError("arrays cannot nest");
    }
  } catch (const engine::FieldError& e) {
    r.Fail(where, e.what());
  }
}

}  // namespace

// The value of `var` (an array: its elements) from `v`.
void ReadVariable(const SceneReader& r, fsm::Variable& var, const json& v, const Where& where) {
  if (var.type == fsm::VarType::Array) {
    const json& items = r.Array(v, where);
    // The given list sets the length: elements beyond it are dropped, and an empty list leaves
    // none.
    var.elements.resize(items.size());
    for (size_t k = 0; k < items.size(); ++k) ReadValue(r, var, var.elementType, var.elements[k], items[k], where);
  } else {
    ReadValue(r, var, var.type, var.value, v, where);
  }
}

void MachineReader::AddMachine(engine::GameObject& obj, const json& m, const Where& objWhere, size_t index) {
  // Taken before the value is known to be an object, so that even an error about its shape can
  // name the machine. Without a usable name the message falls back to the index.
  const std::string* named = NameOf(m);
  const Where at = named ? Where(objWhere, ", machine '{0}'", *named) : Where(objWhere, ", machines[{1}]", {}, index);
  Object(m, at);
  static constexpr std::string_view KEYS[] = {"name", "keepDelayedEventsOnStateExit", "variables", "events", "states", "start"};
  // The pointers follow the order of KEYS, so the two lists must be changed together. A pointer is
  // null when its key is absent.
  auto [name, keep, vars, events, list, start] = Members(m, KEYS, at);
  auto& machine = world_.AddComponent<fsm::Fsm>(obj);
  machine.name = TextOf(name, "name", at);
  const Where where(objWhere, ", machine '{0}'", machine.name);
  // Names are unique per machine only. Left uncleared, the tables would refuse a name that an
  // earlier machine had used, or link a transition to that machine's state.
  variables_.Clear();
  events_.Clear();
  states_.Clear();
  if (keep) {
    if (!keep->is_boolean()) Fail(where, "keepDelayedEventsOnStateExit must be true or false");
    machine.keepDelayedEventsOnStateExit = keep->get<bool>();
  }
  if (vars) AddVariables(obj, machine, Array(*vars, Where(where, ".variables")), where);
  if (events) {
    const Where eventsAt(where, ".events");
    for (const json& e : Array(*events, eventsAt)) {
      if (!e.is_string()) Fail(eventsAt, "expected event names");
      const std::string& event = e.get_ref<const std::string&>();
      // The stored pointer is just a non-null mark: AddStateBody asks Find whether the event was
      // declared and uses nothing else of it.
      if (!events_.Add(event, &e)) Fail(where, fmt::format("event '{}' declared twice", event));
      machine.AddEvent(event);
    }
  }
  // A named empty array lets `states` be a plain reference in both cases. With a temporary here
  // the list would be copied, and the pointers that pending_ keeps into it would dangle. A missing
  // list then fails the same test as an empty one.
  static const json NO_STATES = json::array();
  const json& states = list ? Array(*list, Where(where, ".states")) : NO_STATES;
  if (states.empty()) Fail(where, "a machine needs at least one state");
  machine.ReserveStates(states.size());
  // All states are created before any body is read, so a transition may lead to a state listed
  // later, or back to its own.
  for (size_t i = 0; i < states.size(); ++i) {
    const json& s = states[i];
    const std::string* sn = NameOf(s);
    const Where sat = sn ? Where(where, ", state '{0}'", *sn) : Where(where, ", states[{1}]", {}, i);
    Object(s, sat);
    std::string sname = Text(s, "name", sat);
    if (states_.Find(sname)) Fail(Where(where, ", state '{0}'", sname), "declared twice");
    fsm::State& state = machine.AddState(std::move(sname));
    // The name has been moved into the state, so the key must come from there and no longer from
    // `sname`.
    states_.Add(state.name, &state);
  }
  // Optional: without it no start state is set here. It may name any state of the machine, as all
  // of them exist by now.
  if (start) {
    std::string first = TextOf(start, "start", where);
    fsm::State* st = states_.Find(first);
    if (!st) Fail(where, fmt::format("unknown start state '{}'", first));
    machine.SetStartState(*st);
  }
  // Pairs states by position, which relies on the loop above having added exactly one state per
  // entry, in order.
  for (size_t k = 0; k < states.size(); ++k) AddStateBody(obj, machine, *machine.States()[k], states[k], where);
}

void MachineReader::AddVariables(engine::GameObject& obj, fsm::Fsm& machine, const json& vars, const Where& where) {
  for (size_t i = 0; i < vars.size(); ++i) {
    const json& v = vars[i];
    // As for machines, errors use the name where there is one and the position otherwise.
    const std::string* named = NameOf(v);
    const Where vat = named ? Where(where, ", variable '{0}'", *named) : Where(where, ", variables[{1}]", {}, i);
    Object(v, vat);
    CheckKeys(v, {"name", "type", "value", "enumType", "elementType"}, vat);
    std::string name = Text(v, "name", vat);
    const Where vw(where, ", variable '{0}'", name);
    if (variables_.Find(name)) Fail(vw, "declared twice");
    fsm::VarType type = ParseVarType(*this, Text(v, "type", vw), vw);
    fsm::Variable& var = machine.AddVariable(name, type);
    // Keyed by the name the variable itself holds, which outlives the local copy.
    variables_.Add(var.name, &var);
    if (type == fsm::VarType::Array) {
      var.elementType = ParseVarType(*this, Text(v, "elementType", vw), vw);
      if (var.elementType == fsm::VarType::Array) Fail(vw, "arrays cannot nest");
    }
    // An array of enumeration values needs the enumeration name too, as its elements are checked
    // against the variable's enumType. A wrong name is refused here even when no value is given.
    if (type == fsm::VarType::Enum || (type == fsm::VarType::Array && var.elementType == fsm::VarType::Enum)) {
      var.enumType = Text(v, "enumType", vw);
      if (!reg_.FindEnum(var.enumType)) Fail(vw, fmt::format("unknown enumeration '{}'", var.enumType));
    }
    // Read once every object exists, as field values are: an object variable may name a later object.
    if (const json* value = Find(v, "value"))
      pending_.push_back({PendingRead::Kind::Variable, &obj, nullptr, value, &machine, nullptr, &var});
  }
}

void MachineReader::AddStateBody(engine::GameObject& obj, fsm::Fsm& machine, fsm::State& state, const json& s, const Where& where) {
  const Where sw(where, ", state '{0}'", state.name);
  static constexpr std::string_view KEYS[] = {"name", "actions", "transitions"};
  auto [name, list, transitions] = Members(s, KEYS, sw);
  if (list) {
    const json& actions = Array(*list, Where(sw, ".actions"));
    state.actions.reserve(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
      const Where aw(sw, ", actions[{1}]", {}, i);
      const json& a = Object(actions[i], aw);
      static constexpr std::string_view ACTION_KEYS[] = {"type", "fields"};
      auto [typeText, fields] = Members(a, ACTION_KEYS, aw);
      std::string type = TextOf(typeText, "type", aw);
      const engine::TypeInfo* info = reg_.FindType(type);
      // The kind matters as much as the name: the cast to fsm::Action below is valid only for a
      // type registered as an action.
      if (!info || info->kind != engine::TypeKind::Action) Fail(aw, fmt::format("unknown action type '{}'", type));
      std::unique_ptr<engine::Bindable> created = info->Create();
      // Comes before the fields are read, so that fields the scene leaves out keep their defaults
      // and those it gives are not overwritten.
      created->ResetToEditorDefaults();
      // Ownership passes through a raw pointer because unique_ptr cannot cast downwards by itself.
      // The next line takes it over at once; nothing that can throw belongs in between.
      auto* action = static_cast<fsm::Action*>(created.release());
      machine.AddAction(state, std::unique_ptr<fsm::Action>(action));
      // Queued even when `fields` is null, because ReadPending must still run CheckByName on the
      // action. The machine owns the action; the queue only points at it.
      pending_.push_back({PendingRead::Kind::Action, &obj, action, fields, &machine, &state, nullptr, i});
    }
  }
  if (transitions) {
    const json& tr = Object(*transitions, Where(sw, ".transitions"));
    state.transitions.reserve(tr.size());
    for (auto it = tr.begin(); it != tr.end(); ++it) {
      // The finished event can be used without being declared; any other must be among this
      // machine's events, which AddMachine has read before the states.
      if (it.key() != fsm::FINISHED_EVENT && !events_.Find(it.key()))
        Fail(sw, fmt::format("transition on unknown event '{}'", it.key()));
      if (!it.value().is_string()) Fail(sw, fmt::format("transition on '{}' must name a state", it.key()));
      fsm::State* target = states_.Find(it.value().get_ref<const std::string&>());
      if (!target) Fail(sw, fmt::format("transition to unknown state '{}'", it.value().get<std::string>()));
      state.transitions.push_back(fsm::Transition{it.key(), target});
    }
  }
}

// Each `Where` extends the one before, so an error names the object, the machine, the state and
// the action in turn. An entry that is not a variable is taken to be an action and must have its
// target and state set.
void MachineReader::ReadPending(const PendingRead& p, const Where& object) {
  const Where machine(object, ", machine '{0}'", p.machine->name);
  if (p.kind == PendingRead::Kind::Variable) {
    ReadVariable(*this, *p.variable, *p.data, Where(machine, ", variable '{0}'", p.variable->name));
    return;
  }
  const Where state(machine, ", state '{0}'", p.state->name);
  const Where action(state, ", action {0} (#{1})", p.target->Type()->name, p.index);
  if (p.data) SetFields(*p.target, *p.data, {&world_, p.object, p.machine}, action);
  // Has to follow SetFields, since the names it checks are the ones just read. An action without
  // fields is checked with its defaults.
  CheckByName(static_cast<const fsm::Action&>(*p.target), {&world_, p.object, nullptr}, action);
}

// The built-in actions that call or set by name hold the component type, the operation and
// the field as text: check them now, so that a misspelt name refuses the scene.
void MachineReader::CheckByName(const fsm::Action& action, const engine::FieldContext& ctx, const Where& where) const {
  // Shared by both actions that name a component: the type must exist and be a component, so the
  // name of an action type is refused as well.
  auto componentType = [&](const std::string& type) {
    const engine::TypeInfo* info = reg_.FindType(type);
    if (!info || info->kind != engine::TypeKind::Component)
      Fail(Where(where, ", field 'component'"), fmt::format("unknown component type '{}'", type));
    return info;
  };
  // The cases are told apart by the action's C++ class; an action of another class passes
  // unchecked.
  if (auto* call = dynamic_cast<const CallOperation*>(&action)) {
    const engine::TypeInfo* info = componentType(call->component);
    const engine::OpInfo* op = info->FindOp(call->op);
    // An operation that is not public is reported just like one that does not exist.
    if (!op || !op->isPublic) Fail(Where(where, ", field 'op'"), fmt::format("unknown operation '{}' of {}", call->op, info->name));
    if (op->argType.empty() && !call->arg.is_null())
      Fail(Where(where, ", field 'arg'"), fmt::format("operation '{}' takes no argument", op->name));
  } else if (auto* set = dynamic_cast<const SetField*>(&action)) {
    const engine::TypeInfo* info = componentType(set->component);
    // Tested before the search for a field, so that a read-only value gets its own message and not
    // "unknown field".
    if (info->FindReadOnly(set->field))
      Fail(Where(where, ", field 'field' ('{0}')", set->field), engine::ReadOnlyError(*info));
    if (!info->FindField(set->field))
      Fail(Where(where, ", field 'field'"), fmt::format("unknown field '{}' of {}", set->field, info->name));
    // The value's type, checked on a scratch instance (one per type for the whole scene).
    auto& scratch = scratch_[info];
    // Later checks of the same type write into the same instance and never reset it. That does no
    // harm as long as only the returned status is used, so do not read values back from it.
    if (!scratch) scratch = info->Create();
    engine::Status check = engine::SetFieldByName(*scratch, set->field, set->value, ctx);
    if (!check.Ok()) Fail(Where(where, ", field 'value'"), check.error);
  } else if (auto* log = dynamic_cast<const LogLine*>(&action)) {
    if (log->level != "normal" && log->level != "warning" && log->level != "error")
      Fail(Where(where, ", field 'level'"), fmt::format("'{}' is no log level (normal, warning or error)", log->level));
  } else if (auto* wait = dynamic_cast<const Wait*>(&action)) {
    CheckTime(wait->time, Where(where, ", field 'time'"));
  } else if (auto* send = dynamic_cast<const SendEventAction*>(&action)) {
    CheckTime(send->delay, Where(where, ", field 'delay'"));
  }
}

void MachineReader::CheckTime(const fsm::FsmFloat& time, const Where& where) const {
  // A bound time has no fixed value to test yet, so only one written directly in the scene is
  // checked. The test refuses infinity and NaN but not negative numbers: -1 passes.
  if (!time.IsBound() && !std::isfinite(time.Value())) Fail(where, "a time must be a finite number");
}

}  // namespace scene
