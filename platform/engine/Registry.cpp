#include "Registry.h"

#include "CallArg.h"

#include <cxxabi.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Binding.h"

namespace engine {

SettingError::SettingError(std::string setting, std::string problem)
    : FieldError(setting.empty() ? problem : setting + ": " + problem), setting_(std::move(setting)),
      problem_(std::move(problem)) {}

std::string SettingError::SettingPath(const std::string& outer, const std::string& inner) {
  if (outer.empty()) return inner;
  if (inner.empty()) return outer;
  return inner.front() == '[' ? outer + inner : outer + "." + inner;
}

void SettingError::CheckKeys(const nlohmann::json& settings, std::initializer_list<const char*> allowed,
                             const std::string& where) {
  if (!settings.is_object()) throw SettingError(where, "expected an object");
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) throw SettingError(SettingPath(where, it.key()), "unknown setting");
  }
}

TypeInfo& Registry::Add(std::unique_ptr<TypeInfo> info) {
  if (typeIndex_.count(info->name)) throw std::logic_error("type registered twice: " + info->name);
  TypeInfo& ref = *info;
  typeIndex_[ref.name] = &ref;
  if (ref.cppType) cppTypeIndex_.emplace(std::type_index(*ref.cppType), &ref);
  types_.push_back(std::move(info));
  return ref;
}

EnumInfo& Registry::RegisterEnum(std::string qualifiedName, std::vector<std::pair<std::string, int32_t>> members) {
  auto e = std::make_unique<EnumInfo>();
  e->name = std::move(qualifiedName);
  e->members = std::move(members);
  EnumInfo& ref = *e;
  enumIndex_[ref.name] = &ref;
  enums_.push_back(std::move(e));
  return ref;
}

void Registry::RegisterService(ServiceEntry entry) { services_.push_back(std::move(entry)); }

const TypeInfo* Registry::FindType(std::string_view name) const {
  auto it = typeIndex_.find(name);
  return it == typeIndex_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::FindType(const std::type_info& cppType) const {
  auto it = cppTypeIndex_.find(std::type_index(cppType));
  return it == cppTypeIndex_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::FindEnum(std::string_view name) const {
  auto it = enumIndex_.find(name);
  return it == enumIndex_.end() ? nullptr : it->second;
}

// The result points into the services_ vector, so a later RegisterService may invalidate it.
const ServiceEntry* Registry::FindService(std::string_view key) const {
  for (const auto& s : services_)
    if (s.key == key) return &s;
  return nullptr;
}

void Registry::InstallServices(World& world) const {
  for (const auto& s : services_)
    if (s.install) s.install(world);
}

Status SetFieldByName(Bindable& target, std::string_view field, const nlohmann::json& value, const FieldContext& ctx) {
  const TypeInfo* t = target.Type();
  if (!t) return Status::Fail("the object has no registered type");
  const FieldInfo* f = t->FindField(field);
  if (!f && t->FindReadOnly(field)) return Status::Fail("field '" + std::string(field) + "': " + ReadOnlyError(*t));
  if (!f) return Status::Fail("unknown field '" + std::string(field) + "' of " + t->name);
  try {
    f->read(target, value, ctx);
  } catch (const FieldError& e) {
    return Status::Fail("field '" + f->name + "' of " + t->name + " (" + f->typeName + "): " + e.what());
  }
  return {};
}

Status InvokeByName(Bindable& target, std::string_view op, const nlohmann::json* arg, const FieldContext& ctx) {
  const TypeInfo* t = target.Type();
  if (!t) return Status::Fail("the object has no registered type");
  const OpInfo* o = t->FindOp(op);
  // A non-public operation gets the same answer as one that does not exist.
  if (!o || !o->isPublic) return Status::Fail("unknown operation '" + std::string(op) + "' of " + t->name);
  // A JSON null counts as no argument, so an operation without an argument type accepts both a
  // null pointer and a null value.
  if (o->argType.empty() && arg && !arg->is_null())
    return Status::Fail("operation '" + o->name + "' of " + t->name + " takes no argument");
  try {
    o->invoke(target, arg, ctx);
  } catch (const FieldError& e) {
    return Status::Fail("argument of '" + o->name + "' of " + t->name + " (" + o->argType + "): " + e.what());
  }
  return {};
}

void WriteFields(const Bindable& target, nlohmann::json& out) {
  out = nlohmann::json::object();
  if (!target.Type()) return;
  for (const auto& f : target.Type()->fields) {
    nlohmann::json v;
    f.write(target, v);
    out[f.name] = std::move(v);
  }
}

std::string ReadOnlyError(const TypeInfo& type) {
  return "a read-only inspection value of " + type.name + ", which scene data cannot set";
}

std::string ObjectPath(const GameObject& object) {
  std::string path = object.Name();
  for (const GameObject* p = object.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
  return path;
}

// JSON has no notation for NaN or the infinities, so they travel as the three strings that
// WriteNumber produces.
double ReadNumber(const nlohmann::json& in) {
  if (in.is_number()) return in.get<double>();
  if (in.is_string()) {
    const auto& s = in.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  throw FieldError("expected a number (or \"NaN\", \"Infinity\", \"-Infinity\")");
}

std::optional<int64_t> WholeNumber(const nlohmann::json& in) {
  if (in.is_number_unsigned()) {
    auto u = in.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (in.is_number_integer()) return in.get<int64_t>();
  return std::nullopt;
}

void WriteNumber(double v, nlohmann::json& out) {
  if (std::isnan(v))
    out = "NaN";
  else if (std::isinf(v))
    out = v > 0 ? "Infinity" : "-Infinity";
  else
    out = v;
}

void WriteNumber(float v, nlohmann::json& out) {
  if (std::isnan(v) || std::isinf(v))
    WriteNumber(static_cast<double>(v), out);
  else
    out = nlohmann::json::parse(FloatJson(v));
}

glm::vec3 ReadVector3(const nlohmann::json& in) {
  if (in.is_array() && in.size() == 3)
    return {static_cast<float>(ReadNumber(in[0])), static_cast<float>(ReadNumber(in[1])),
            static_cast<float>(ReadNumber(in[2]))};
  // The keys are checked first because indexing a const JSON object needs a key that exists;
  // additional keys are ignored.
  if (in.is_object() && in.contains("x") && in.contains("y") && in.contains("z"))
    return {static_cast<float>(ReadNumber(in["x"])), static_cast<float>(ReadNumber(in["y"])),
            static_cast<float>(ReadNumber(in["z"]))};
  throw FieldError("expected a vector [x, y, z]");
}

void WriteVector3(glm::vec3 v, nlohmann::json& out) {
  out = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) {
    nlohmann::json n;
    WriteNumber(v[i], n);
    out.push_back(n);
  }
}

GameObject& ResolveObject(const nlohmann::json& in, const FieldContext& ctx) {
  if (!in.is_string()) throw FieldError("expected the name or path of a scene object");
  const auto& name = in.get_ref<const std::string&>();
  // Without a world in the context the lookup fails with the same error as an unknown name.
  GameObject* o = ctx.world ? ctx.world->FindObject(name) : nullptr;
  if (!o) throw FieldError("no scene object named '" + name + "'");
  return *o;
}

std::string ObjectTypeName(const std::type_info& t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  // The demangled text is copied before its malloc'ed buffer is freed; if demangling fails, the
  // raw name is used.
  std::string name = status == 0 && d ? d : t.name();
  std::free(d);
  // Keeps what follows the last "::": in "engine::Mesh" it is found at 6, so substr(8) gives
  // "Mesh".
  auto pos = name.rfind("::");
  return pos == std::string::npos ? name : name.substr(pos + 2);
}

void Camera::Bind(TypeBuilder<Camera>& b) {
  b.Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView);
}

}  // namespace engine
