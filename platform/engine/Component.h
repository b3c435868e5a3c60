// Scene components: the engine's steps, enabling, named timers and routines.
#pragma once

#include <string_view>
#include <type_traits>

#include "Object.h"
#include "Registry.h"
#include "Routine.h"

namespace engine {

class GameObject;
class Transform;

// The per-frame steps a component's class may define; the frame loop calls only those defined.
inline constexpr int STEP_UPDATE = 1;
inline constexpr int STEP_LATE_UPDATE = 2;
inline constexpr int STEPS_ALL = STEP_UPDATE | STEP_LATE_UPDATE;

class Component;

// The steps `T` defines itself or inherits from a class below Component. A step declared but
// not accessible here counts as defined.
template <class T>
constexpr int DefinedSteps() {
  int steps = 0;
  if constexpr (requires { &T::Update; }) {
    if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) steps |= STEP_UPDATE;
  } else {
    steps |= STEP_UPDATE;
  }
  if constexpr (requires { &T::LateUpdate; }) {
    if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) steps |= STEP_LATE_UPDATE;
  } else {
    steps |= STEP_LATE_UPDATE;
  }
  return steps;
}

class Component : public Object, public Bindable {
 public:
  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& GetWorld() const;

  // Engine steps; a component overrides the ones it has.
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnEnable() {}

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on an object active in its hierarchy.
  bool IsActiveAndEnabled() const;

  // Calls this component's operation `op` by name after `delaySeconds` of game time.
  void Invoke(std::string_view op, float delaySeconds);
  // Drops every pending named call of `op` on this component.
  void CancelInvoke(std::string_view op);
  // Starts a routine owned by this component; it runs at once up to its first wait.
  void StartCoroutine(Routine routine);

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  // Active and enabled as last reported to the component (enable and disable steps); kept up to
  // date by every change of enabled, active, parent and destroyed, so the frame loop reads it alone.
  bool wasActive_ = false;
};

}  // namespace engine
