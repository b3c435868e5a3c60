// The binding blocks: how a type declares its fields and operations for scene data, and how
// field values are read from and written to scene data.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "GameObject.h"
#include "Registry.h"
#include "World.h"

namespace engine {

// Reads a number as scene data writes it: a JSON number, or "NaN", "Infinity", "-Infinity".
double ReadNumber(const nlohmann::json& in);
void WriteNumber(double value, nlohmann::json& out);
// A float as the shortest number that reads back as the same float (0.033333335).
void WriteNumber(float value, nlohmann::json& out);
// A JSON whole number as a signed 64-bit value; none when the value is no whole number or
// lies beyond that range (the JSON library keeps large positive numbers unsigned).
std::optional<int64_t> WholeNumber(const nlohmann::json& in);

// FieldCodec<T>: TypeName(), Read(T&, json, ctx) throwing FieldError, Write(const T&, json&).
template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
  static std::string TypeName() { return "bool"; }
  static void Read(bool& v, const nlohmann::json& in, const FieldContext&) {
    // Strict: 0, 1 and "true" are refused, not converted.
    if (!in.is_boolean()) throw FieldError("expected true or false");
    v = in.get<bool>();
  }
  static void Write(const bool& v, nlohmann::json& out) { out = v; }
};

template <>
struct FieldCodec<int32_t> {
  static std::string TypeName() { return "int"; }
  static void Read(int32_t& v, const nlohmann::json& in, const FieldContext&) {
    if (!in.is_number_integer()) throw FieldError("expected a whole number");
    std::optional<int64_t> n = WholeNumber(in);
    if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
      throw FieldError("whole number outside the 32-bit range");
    v = static_cast<int32_t>(*n);
  }
  static void Write(const int32_t& v, nlohmann::json& out) { out = v; }
};

template <>
struct FieldCodec<float> {
  static std::string TypeName() { return "float"; }
  // Parsed as double, then rounded to the nearest float.
  static void Read(float& v, const nlohmann::json& in, const FieldContext&) { v = static_cast<float>(ReadNumber(in)); }
  static void Write(const float& v, nlohmann::json& out) { WriteNumber(v, out); }
};

template <>
struct FieldCodec<double> {
  static std::string TypeName() { return "double"; }
  static void Read(double& v, const nlohmann::json& in, const FieldContext&) { v = ReadNumber(in); }
  static void Write(const double& v, nlohmann::json& out) { WriteNumber(v, out); }
};

template <>
struct FieldCodec<std::string> {
  static std::string TypeName() { return "string"; }
  static void Read(std::string& v, const nlohmann::json& in, const FieldContext&) {
    if (!in.is_string()) throw FieldError("expected a text");
    v = in.get<std::string>();
  }
  static void Write(const std::string& v, nlohmann::json& out) { out = v; }
};

// A field that another thread may read or write, stored as its plain value.
template <class T>
struct FieldCodec<std::atomic<T>> {
  static std::string TypeName() { return FieldCodec<T>::TypeName(); }
  static void Read(std::atomic<T>& v, const nlohmann::json& in, const FieldContext& ctx) {
    T value{};
    FieldCodec<T>::Read(value, in, ctx);
    v.store(value);
  }
  static void Write(const std::atomic<T>& v, nlohmann::json& out) { FieldCodec<T>::Write(v.load(), out); }
};

glm::vec3 ReadVector3(const nlohmann::json& in);
void WriteVector3(glm::vec3 v, nlohmann::json& out);

template <>
struct FieldCodec<glm::vec3> {
  static std::string TypeName() { return "vector3"; }
  static void Read(glm::vec3& v, const nlohmann::json& in, const FieldContext&) { v = ReadVector3(in); }
  static void Write(const glm::vec3& v, nlohmann::json& out) { WriteVector3(v, out); }
};

// Engine object references: written as the name or path of a scene object (components: the
// first component of that type on it), or the name of an asset; null leaves them unset.
// Inspection prints a scene object as its path from its root, which is unique.
GameObject& ResolveObject(const nlohmann::json& in, const FieldContext& ctx);
std::string ObjectPath(const GameObject& object);
std::string ObjectTypeName(const std::type_info& t);

template <class T>
struct FieldCodec<Ref<T>> {
  static std::string TypeName() { return "ref<" + ObjectTypeName(typeid(T)) + ">"; }
  static void Read(Ref<T>& v, const nlohmann::json& in, const FieldContext& ctx) {
    if (in.is_null()) {
      v = nullptr;
      return;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
      v = &ResolveObject(in, ctx);
    } else if constexpr (std::is_base_of_v<Component, T>) {
      GameObject& o = ResolveObject(in, ctx);
      T* c = o.GetComponent<T>();
      if (!c) throw FieldError("object '" + o.Name() + "' has no " + ObjectTypeName(typeid(T)) + " component");
      v = c;
    } else {
      if (!in.is_string()) throw FieldError("expected the name of an asset");
      T* a = ctx.world->FindAsset<T>(in.get<std::string>());
      if (!a) throw FieldError("no " + ObjectTypeName(typeid(T)) + " asset named '" + in.get<std::string>() + "'");
      v = a;
    }
  }
  static void Write(const Ref<T>& v, nlohmann::json& out) {
    if (!v.Present())
      out = nullptr;
    else if constexpr (std::is_same_v<T, GameObject>)
      out = ObjectPath(*v);
    else if constexpr (std::is_base_of_v<Component, T>)
      out = ObjectPath(v->gameObject());  // components are written as the object that holds them
    else
      out = v->Name();
  }
};

// Nests to any depth, as each element goes through the codec of its own type. T must be
// default-constructible, because Read creates the elements first and fills them afterwards.
template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string TypeName() { return FieldCodec<T>::TypeName() + "[]"; }
  static void Read(std::vector<T>& v, const nlohmann::json& in, const FieldContext& ctx) {
    if (!in.is_array()) throw FieldError("expected an array");
    // Filled on the side and moved into `v` at the end, so a bad element leaves the old contents
    // untouched.
    std::vector<T> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      try {
        FieldCodec<T>::Read(out[i], in[i], ctx);
      } catch (const FieldError& e) {
        // Adds the position at each level, so nested arrays give a path such as "element 2:
        // element 0: expected a text".
        throw FieldError("element " + std::to_string(i) + ": " + e.what());
      }
    }
    v = std::move(out);
  }
  static void Write(const std::vector<T>& v, nlohmann::json& out) {
    // Set first, so an empty vector is written as [] and not as null.
    out = nlohmann::json::array();
    for (const auto& e : v) {
      nlohmann::json j;
      FieldCodec<T>::Write(e, j);
      out.push_back(std::move(j));
    }
  }
};

// A value that may be absent, for read-only inspection values: null when absent.
template <class T>
struct FieldCodec<std::optional<T>> {
  static std::string TypeName() { return FieldCodec<T>::TypeName() + " or null"; }
  static void Write(const std::optional<T>& v, nlohmann::json& out) {
    if (v)
      FieldCodec<T>::Write(*v, out);
    else
      out = nullptr;
  }
};

// The editor marks of a field, as FieldInfo describes them.
struct FieldOptions {
  std::string group;
  std::string title;
  std::string tooltip;
  std::string checkComponent;
  double sliderMin = 0, sliderMax = 0;
  bool stored = true;
  bool required = false;  // marked required in the editor (a hint; nothing enforces it)
  bool hidden = false;    // not shown in the editor's inspector
  bool variableOnly = false;
};

// Scene data binds a variable as {"var": name}; null leaves a field unset.
inline bool IsFixedValue(const nlohmann::json& in) { return !in.is_null() && !(in.is_object() && in.contains("var")); }

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  TypeBuilder& Category(std::string c) {
    info_.category = std::move(c);
    return *this;
  }
  TypeBuilder& Help(std::string h) {
    info_.help = std::move(h);
    return *this;
  }
  TypeBuilder& Summary(std::string s) {
    info_.summary = std::move(s);
    return *this;
  }

  template <class M>
  TypeBuilder& Field(std::string name, M T::*member, FieldOptions opts = {}) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<M>::TypeName();
    f.group = std::move(opts.group);
    f.title = std::move(opts.title);
    f.tooltip = std::move(opts.tooltip);
    f.checkComponent = std::move(opts.checkComponent);
    f.sliderMin = opts.sliderMin;
    f.sliderMax = opts.sliderMax;
    f.stored = opts.stored;
    f.required = opts.required;
    f.hidden = opts.hidden;
    f.variableOnly = opts.variableOnly;
    f.read = [member, variableOnly = opts.variableOnly](Bindable& b, const nlohmann::json& in,
                                                        const FieldContext& ctx) {
      if (variableOnly && IsFixedValue(in))
        throw FieldError("must be bound to a variable of the state machine ({\"var\": name}), not given a fixed value");
      FieldCodec<M>::Read(static_cast<T&>(b).*member, in, ctx);
    };
    f.write = [member](const Bindable& b, nlohmann::json& out) {
      FieldCodec<M>::Write(static_cast<const T&>(b).*member, out);
    };
    info_.fieldIndex[f.name] = info_.fields.size();
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A read-only inspection value: a member (private ones included) or what `get(const T&)`
  // returns. Inspection prints it after the fields; scene data that sets it is refused.
  template <class M>
  TypeBuilder& ReadOnly(std::string name, M T::*member) {
    return AddReadOnly<M>(std::move(name), [member](const Bindable& b, nlohmann::json& out) {
      FieldCodec<M>::Write(static_cast<const T&>(b).*member, out);
    });
  }
  template <class F>
    requires(!std::is_member_pointer_v<F> && std::is_invocable_v<const F&, const T&>)
  TypeBuilder& ReadOnly(std::string name, F get) {
    using V = std::remove_cvref_t<std::invoke_result_t<const F&, const T&>>;
    return AddReadOnly<V>(std::move(name), [get](const Bindable& b, nlohmann::json& out) {
      FieldCodec<V>::Write(get(static_cast<const T&>(b)), out);
    });
  }

  // A public operation without argument (isPublic false: reachable by named timers only).
  TypeBuilder& Op(std::string name, void (T::*fn)(), bool isPublic = true) {
    OpInfo op;
    op.name = std::move(name);
    op.isPublic = isPublic;
    // Any argument in the scene data is ignored, as the function takes none.
    op.invoke = [fn](Bindable& b, const nlohmann::json*, const FieldContext&) { (static_cast<T&>(b).*fn)(); };
    return AddOp(std::move(op));
  }

  // A public operation with one argument, read from scene data like a field.
  template <class A>
  TypeBuilder& Op(std::string name, void (T::*fn)(A), bool isPublic = true) {
    using Arg = std::remove_cvref_t<A>;
    OpInfo op;
    op.name = std::move(name);
    op.isPublic = isPublic;
    op.argType = FieldCodec<Arg>::TypeName();
    op.invoke = [fn](Bindable& b, const nlohmann::json* in, const FieldContext& ctx) {
      // Without an argument in the scene data the function receives a value-initialised one: 0,
      // false or an empty string. Arg has const and reference stripped, so a const std::string&
      // parameter is read by the std::string codec into this local, which lives until the call
      // returns.
      Arg a{};
      if (in) FieldCodec<Arg>::Read(a, *in, ctx);
      (static_cast<T&>(b).*fn)(a);
    };
    return AddOp(std::move(op));
  }

 private:
  template <class V>
  TypeBuilder& AddReadOnly(std::string name, std::function<void(const Bindable&, nlohmann::json&)> write) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<V>::TypeName();
    f.stored = false;
    f.write = std::move(write);
    info_.readOnly.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& AddOp(OpInfo op) {
    info_.opIndex[op.name] = info_.ops.size();
    info_.ops.push_back(std::move(op));
    return *this;
  }
  TypeInfo& info_;
};

template <class T>
TypeInfo& Registry::Register(std::string name) {
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->kind = std::is_base_of_v<Component, T> ? TypeKind::Component
               : std::is_base_of_v<Object, T>  ? TypeKind::Asset
                                                : TypeKind::Action;
  info->create = [] { return std::unique_ptr<Bindable>(new T()); };
  info->cppType = &typeid(T);
  if constexpr (std::is_base_of_v<Component, T>) info->steps = DefinedSteps<T>();
  TypeBuilder<T> builder(*info);
  T::Bind(builder);
  return Add(std::move(info));
}

}  // namespace engine
