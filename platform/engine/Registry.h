// The by-name type registry: scene-data names, stored fields and public operations of every
// component and action type, the enumerations, and the platform services' scene settings.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class World;
class GameObject;
struct TypeInfo;

// Anything whose fields and operations are reachable by name.
class Bindable {
 public:
  virtual ~Bindable() = default;
  const TypeInfo* Type() const { return type_; }
  void SetType(const TypeInfo* type) { type_ = type; }
  // The defaults an editor gives a newly added instance (an action's reset step).
  virtual void ResetToEditorDefaults() {}

 private:
  const TypeInfo* type_ = nullptr;
};

// A field value or argument that scene data or a call by name got wrong.
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A service setting that scene data got wrong: where it is within that service's settings (such
// as "rewarded.loads[1].code"; empty: the settings as a whole) and what is wrong. A reader names
// only these; whoever handed it the settings names the file and the service.
class SettingError : public FieldError {
 public:
  SettingError(std::string setting, std::string problem);
  const std::string& Setting() const { return setting_; }
  const std::string& Problem() const { return problem_; }
  // The same fault, found by a reader of the setting or list entry `parent`.
  SettingError Within(const std::string& parent) const { return SettingError(SettingPath(parent, setting_), problem_); }
  // `inner` (a key or "[i]") within `outer`; either may be empty.
  static std::string SettingPath(const std::string& outer, const std::string& inner);
  // Refuses `settings` (at `where`) unless it is an object whose keys are all `allowed`.
  static void CheckKeys(const nlohmann::json& settings, std::initializer_list<const char*> allowed,
                        const std::string& where);

 private:
  std::string setting_;
  std::string problem_;
};

// Where a value read by name is resolved: object references by name in the world, variable
// bindings in the owner's state machine.
struct FieldContext {
  World* world = nullptr;
  GameObject* owner = nullptr;
  const void* machine = nullptr;  // the fsm::Fsm of an action, for variable bindings
};

// The editor marks of a field are hints for whoever edits the scene, except variableOnly, which
// the loader enforces because the editor never lets such a field hold a fixed value.
struct FieldInfo {
  std::string name;
  std::string typeName;
  std::string group;    // editor heading shown above the field
  std::string title;    // shown in the editor in place of the field name
  std::string tooltip;  // editor help text
  std::string checkComponent;  // the editor warns when the chosen object has no such component
  double sliderMin = 0, sliderMax = 0;  // an editor slider when sliderMin < sliderMax
  bool stored = true;   // stored with the scene data (false: set by name only)
  bool required = false;  // marked required in the editor (a hint only)
  bool hidden = false;  // not shown in the editor's inspector
  bool variableOnly = false;  // must be bound to a state-machine variable, never a fixed value
  bool HasSlider() const { return sliderMin < sliderMax; }
  std::function<void(Bindable&, const nlohmann::json&, const FieldContext&)> read;
  std::function<void(const Bindable&, nlohmann::json&)> write;
};

struct OpInfo {
  std::string name;
  std::string argType;  // empty: no argument
  bool isPublic = true; // false: reachable by named timers only
  std::function<void(Bindable&, const nlohmann::json* arg, const FieldContext&)> invoke;
};

enum class TypeKind { Component, Action, Asset };

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

struct TypeInfo {
  std::string name;
  TypeKind kind = TypeKind::Component;
  std::string category;  // the editor's action category
  std::string help;      // the editor's description of the type
  std::string summary;   // one line for scene authors (play --types)
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::function<std::unique_ptr<Bindable>()> create;
  const std::type_info* cppType = nullptr;
  int steps = 3;  // components: the per-frame steps the class defines (STEP_ flags)
  // Read-only inspection values: state that inspection prints and scene data may not set
  // (only `name`, `typeName` and `write` are used).
  std::vector<FieldInfo> readOnly;
  StringMap<size_t> fieldIndex;
  StringMap<size_t> opIndex;

  const FieldInfo* FindField(std::string_view n) const {
    auto it = fieldIndex.find(n);
    return it == fieldIndex.end() ? nullptr : &fields[it->second];
  }
  const FieldInfo* FindReadOnly(std::string_view n) const {
    for (const auto& f : readOnly)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* FindOp(std::string_view n) const {
    auto it = opIndex.find(n);
    return it == opIndex.end() ? nullptr : &ops[it->second];
  }
  std::unique_ptr<Bindable> Create() const {
    auto obj = create();
    obj->SetType(this);
    return obj;
  }
};

struct EnumInfo {
  std::string name;  // qualified by its holder, such as "Enums.TutorialSteps"
  std::vector<std::pair<std::string, int32_t>> members;
  const std::pair<std::string, int32_t>* FindMember(std::string_view n) const {
    for (const auto& m : members)
      if (m.first == n) return &m;
    return nullptr;
  }
};

// A platform service whose simulated behaviour scene data may script under "services".
struct ServiceEntry {
  std::string key;
  std::function<void(World&)> install;  // installs the simulated implementation
  // Reads the scene's settings of the service. It and `change` throw SettingError (or FieldError)
  // naming the setting alone: the loader names the file and the service.
  std::function<void(World&, const nlohmann::json&)> configure;
  // Checks the settings of a change in mid-run (a timeline entry) when the scene loads, and
  // returns what applies it; unset: the service's behaviour is fixed once the scene has loaded.
  std::function<std::function<void(World&)>(World&, const nlohmann::json&)> change;
};

template <class T>
class TypeBuilder;

class Registry {
 public:
  template <class T>
  TypeInfo& Register(std::string name);

  EnumInfo& RegisterEnum(std::string qualifiedName, std::vector<std::pair<std::string, int32_t>> members);
  void RegisterService(ServiceEntry entry);

  const TypeInfo* FindType(std::string_view name) const;
  const TypeInfo* FindType(const std::type_info& cppType) const;
  const EnumInfo* FindEnum(std::string_view name) const;
  const ServiceEntry* FindService(std::string_view key) const;
  // Finds the registered type of an instance created outside the registry (by C++ type name).
  const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return types_; }
  const std::vector<std::unique_ptr<EnumInfo>>& Enums() const { return enums_; }
  const std::vector<ServiceEntry>& Services() const { return services_; }

  // Installs every registered service's simulated implementation into a world.
  void InstallServices(World& world) const;

 private:
  TypeInfo& Add(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  StringMap<TypeInfo*> typeIndex_;
  std::unordered_map<std::type_index, TypeInfo*> cppTypeIndex_;
  std::vector<std::unique_ptr<EnumInfo>> enums_;
  StringMap<EnumInfo*> enumIndex_;
  std::vector<ServiceEntry> services_;
};

// Result of a set or call by name: empty when it worked, else what went wrong.
struct Status {
  std::string error;
  bool Ok() const { return error.empty(); }
  static Status Fail(std::string e) { return Status{std::move(e)}; }
};

Status SetFieldByName(Bindable& target, std::string_view field, const nlohmann::json& value, const FieldContext& ctx);
Status InvokeByName(Bindable& target, std::string_view op, const nlohmann::json* arg, const FieldContext& ctx);
// Reads every field into a JSON object (for inspection and --types).
void WriteFields(const Bindable& target, nlohmann::json& out);
// What refuses an attempt to set a read-only inspection value: "read-only inspection value of T".
std::string ReadOnlyError(const TypeInfo& type);

}  // namespace engine
