// State-machine variables and the variable and event fields of actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/GameObject.h"
#include "engine/Object.h"

namespace fsm {

enum class VarType { Bool, Int, Float, String, Vector3, Object, Enum, Array };
const char* VarTypeName(VarType t);

struct Value {
  bool b = false;
  int32_t i = 0;  // integers and enumeration member numbers
  float f = 0.0f;
  std::string s;
  glm::vec3 v{0.0f};
  engine::Ref<engine::GameObject> o;
};

class Variable {
 public:
  std::string name;
  VarType type = VarType::Bool;
  std::string enumType;            // Enum: the enumeration's qualified name, such as "Enums.TutorialSteps"
  VarType elementType = VarType::Int;  // Array: the element type
  Value value;
  std::vector<Value> elements;     // Array: the elements
};

template <class T>
struct VarTraits;
template <>
struct VarTraits<bool> {
  static constexpr VarType TYPE = VarType::Bool;
  static bool& Of(Value& v) { return v.b; }
};
template <>
struct VarTraits<int32_t> {
  static constexpr VarType TYPE = VarType::Int;
  static int32_t& Of(Value& v) { return v.i; }
};
template <>
struct VarTraits<float> {
  static constexpr VarType TYPE = VarType::Float;
  static float& Of(Value& v) { return v.f; }
};
template <>
struct VarTraits<std::string> {
  static constexpr VarType TYPE = VarType::String;
  static std::string& Of(Value& v) { return v.s; }
};
template <>
struct VarTraits<glm::vec3> {
  static constexpr VarType TYPE = VarType::Vector3;
  static glm::vec3& Of(Value& v) { return v.v; }
};
template <>
struct VarTraits<engine::Ref<engine::GameObject>> {
  static constexpr VarType TYPE = VarType::Object;
  static engine::Ref<engine::GameObject>& Of(Value& v) { return v.o; }
};

// A variable field of an action: unset ("none"), a fixed value, or bound to a variable of the
// action's machine. Reading reads the current value; writing an unset field has no effect
// outside the action.
template <class T>
class VarField {
 public:
  VarField() = default;
  VarField(T fixed) : mode_(Mode::Fixed), local_(std::move(fixed)) {}

  static VarField None() { return VarField(); }
  bool IsNone() const { return mode_ == Mode::Unset; }
  bool IsBound() const { return mode_ == Mode::Bound; }
  Variable* Bound() const { return var_; }

  void Bind(Variable& v) {
    mode_ = Mode::Bound;
    var_ = &v;
  }
  void SetFixed(T v) {
    mode_ = Mode::Fixed;
    var_ = nullptr;
    local_ = std::move(v);
  }
  void Clear() {
    mode_ = Mode::Unset;
    var_ = nullptr;
    local_ = T{};
  }

  const T& Value() const { return mode_ == Mode::Bound ? VarTraits<T>::Of(var_->value) : local_; }
  void SetValue(T v) {
    if (mode_ == Mode::Bound)
      VarTraits<T>::Of(var_->value) = std::move(v);
    else
      local_ = std::move(v);
  }

 private:
  enum class Mode { Unset, Fixed, Bound };
  Mode mode_ = Mode::Unset;
  T local_{};
  Variable* var_ = nullptr;
};

using FsmBool = VarField<bool>;
using FsmInt = VarField<int32_t>;
using FsmFloat = VarField<float>;
using FsmString = VarField<std::string>;
using FsmVector3 = VarField<glm::vec3>;
using FsmGameObject = VarField<engine::Ref<engine::GameObject>>;

// An event field: names an event, or is unset (sends nothing).
class FsmEvent {
 public:
  FsmEvent() = default;
  FsmEvent(std::string name) : name_(std::move(name)) {}
  bool IsNone() const { return name_.empty(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Where an action sends an event: its own machine, or a named machine on a named object.
struct FsmEventTarget {
  enum class Kind { Self, GameObjectFsm };
  Kind kind = Kind::Self;
  engine::Ref<engine::GameObject> object;
  std::string machine;
};

}  // namespace fsm
