#include "SceneLoader.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "BuiltinActions.h"
#include "Gestures.h"
#include "Inspect.h"
#include "JsonText.h"
#include "Timeline.h"
#include "Where.h"
#include "engine/Binding.h"
#include "fsm/Fsm.h"
#include "fsm/FsmBinding.h"

namespace scene {

using nlohmann::json;

namespace {

// The value under `key` of the object `j`, or none.
const json* Find(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// The name of a list element when it has one that is a text: errors then name the element by it.
const std::string* NameOf(const json& j) {
  const json* name = j.is_object() ? Find(j, "name") : nullptr;
  return name && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

// The names of one list read so far (a machine's states, events or variables): a scan while the
// list is short, a hash table beyond that, so that checking a long list for names given twice
// stays linear. The names must outlive the table's use.
template <class T>
class NameTable {
 public:
  void Clear() {
    list_.clear();
    map_.clear();
  }
  T* Find(std::string_view name) const {
    if (list_.size() > SCAN_LIMIT) {
      auto it = map_.find(name);
      return it == map_.end() ? nullptr : it->second;
    }
    for (const auto& [n, item] : list_)
      if (n == name) return item;
    return nullptr;
  }
  // False, adding nothing, when the name is there already.
  bool Add(std::string_view name, T* item) {
    if (Find(name)) return false;
    list_.emplace_back(name, item);
    if (list_.size() > SCAN_LIMIT + 1)
      map_.emplace(name, item);
    else if (list_.size() == SCAN_LIMIT + 1)
      map_.insert(list_.begin(), list_.end());
    return true;
  }

 private:
  static constexpr size_t SCAN_LIMIT = 16;
  std::vector<std::pair<std::string_view, T*>> list_;
  std::unordered_map<std::string_view, T*> map_;
};

// Builds one scene; every error names the file and the place of the failing value.
class Loader {
 public:
  Loader(engine::World& w, const engine::Registry& r, std::string source) : world_(w), reg_(r), source_(std::move(source)) {}

  LoadedScene Load(const json& data) {
    const Where scene;
    if (!data.is_object()) Fail(scene, "the scene must be a JSON object");
    CheckKeys(data, {"settings", "services", "assets", "objects", "timeline"}, scene);
    world_.SetRegistry(&reg_);
    LoadedScene out;
    out.source = source_;
    out.timeline = std::make_shared<Timeline>();
    if (const json* settings = Find(data, "settings")) ApplySettings(*settings, out);
    reg_.InstallServices(world_);
    if (const json* services = Find(data, "services")) ConfigureServices(*services);
    if (const json* assets = Find(data, "assets")) LoadAssets(*assets);
    if (const json* objects = Find(data, "objects")) {
      CreateObjects(Array(*objects, Where("objects")));
      ReadPending();
    }
    if (const json* timeline = Find(data, "timeline")) LoadTimeline(*timeline, *out.timeline);
    out.timeline->Seal();
    std::shared_ptr<Timeline> timeline = out.timeline;
    world_.SetFrameScript([timeline](engine::World& w) { timeline->Apply(w); });
    return out;
  }

 private:
  [[noreturn]] void Fail(const Where& where, const std::string& what) const {
    std::string at = where.Text();
    throw SceneError(at.empty() ? fmt::format("{}: {}", source_, what) : fmt::format("{}: {}: {}", source_, at, what));
  }

  const json& Array(const json& j, const Where& where) const {
    if (!j.is_array()) Fail(where, "expected an array");
    return j;
  }
  const json& Object(const json& j, const Where& where) const {
    if (!j.is_object()) Fail(where, "expected an object");
    return j;
  }
  std::string Text(const json& j, const char* key, const Where& where, bool required = true) const {
    const json* v = Find(j, key);
    if (!v) {
      if (required) Fail(where, fmt::format("missing \"{}\"", key));
      return {};
    }
    if (!v->is_string()) Fail(where, fmt::format("\"{}\" must be a text", key));
    return v->get<std::string>();
  }
  double Number(const json& j, const char* key, const Where& where) const {
    try {
      return engine::ReadNumber(j.at(key));
    } catch (const std::exception& e) {
      Fail(Where(where, ".{0}", key), e.what());
    }
  }
  // A number that is finite also as a float (times, scales, sizes, positions); `fallback` when absent.
  float Finite(const json& j, const char* key, const Where& where, float fallback) const {
    if (!j.contains(key)) return fallback;
    auto v = static_cast<float>(Number(j, key, where));
    if (!std::isfinite(v)) Fail(where, fmt::format("\"{}\" must be a finite number", key));
    return v;
  }
  // A whole number from `lowest` to `highest`; `fallback` when absent.
  int Whole(const json& j, const char* key, const Where& where, int64_t lowest, int64_t highest, int fallback) const {
    const json* v = Find(j, key);
    if (!v) return fallback;
    std::optional<int64_t> n = engine::WholeNumber(*v);
    if (!n || *n < lowest || *n > highest)
      Fail(where, fmt::format("\"{}\" must be a whole number from {} to {}", key, lowest, highest));
    return static_cast<int>(*n);
  }
  // The members of the object `j` under the keys `allowed`, in that order (null when absent), read
  // in one walk over the object; any other key refuses the scene, the first in the object's order.
  template <size_t N>
  std::array<const json*, N> Members(const json& j, const std::string_view (&allowed)[N], const Where& where) const {
    std::array<const json*, N> out{};
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      size_t k = 0;
      while (k < N && allowed[k] != key) ++k;
      if (k == N) Fail(where, fmt::format("unknown key \"{}\"", key));
      out[k] = &*it;
    }
    return out;
  }
  // The text `v` under `key`, as Text reads it.
  std::string TextOf(const json* v, const char* key, const Where& where) const {
    if (!v) Fail(where, fmt::format("missing \"{}\"", key));
    if (!v->is_string()) Fail(where, fmt::format("\"{}\" must be a text", key));
    return v->get<std::string>();
  }
  void CheckKeys(const json& j, std::initializer_list<const char*> allowed, const Where& where) const {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (!ok) Fail(where, fmt::format("unknown key \"{}\"", it.key()));
    }
  }

  // Whole numbers already; the bound is the screen's own.
  std::pair<int, int> ScreenSize(const json& width, const json& height, const Where& where) {
    // Unsigned values beyond int64 read as the largest int64: out of range all the same.
    auto read = [](const json& v) {
      return v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : v.get<int64_t>();
    };
    int64_t w = read(width), h = read(height);
    if (auto problem = engine::ScreenSizeProblem(w, h)) Fail(where, *problem);
    return {static_cast<int>(w), static_cast<int>(h)};
  }

  void ApplySettings(const json& s, LoadedScene& out) {
    const Where at("settings");
    Object(s, at);
    CheckKeys(s, {"frameTime", "screen", "timeScale", "fixedDeltaTime", "frames", "targetFrameRate"}, at);
    auto& t = world_.GetTime();
    if (s.contains("frameTime")) {
      double ft = Number(s, "frameTime", at);
      if (!(ft > 0.0 && ft <= 1.0)) Fail(Where(at, ".frameTime"), "must be above 0 and at most 1 second");
      t.frameTime = static_cast<float>(ft);
    }
    t.timeScale = TimeScale(s, "timeScale", at, t.timeScale);
    t.fixedDeltaTime = Finite(s, "fixedDeltaTime", at, t.fixedDeltaTime);
    t.targetFrameRate = Whole(s, "targetFrameRate", at, INT32_MIN, INT32_MAX, t.targetFrameRate);
    out.frames = Whole(s, "frames", at, 0, INT32_MAX, out.frames);
    if (const json* screen = Find(s, "screen")) {
      const json& sc = *screen;
      const Where where(at, ".screen");
      if (!sc.is_array() || sc.size() != 2 || !sc[0].is_number_integer() || !sc[1].is_number_integer())
        Fail(where, "expected [width, height] in whole pixels");
      std::pair<int, int> size = ScreenSize(sc[0], sc[1], where);
      world_.GetScreen().SetResolution(size.first, size.second, true);
    }
  }

  // The engine takes a time scale that is finite and 0 or more.
  float TimeScale(const json& j, const char* key, const Where& where, float fallback) const {
    float v = Finite(j, key, where, fallback);
    if (v < 0.0f) Fail(where, fmt::format("\"{}\" must be a time scale of 0 or more", key));
    return v;
  }

  void ConfigureServices(const json& services) {
    Object(services, Where("services"));
    for (auto it = services.begin(); it != services.end(); ++it) {
      const engine::ServiceEntry* entry = reg_.FindService(it.key());
      const Where where("services.{0}", it.key());
      if (!entry) Fail(where, "unknown service");
      try {
        if (entry->configure) entry->configure(world_, it.value());
      } catch (const SceneError&) {
        throw;
      } catch (const engine::SettingError& e) {
        std::string path = engine::SettingError::SettingPath(where.Text(), e.Setting());
        Fail(Where("{0}", path), e.Problem());
      } catch (const std::exception& e) {
        Fail(where, e.what());
      }
    }
  }

  void LoadAssets(const json& assets) {
    Array(assets, Where("assets"));
    for (size_t i = 0; i < assets.size(); ++i) {
      const std::string* named = NameOf(assets[i]);
      const Where where = named ? Where("asset '{0}'", *named) : Where("assets[{1}]", {}, i);
      const json& a = Object(assets[i], where);
      CheckKeys(a, {"type", "name", "fields"}, where);
      std::string type = Text(a, "type", where);
      std::string name = Text(a, "name", where);
      const engine::TypeInfo* info = reg_.FindType(type);
      if (!info || info->kind != engine::TypeKind::Asset) Fail(where, fmt::format("unknown asset type '{}'", type));
      std::unique_ptr<engine::Bindable> created = info->Create();
      auto* obj = dynamic_cast<engine::Object*>(created.get());
      created.release();
      std::unique_ptr<engine::Object> asset(obj);
      asset->SetName(name);
      engine::Object& ref = world_.AdoptAsset(std::move(asset));
      if (const json* fields = Find(a, "fields"))
        SetFields(dynamic_cast<engine::Bindable&>(ref), *fields, engine::FieldContext{&world_, nullptr, nullptr},
                  Where("asset '{0}'", name));
    }
  }

  void SetFields(engine::Bindable& target, const json& fields, const engine::FieldContext& ctx, const Where& where) {
    Object(fields, Where(where, ".fields"));
    const engine::TypeInfo* t = target.Type();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const engine::FieldInfo* f = t->FindField(it.key());
      if (!f && t->FindReadOnly(it.key())) Fail(Where(where, ", field '{0}'", it.key()), engine::ReadOnlyError(*t));
      if (!f || !f->stored) Fail(where, fmt::format("unknown field '{}' of {}", it.key(), t->name));
      try {
        f->read(target, it.value(), ctx);
      } catch (const std::exception& e) {
        Fail(Where(where, ", field '{0}'", it.key()), fmt::format("{} ({})", e.what(), f->typeName));
      }
    }
  }

  // Objects in scene order, each before its children, without recursion: the depth is bounded
  // by MAX_OBJECT_NESTING and nothing else.
  void CreateObjects(const json& roots) {
    struct Pending {
      const json* data;
      engine::GameObject* parent;
      int level;
      size_t index;  // in the parent's children, or among the roots
    };
    std::vector<Pending> todo;
    for (size_t i = roots.size(); i-- > 0;) todo.push_back({&roots[i], nullptr, 1, i});
    while (!todo.empty()) {
      Pending p = todo.back();
      todo.pop_back();
      const json* children = nullptr;
      engine::GameObject& obj = CreateObject(*p.data, p.parent, p.index, children);
      if (!children) continue;
      const Where where("object '{0}'", obj.Name());
      Array(*children, Where(where, ".children"));
      if (!children->empty() && p.level >= MAX_OBJECT_NESTING)
        Fail(where, fmt::format("children nested deeper than {} levels of objects", MAX_OBJECT_NESTING));
      for (size_t i = children->size(); i-- > 0;) todo.push_back({&(*children)[i], &obj, p.level + 1, i});
    }
  }

  // The object's children, to create after it, go to `children`.
  engine::GameObject& CreateObject(const json& o, engine::GameObject* parent, size_t index, const json*& children) {
    // By its name when it has one, else by its place: "objects[3]", "object 'Parent'.children[0]".
    const Where parentAt("object '{0}'", parent ? std::string_view(parent->Name()) : std::string_view());
    const Where place = parent ? Where(parentAt, ".children[{1}]", {}, index) : Where("objects[{1}]", {}, index);
    const std::string* named = NameOf(o);
    const Where at = named ? Where("object '{0}'", *named) : place;
    Object(o, at);
    static constexpr std::string_view KEYS[] = {"name", "tag", "active", "position", "rotation", "components", "machines", "children"};
    auto [name, tag, active, position, rotation, components, machines, kids] = Members(o, KEYS, at);
    children = kids;
    engine::GameObject& obj = world_.CreateObject(TextOf(name, "name", at), parent);
    const Where where("object '{0}'", obj.Name());
    if (tag) obj.SetTag(TextOf(tag, "tag", where));
    if (active) {
      if (!active->is_boolean()) Fail(Where(where, ", \"active\""), "expected true or false");
      obj.SetActive(active->get<bool>());
    }
    try {
      if (position) obj.transform().SetPosition(engine::ReadVector3(*position));
      if (rotation) obj.transform().SetEulerAngles(engine::ReadVector3(*rotation));
    } catch (const std::exception& e) {
      Fail(Where(where, ", transform"), e.what());
    }
    if (components) {
      const json& comps = Array(*components, Where(where, ".components"));
      for (size_t i = 0; i < comps.size(); ++i) AddComponent(obj, comps[i], Where(where, ", components[{1}]", {}, i));
    }
    if (machines) {
      Array(*machines, Where(where, ".machines"));
      for (size_t i = 0; i < machines->size(); ++i) AddMachine(obj, (*machines)[i], where, i);
    }
    return obj;
  }

  void AddComponent(engine::GameObject& obj, const json& c, const Where& at) {
    Object(c, at);
    static constexpr std::string_view KEYS[] = {"type", "enabled", "fields"};
    auto [typeText, enabled, fields] = Members(c, KEYS, at);
    std::string type = TextOf(typeText, "type", at);
    const engine::TypeInfo* info = reg_.FindType(type);
    if (!info || info->kind != engine::TypeKind::Component || type == "Fsm")
      Fail(at, fmt::format("unknown component type '{}'", type));
    std::unique_ptr<engine::Bindable> created = info->Create();
    auto* comp = dynamic_cast<engine::Component*>(created.release());
    engine::Component& ref = world_.AttachComponent(obj, std::unique_ptr<engine::Component>(comp));
    if (enabled) {
      const Where object("object '{0}'", obj.Name());
      const Where where(object, ", component {0}", info->name);
      if (!enabled->is_boolean()) Fail(Where(where, ", \"enabled\""), "expected true or false");
      ref.SetEnabled(enabled->get<bool>());
    }
    // Read in place once every object exists: the scene's JSON outlives the loading.
    if (fields) pending_.push_back({PendingRead::Kind::Fields, &obj, &ref, fields});
  }


  // A value read once every object exists, in scene order, as it may name a later object: the
  // fields of a component or an action, or the value of a variable.
  struct PendingRead {
    enum class Kind { Fields, Variable, Action };
    Kind kind;
    engine::GameObject* object;
    engine::Bindable* target;  // the component or the action
    const json* data;          // the fields or the value (an action may have no fields)
    fsm::Fsm* machine = nullptr;
    const fsm::State* state = nullptr;
    fsm::Variable* variable = nullptr;
    size_t index = 0;  // the action's place in its state
  };

  void ReadPending() {
    for (const PendingRead& p : pending_) {
      const Where object("object '{0}'", p.object->Name());
      if (p.kind == PendingRead::Kind::Fields) {
        SetFields(*p.target, *p.data, {&world_, p.object, nullptr}, Where(object, ", component {0}", p.target->Type()->name));
        continue;
      }
      const Where machine(object, ", machine '{0}'", p.machine->name);
      if (p.kind == PendingRead::Kind::Variable) {
        ReadVariable(*p.variable, *p.data, Where(machine, ", variable '{0}'", p.variable->name));
        continue;
      }
      const Where state(machine, ", state '{0}'", p.state->name);
      const Where action(state, ", action {0} (#{1})", p.target->Type()->name, p.index);
      if (p.data) SetFields(*p.target, *p.data, {&world_, p.object, p.machine}, action);
      CheckByName(static_cast<const fsm::Action&>(*p.target), {&world_, p.object, nullptr}, action);
    }
  }

  fsm::VarType ParseVarType(const std::string& t, const Where& where) const {
    static const std::pair<const char*, fsm::VarType> types[] = {
        {"bool", fsm::VarType::Bool},     {"int", fsm::VarType::Int},       {"float", fsm::VarType::Float},
        {"string", fsm::VarType::String}, {"vector3", fsm::VarType::Vector3}, {"object", fsm::VarType::Object},
        {"enum", fsm::VarType::Enum},     {"array", fsm::VarType::Array}};
    for (const auto& [name, type] : types)
      if (t == name) return type;
    Fail(where, fmt::format("unknown variable type '{}'", t));
  }

  // The value of `var` (an array: its elements) from `v`.
  void ReadVariable(fsm::Variable& var, const json& v, const Where& where) const {
    if (var.type == fsm::VarType::Array) {
      const json& items = Array(v, where);
      var.elements.resize(items.size());
      for (size_t k = 0; k < items.size(); ++k) ReadValue(var, var.elementType, var.elements[k], items[k], where);
    } else {
      ReadValue(var, var.type, var.value, v, where);
    }
  }

  void ReadValue(fsm::Variable& var, fsm::VarType type, fsm::Value& out, const json& v, const Where& where) const {
    engine::FieldContext ctx{&world_, nullptr, nullptr};
    try {
      switch (type) {
        case fsm::VarType::Bool: engine::FieldCodec<bool>::Read(out.b, v, ctx); break;
        case fsm::VarType::Int: engine::FieldCodec<int32_t>::Read(out.i, v, ctx); break;
        case fsm::VarType::Float: engine::FieldCodec<float>::Read(out.f, v, ctx); break;
        case fsm::VarType::String: engine::FieldCodec<std::string>::Read(out.s, v, ctx); break;
        case fsm::VarType::Vector3: engine::FieldCodec<glm::vec3>::Read(out.v, v, ctx); break;
        case fsm::VarType::Object: engine::FieldCodec<engine::Ref<engine::GameObject>>::Read(out.o, v, ctx); break;
        case fsm::VarType::Enum: {
          const engine::EnumInfo* e = reg_.FindEnum(var.enumType);
          if (!e) throw engine::FieldError(fmt::format("unknown enumeration '{}'", var.enumType));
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
        case fsm::VarType::Array: throw engine::FieldError("arrays cannot nest");
      }
    } catch (const engine::FieldError& e) {
      Fail(where, e.what());
    }
  }

  void AddMachine(engine::GameObject& obj, const json& m, const Where& objWhere, size_t index) {
    const std::string* named = NameOf(m);
    const Where at = named ? Where(objWhere, ", machine '{0}'", *named) : Where(objWhere, ", machines[{1}]", {}, index);
    Object(m, at);
    static constexpr std::string_view KEYS[] = {"name", "keepDelayedEventsOnStateExit", "variables", "events", "states", "start"};
    auto [name, keep, vars, events, list, start] = Members(m, KEYS, at);
    auto& machine = world_.AddComponent<fsm::Fsm>(obj);
    machine.name = TextOf(name, "name", at);
    const Where where(objWhere, ", machine '{0}'", machine.name);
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
        if (!events_.Add(event, &e)) Fail(where, fmt::format("event '{}' declared twice", event));
        machine.AddEvent(event);
      }
    }
    static const json NO_STATES = json::array();
    const json& states = list ? Array(*list, Where(where, ".states")) : NO_STATES;
    if (states.empty()) Fail(where, "a machine needs at least one state");
    machine.ReserveStates(states.size());
    for (size_t i = 0; i < states.size(); ++i) {
      const json& s = states[i];
      const std::string* sn = NameOf(s);
      const Where sat = sn ? Where(where, ", state '{0}'", *sn) : Where(where, ", states[{1}]", {}, i);
      Object(s, sat);
      std::string sname = Text(s, "name", sat);
      if (states_.Find(sname)) Fail(Where(where, ", state '{0}'", sname), "declared twice");
      fsm::State& state = machine.AddState(std::move(sname));
      states_.Add(state.name, &state);
    }
    if (start) {
      std::string first = TextOf(start, "start", where);
      fsm::State* st = states_.Find(first);
      if (!st) Fail(where, fmt::format("unknown start state '{}'", first));
      machine.SetStartState(*st);
    }
    for (size_t k = 0; k < states.size(); ++k) AddStateBody(obj, machine, *machine.States()[k], states[k], where);
  }

  void AddVariables(engine::GameObject& obj, fsm::Fsm& machine, const json& vars, const Where& where) {
    for (size_t i = 0; i < vars.size(); ++i) {
      const json& v = vars[i];
      const std::string* named = NameOf(v);
      const Where vat = named ? Where(where, ", variable '{0}'", *named) : Where(where, ", variables[{1}]", {}, i);
      Object(v, vat);
      CheckKeys(v, {"name", "type", "value", "enumType", "elementType"}, vat);
      std::string name = Text(v, "name", vat);
      const Where vw(where, ", variable '{0}'", name);
      if (variables_.Find(name)) Fail(vw, "declared twice");
      fsm::VarType type = ParseVarType(Text(v, "type", vw), vw);
      fsm::Variable& var = machine.AddVariable(name, type);
      variables_.Add(var.name, &var);
      if (type == fsm::VarType::Array) {
        var.elementType = ParseVarType(Text(v, "elementType", vw), vw);
        if (var.elementType == fsm::VarType::Array) Fail(vw, "arrays cannot nest");
      }
      if (type == fsm::VarType::Enum || (type == fsm::VarType::Array && var.elementType == fsm::VarType::Enum)) {
        var.enumType = Text(v, "enumType", vw);
        if (!reg_.FindEnum(var.enumType)) Fail(vw, fmt::format("unknown enumeration '{}'", var.enumType));
      }
      // Read once every object exists, as field values are: an object variable may name a later object.
      if (const json* value = Find(v, "value"))
        pending_.push_back({PendingRead::Kind::Variable, &obj, nullptr, value, &machine, nullptr, &var});
    }
  }

  void AddStateBody(engine::GameObject& obj, fsm::Fsm& machine, fsm::State& state, const json& s, const Where& where) {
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
        if (!info || info->kind != engine::TypeKind::Action) Fail(aw, fmt::format("unknown action type '{}'", type));
        std::unique_ptr<engine::Bindable> created = info->Create();
        created->ResetToEditorDefaults();
        auto* action = static_cast<fsm::Action*>(created.release());
        machine.AddAction(state, std::unique_ptr<fsm::Action>(action));
        pending_.push_back({PendingRead::Kind::Action, &obj, action, fields, &machine, &state, nullptr, i});
      }
    }
    if (transitions) {
      const json& tr = Object(*transitions, Where(sw, ".transitions"));
      state.transitions.reserve(tr.size());
      for (auto it = tr.begin(); it != tr.end(); ++it) {
        if (it.key() != fsm::FINISHED_EVENT && !events_.Find(it.key()))
          Fail(sw, fmt::format("transition on unknown event '{}'", it.key()));
        if (!it.value().is_string()) Fail(sw, fmt::format("transition on '{}' must name a state", it.key()));
        fsm::State* target = states_.Find(it.value().get_ref<const std::string&>());
        if (!target) Fail(sw, fmt::format("transition to unknown state '{}'", it.value().get<std::string>()));
        state.transitions.push_back(fsm::Transition{it.key(), target});
      }
    }
  }

  // The built-in actions that call or set by name hold the component type, the operation and
  // the field as text: check them now, so that a misspelt name refuses the scene.
  void CheckByName(const fsm::Action& action, const engine::FieldContext& ctx, const Where& where) const {
    auto componentType = [&](const std::string& type) {
      const engine::TypeInfo* info = reg_.FindType(type);
      if (!info || info->kind != engine::TypeKind::Component)
        Fail(Where(where, ", field 'component'"), fmt::format("unknown component type '{}'", type));
      return info;
    };
    if (auto* call = dynamic_cast<const CallOperation*>(&action)) {
      const engine::TypeInfo* info = componentType(call->component);
      const engine::OpInfo* op = info->FindOp(call->op);
      if (!op || !op->isPublic) Fail(Where(where, ", field 'op'"), fmt::format("unknown operation '{}' of {}", call->op, info->name));
      if (op->argType.empty() && !call->arg.is_null())
        Fail(Where(where, ", field 'arg'"), fmt::format("operation '{}' takes no argument", op->name));
    } else if (auto* set = dynamic_cast<const SetField*>(&action)) {
      const engine::TypeInfo* info = componentType(set->component);
      if (info->FindReadOnly(set->field))
        Fail(Where(where, ", field 'field' ('{0}')", set->field), engine::ReadOnlyError(*info));
      if (!info->FindField(set->field))
        Fail(Where(where, ", field 'field'"), fmt::format("unknown field '{}' of {}", set->field, info->name));
      // The value's type, checked on a scratch instance (one per type for the whole scene).
      auto& scratch = scratch_[info];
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
  void CheckTime(const fsm::FsmFloat& time, const Where& where) const {
    if (!time.IsBound() && !std::isfinite(time.Value())) Fail(where, "a time must be a finite number");
  }

  // --- timeline ---

  engine::GameObject& TimelineObject(const json& e, const Where& where) const {
    std::string name = Text(e, "object", where);
    engine::GameObject* o = world_.FindObject(name);
    if (!o) Fail(where, fmt::format("no object named '{}'", name));
    return *o;
  }
  engine::Component& TimelineComponent(const json& e, const Where& where) const {
    engine::GameObject& o = TimelineObject(e, where);
    std::string type = Text(e, "component", where);
    for (engine::Component* c : o.Components())
      if (c->Type() && c->Type()->name == type) return *c;
    Fail(where, fmt::format("object '{}' has no {} component", o.Name(), type));
  }
  fsm::Fsm& TimelineMachine(const json& e, const Where& where) const {
    engine::GameObject& o = TimelineObject(e, where);
    std::string name = Text(e, "machine", where);
    fsm::Fsm* m = fsm::Fsm::Find(o, name);
    if (!m) Fail(where, fmt::format("object '{}' has no machine '{}'", o.Name(), name));
    return *m;
  }

  static engine::TouchPhase ParsePhase(const std::string& p) {
    if (p == "began") return engine::TouchPhase::Began;
    if (p == "moved") return engine::TouchPhase::Moved;
    if (p == "stationary") return engine::TouchPhase::Stationary;
    if (p == "ended") return engine::TouchPhase::Ended;
    if (p == "canceled") return engine::TouchPhase::Canceled;
    throw engine::FieldError("unknown touch phase '" + p + "'");
  }

  std::vector<engine::Touch> ReadTouches(const json& list, const Where& at) const {
    std::vector<engine::Touch> out;
    Array(list, Where(at, ", \"touches\""));
    for (size_t i = 0; i < list.size(); ++i) {
      const json& t = list[i];
      const Where where(at, ", touches[{1}]", {}, i);
      Object(t, where);
      CheckKeys(t, {"id", "x", "y", "dx", "dy", "phase", "deltaTime", "tapCount"}, where);
      engine::Touch touch;
      touch.fingerId = Whole(t, "id", where, INT32_MIN, INT32_MAX, 0);
      touch.position = {Finite(t, "x", where, 0.0f), Finite(t, "y", where, 0.0f)};
      touch.deltaPosition = {Finite(t, "dx", where, 0.0f), Finite(t, "dy", where, 0.0f)};
      try {
        touch.phase = ParsePhase(t.contains("phase") ? Text(t, "phase", where) : std::string("moved"));
      } catch (const engine::FieldError& e) {
        Fail(where, e.what());
      }
      touch.deltaTime = Finite(t, "deltaTime", where, 0.0f);
      if (touch.deltaTime < 0.0f) Fail(where, "\"deltaTime\" must not be negative");
      touch.tapCount = Whole(t, "tapCount", where, 0, INT32_MAX, 1);
      out.push_back(touch);
    }
    return out;
  }

  void LoadTimeline(const json& tl, Timeline& timeline) {
    Array(tl, Where("timeline"));
    for (size_t i = 0; i < tl.size(); ++i) {
      const Where at("timeline[{1}]", {}, i);
      const json& e = Object(tl[i], at);
      if (!e.contains("frame")) Fail(at, "missing \"frame\"");
      const int frame = Whole(e, "frame", at, 1, INT32_MAX, 1);
      std::string what = Text(e, "do", at);
      const Where did(at, " ({0})", what);
      const json* object = Find(e, "object");
      const Where where = object && object->is_string() ? Where(did, ", object '{0}'", object->get_ref<const std::string&>()) : did;
      if (IsGesture(what)) {
        AddGesture(timeline, e, frame, source_ + ": " + where.Text());
        continue;
      }
      Timeline::Entry entry;
      entry.frame = frame;
      entry.where = source_ + ": " + where.Text();
      entry.apply = ParseEntry(what, e, where, timeline);
      entry.input = what == "touches" || what == "mouse" || what == "key";
      timeline.Add(std::move(entry));
    }
  }

  std::function<void(engine::World&)> ParseEntry(const std::string& what, const json& e, const Where& where,
                                                 Timeline& timeline) {
    engine::World* w = &world_;
    if (what == "invoke") {
      CheckKeys(e, {"frame", "do", "object", "component", "op", "arg"}, where);
      engine::Component* c = &TimelineComponent(e, where);
      std::string op = Text(e, "op", where);
      const engine::OpInfo* info = c->Type()->FindOp(op);
      if (!info || !info->isPublic) Fail(where, fmt::format("unknown operation '{}' of {}", op, c->Type()->name));
      bool hasArg = e.contains("arg");
      if (hasArg && info->argType.empty()) Fail(where, fmt::format("operation '{}' takes no argument", op));
      json arg = hasArg ? e["arg"] : json();
      return [c, op, arg, hasArg, w](engine::World&) {
        try {
          engine::Status s = engine::InvokeByName(*c, op, hasArg ? &arg : nullptr, {w, &c->gameObject(), nullptr});
          if (!s.Ok()) w->Log(engine::LogLevel::Error, s.error);
        } catch (...) {
          w->LogException(std::current_exception());
        }
      };
    }
    if (what == "set") {
      CheckKeys(e, {"frame", "do", "object", "component", "field", "value"}, where);
      engine::Component* c = &TimelineComponent(e, where);
      std::string field = Text(e, "field", where);
      if (c->Type()->FindReadOnly(field)) Fail(Where(where, ", field '{0}'", field), engine::ReadOnlyError(*c->Type()));
      if (!c->Type()->FindField(field)) Fail(where, fmt::format("unknown field '{}' of {}", field, c->Type()->name));
      if (!e.contains("value")) Fail(where, "missing \"value\"");
      json value = e["value"];
      // Check the value's type now, on a scratch instance.
      auto scratch = c->Type()->Create();
      engine::Status check = engine::SetFieldByName(*scratch, field, value, {w, &c->gameObject(), nullptr});
      if (!check.Ok()) Fail(where, check.error);
      return [c, field, value, w](engine::World&) {
        engine::Status s = engine::SetFieldByName(*c, field, value, {w, &c->gameObject(), nullptr});
        if (!s.Ok()) w->Log(engine::LogLevel::Error, s.error);
      };
    }
    if (what == "setVariable") {
      CheckKeys(e, {"frame", "do", "object", "machine", "variable", "value"}, where);
      fsm::Fsm* m = &TimelineMachine(e, where);
      std::string name = Text(e, "variable", where);
      fsm::Variable* var = m->FindVariable(name);
      if (!var) Fail(where, fmt::format("machine '{}' has no variable '{}'", m->name, name));
      if (!e.contains("value")) Fail(where, "missing \"value\"");
      fsm::Variable parsed = *var;
      ReadVariable(parsed, e["value"], Where(where, ", variable '{0}'", name));
      return [var, parsed](engine::World&) {
        var->value = parsed.value;
        var->elements = parsed.elements;
      };
    }
    if (what == "event") {
      CheckKeys(e, {"frame", "do", "object", "machine", "event"}, where);
      fsm::Fsm* m = &TimelineMachine(e, where);
      std::string ev = Text(e, "event", where);
      if (!m->HasEvent(ev)) Fail(where, fmt::format("unknown event '{}' of machine '{}'", ev, m->name));
      return [m, ev](engine::World&) { m->SendEvent(ev); };
    }
    if (what == "enable") {
      CheckKeys(e, {"frame", "do", "object", "component", "enabled"}, where);
      engine::Component* c = &TimelineComponent(e, where);
      if (!e.contains("enabled") || !e["enabled"].is_boolean()) Fail(where, "\"enabled\" must be true or false");
      bool en = e["enabled"].get<bool>();
      return [c, en](engine::World&) { c->SetEnabled(en); };
    }
    if (what == "active") {
      CheckKeys(e, {"frame", "do", "object", "active"}, where);
      engine::GameObject* o = &TimelineObject(e, where);
      if (!e.contains("active") || !e["active"].is_boolean()) Fail(where, "\"active\" must be true or false");
      bool a = e["active"].get<bool>();
      return [o, a](engine::World&) { o->SetActive(a); };
    }
    if (what == "timeScale") {
      CheckKeys(e, {"frame", "do", "value"}, where);
      if (!e.contains("value")) Fail(where, "missing \"value\"");
      float v = TimeScale(e, "value", where, 1.0f);
      return [v](engine::World& world) { world.SetTimeScale(v); };
    }
    if (what == "screen") {
      CheckKeys(e, {"frame", "do", "width", "height"}, where);
      if (!e.contains("width") || !e["width"].is_number_integer() || !e.contains("height") ||
          !e["height"].is_number_integer())
        Fail(where, "\"width\" and \"height\" must be whole pixels");
      std::pair<int, int> size = ScreenSize(e["width"], e["height"], where);
      int wd = size.first, ht = size.second;
      return [wd, ht](engine::World& world) { world.GetScreen().SetResolution(wd, ht, true); };
    }
    if (what == "touches") {
      CheckKeys(e, {"frame", "do", "touches", "frames"}, where);
      static const json NO_TOUCHES = json::array();
      std::vector<engine::Touch> touches = ReadTouches(e.contains("touches") ? e["touches"] : NO_TOUCHES, where);
      int frames = Whole(e, "frames", where, 1, INT32_MAX, 1);
      Timeline* t = &timeline;
      return [t, touches, frames](engine::World&) { t->HoldTouches(touches, frames); };
    }
    if (what == "mouse") {
      CheckKeys(e, {"frame", "do", "button", "x", "y"}, where);
      std::optional<bool> button;
      if (e.contains("button")) {
        if (!e["button"].is_boolean()) Fail(where, "\"button\" must be true or false");
        button = e["button"].get<bool>();
      }
      float x = Finite(e, "x", where, 0.0f);
      float y = Finite(e, "y", where, 0.0f);
      return [button, x, y](engine::World& world) {
        if (button) world.GetInput().SetMouseButton(0, *button);
        world.GetInput().SetMouseAxes(x, y);
      };
    }
    if (what == "key") {
      CheckKeys(e, {"frame", "do", "key", "down"}, where);
      std::string key = Text(e, "key", where);
      if (!e.contains("down") || !e["down"].is_boolean()) Fail(where, "\"down\" must be true or false");
      bool down = e["down"].get<bool>();
      return [key, down](engine::World& world) { world.GetInput().SetKey(key, down); };
    }
    if (what == "service") {
      CheckKeys(e, {"frame", "do", "service", "settings"}, where);
      std::string key = Text(e, "service", where);
      const engine::ServiceEntry* entry = reg_.FindService(key);
      if (!entry) Fail(where, fmt::format("unknown service '{}'", key));
      if (!entry->change) Fail(where, fmt::format("the {} service cannot change during a run", key));
      if (!e.contains("settings")) Fail(where, "missing \"settings\"");
      try {
        return entry->change(world_, e["settings"]);
      } catch (const engine::SettingError& ex) {
        std::string path = engine::SettingError::SettingPath(Where(where, ", settings").Text(), ex.Setting());
        Fail(Where("{0}", path), ex.Problem());
      } catch (const std::exception& ex) {
        Fail(Where(where, ", settings"), ex.what());
      }
    }
    if (what == "inspect") {
      CheckKeys(e, {"frame", "do", "object", "component", "machine", "state", "action", "asset"}, where);
      if (e.contains("asset")) {
        std::string name = Text(e, "asset", where);
        engine::Bindable* a = world_.FindAsset<engine::Bindable>(name);
        if (!a || !a->Type()) Fail(where, fmt::format("no asset named '{}'", name));
        return InspectAsset(*a, name);
      }
      if (!e.contains("object")) {
        for (const char* key : {"component", "machine", "state", "action"})
          if (e.contains(key)) Fail(where, fmt::format("\"{}\" needs an \"object\"", key));
        return InspectEngine();
      }
      if (e.contains("component")) return InspectComponent(TimelineComponent(e, where));
      if (e.contains("machine")) {
        fsm::Fsm& m = TimelineMachine(e, where);
        if (!e.contains("state") && !e.contains("action")) return InspectMachine(m);
        std::string sname = Text(e, "state", where);
        fsm::State* st = m.FindState(sname);
        if (!st) Fail(where, fmt::format("machine '{}' has no state '{}'", m.name, sname));
        const json& index = e.contains("action") ? e["action"] : json();
        if (!index.is_number_unsigned() || index.get<uint64_t>() >= st->actions.size())
          Fail(where, fmt::format("\"action\" must be the index of an action of state '{}' (it has {})", sname,
                                  st->actions.size()));
        return InspectAction(m, *st, index.get<size_t>());
      }
      if (e.contains("state") || e.contains("action")) Fail(where, "\"state\" and \"action\" need a \"machine\"");
      return InspectObject(TimelineObject(e, where));
    }
    Fail(where, fmt::format("unknown timeline entry '{}'", what));
  }

  engine::World& world_;
  const engine::Registry& reg_;
  std::string source_;
  std::vector<PendingRead> pending_;
  NameTable<fsm::Variable> variables_;  // of the machine being read
  NameTable<const json> events_;
  NameTable<fsm::State> states_;
  mutable std::unordered_map<const engine::TypeInfo*, std::unique_ptr<engine::Bindable>> scratch_;
};

}  // namespace

LoadedScene LoadScene(engine::World& world, const engine::Registry& registry, const json& data,
                      const std::string& sourceName) {
  Loader loader(world, registry, sourceName);
  return loader.Load(data);
}

LoadedScene LoadSceneText(engine::World& world, const engine::Registry& registry, const std::string& text,
                          const std::string& sourceName) {
  json data = ParseSceneText(text, sourceName);
  return LoadScene(world, registry, data, sourceName);
}

LoadedScene LoadSceneFile(engine::World& world, const engine::Registry& registry, const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw SceneError(fmt::format("{}: is a folder, not a scene file", path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneError(fmt::format("{}: cannot open the scene file", path));
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw SceneError(fmt::format("{}: cannot read the scene file", path));
  return LoadSceneText(world, registry, buffer.str(), path);
}

}  // namespace scene
