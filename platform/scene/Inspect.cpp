/*
 * Builds callbacks that, when run, read the current state of their target and hand it to
 * World::RecordInspect as pairs of name and JSON text. Nothing is read from the fields when an
 * Inspection is made, so the values are those of the moment it runs. The callbacks hold references
 * or pointers to their targets, which must therefore still exist at that moment. Components,
 * actions and assets share AddMembers, which lists whatever their type information declares.
 */
#include "Inspect.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Binding.h"
#include "engine/Rendering.h"

namespace scene {

using nlohmann::json;
using Values = std::vector<std::pair<std::string, std::string>>;

namespace {

// Reads the one member of the value that `type` selects. An enumeration comes out as its number,
// and an object reference that is not present as null.
json ValueJson(fsm::VarType type, const fsm::Value& v) {
  json j;
  switch (type) {
    case fsm::VarType::Bool: j = v.b; break;
    case fsm::VarType::Int:
    case fsm::VarType::Enum: j = v.i; break;
    case fsm::VarType::Float: engine::WriteNumber(v.f, j); break;
    case fsm::VarType::String: j = v.s; break;
    case fsm::VarType::Vector3: engine::WriteVector3(v.v, j); break;
    case fsm::VarType::Object: j = v.o.Present() ? json(engine::ObjectPath(*v.o)) : json(nullptr); break;
    case fsm::VarType::Array: break;
  }
  return j;
}

json VariableJson(const fsm::Variable& v) {
  if (v.type != fsm::VarType::Array) return ValueJson(v.type, v.value);
  // Starts as an explicit array so that a variable without elements prints as [] and not as null.
  json arr = json::array();
  for (const auto& e : v.elements) arr.push_back(ValueJson(v.elementType, e));
  return arr;
}

// The fields in the order the type declares them, then its read-only inspection values.
void AddMembers(const engine::Bindable& target, Values& out) {
  const engine::TypeInfo* type = target.Type();
  // A target without type information adds no members; the caller's own entries still stand.
  if (!type) return;
  for (const auto* list : {&type->fields, &type->readOnly})
    for (const auto& f : *list) {
      // A fresh value for each field, so that nothing written for the one before can remain.
      json value;
      f.write(target, value);
      out.emplace_back(f.name, value.dump());
    }
}

std::string MachinePath(const fsm::Fsm& m) { return engine::ObjectPath(m.gameObject()) + "/" + m.name; }

// The pointer leads into the type's own name, so it is valid only as long as the type information
// is.
const char* TypeName(const engine::Bindable& b) { return b.Type() ? b.Type()->name.c_str() : "?"; }

}  // namespace

// Each value is dumped as JSON, so the tag and the path come out quoted and escaped.
Inspection InspectObject(engine::GameObject& o) {
  return [&o](engine::World& world) {
    json pos, rot;
    engine::WriteVector3(o.transform().Position(), pos);
    engine::WriteVector3(o.transform().EulerAngles(), rot);
    std::string path = engine::ObjectPath(o);
    world.RecordInspect(path, {{"position", pos.dump()},
                               {"rotation", rot.dump()},
                               {"activeSelf", json(o.ActiveSelf()).dump()},
                               {"activeInHierarchy", json(o.ActiveInHierarchy()).dump()},
                               {"tag", json(o.Tag()).dump()},
                               {"path", json(path).dump()}});
  };
}

Inspection InspectComponent(engine::Component& c) {
  return [&c](engine::World& world) {
    Values out{{"enabled", json(c.Enabled()).dump()}};
    AddMembers(c, out);
    world.RecordInspect(engine::ObjectPath(c.gameObject()), std::move(out), TypeName(c));
  };
}

Inspection InspectMachine(fsm::Fsm& m) {
  return [&m](engine::World& world) {
    Values out;
    // With no active state this is an empty JSON string, so the entry is there in either case. The
    // list accepts repeated names: a variable called "state" gets a second entry.
    out.emplace_back("state", json(m.ActiveState() ? m.ActiveState()->name : std::string()).dump());
    for (const auto& v : m.Variables()) out.emplace_back(v->name, VariableJson(*v).dump());
    // Every state's actions with their finished flag, which stays readable after the state is left.
    nlohmann::ordered_json actions = nlohmann::ordered_json::object();
    // States without actions are left out. The ordered JSON type keeps the machine's order of
    // states, where the plain one would sort them by name. The result reads like
    // {"Idle":[{"type":"T","finished":false}]}.
    for (const auto& s : m.States()) {
      if (s->actions.empty()) continue;
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& a : s->actions) {
        nlohmann::ordered_json entry;
        entry["type"] = TypeName(*a);
        entry["finished"] = a->Finished();
        list.push_back(std::move(entry));
      }
      actions[s->name] = std::move(list);
    }
    if (!actions.empty()) out.emplace_back("actions", actions.dump());
    world.RecordInspect(MachinePath(m), std::move(out));
  };
}

Inspection InspectAction(fsm::Fsm& m, const fsm::State& s, size_t index) {
  // Only the action pointer and the label are captured, not the state, so the action must stay
  // owned by its state until the callback runs. `index` is not checked here and must be in range.
  // Index 0 of state "Idle" gives the label "Idle[0]".
  const fsm::Action* a = s.actions[index].get();
  std::string label = fmt::format("{}[{}]", s.name, index);
  return [&m, a, label](engine::World& world) {
    Values out{{"type", json(TypeName(*a)).dump()}, {"finished", json(a->Finished()).dump()}};
    AddMembers(*a, out);
    world.RecordInspect(MachinePath(m), std::move(out), {}, label);
  };
}

// The name is copied into the callback, while the asset is held by reference.
Inspection InspectAsset(engine::Bindable& a, std::string name) {
  return [&a, name](engine::World& world) {
    Values out;
    AddMembers(a, out);
    world.RecordInspect(name, std::move(out));
  };
}

// Captures nothing: all values come from the world it is run with, and are recorded under an empty
// path.
Inspection InspectEngine() {
  return [](engine::World& world) {
    const engine::Screen& screen = world.GetScreen();
    const engine::Time& time = world.GetTime();
    auto number = [](double v) {
      json j;
      engine::WriteNumber(v, j);
      return j.dump();
    };
    world.RecordInspect({}, {{"width", json(screen.width).dump()},
                             {"height", json(screen.height).dump()},
                             {"fullScreen", json(screen.fullScreen).dump()},
                             {"timeScale", number(time.timeScale)},
                             {"frameTime", number(time.frameTime)},
                             {"fixedDeltaTime", number(time.fixedDeltaTime)},
                             {"targetFrameRate", json(time.targetFrameRate).dump()},
                             {"antiAliasing", json(engine::QualitySettings::Of(world).antiAliasing).dump()}});
  };
}

}  // namespace scene
