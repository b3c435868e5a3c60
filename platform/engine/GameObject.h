// Scene objects and their transforms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "Component.h"
#include "Object.h"

namespace engine {

// Degrees to radians as the engine converts them.
inline constexpr float DEG_TO_RAD = 0.017453292f;
inline constexpr float RAD_TO_DEG = 57.29578f;

// Rotation from Euler angles in degrees, applied z, then x, then y about fixed world axes
// (left-handed axes: x right, y up, z forward).
glm::quat EulerToQuat(glm::vec3 eulerDegrees);
// Euler angles in degrees of a rotation, each in [0, 360).
glm::vec3 QuatToEuler(const glm::quat& q);

class Transform : public Component {
 public:
  glm::vec3 Position() const;
  void SetPosition(glm::vec3 world);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 EulerAngles() const { return QuatToEuler(Rotation()); }
  void SetEulerAngles(glm::vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
  glm::vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    Invalidate();
  }
  glm::quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& q) {
    localRotation_ = q;
    Invalidate();
  }

  Transform* Parent() const;

  // World position and rotation together. Kept until this transform or one above it changes;
  // then worked out again from the nearest one still current, in one walk.
  struct Pose {
    glm::vec3 position;
    glm::quat rotation;
  };
  const Pose& WorldPose() const;

 private:
  friend class GameObject;
  // This pose and every pose below it are out of date. A transform out of date has only such
  // below it, so the walk stops at the first one already marked.
  void Invalidate();

  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Pose pose_{};
  mutable bool stale_ = true;
};

class GameObject : public Object {
 public:
  static constexpr std::string_view UNTAGGED = "Untagged";

  const std::string& Tag() const { return tag_; }
  // The object is found by its new tag from now on.
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  GameObject* Parent() const { return parent_; }
  const std::vector<GameObject*>& Children() const { return children_; }
  void SetParent(GameObject* parent);

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }
  World& GetWorld() const { return *world_; }

  const std::vector<Component*>& Components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  // On this object or below it, active objects only: the object first, then depth first.
  template <class T>
  T* GetComponentInChildren() const {
    T* found = nullptr;
    Walk([&found](GameObject& o) {
      if (!o.activeInHierarchy_) return WalkStep::SkipChildren;
      found = o.GetComponent<T>();
      return found ? WalkStep::Stop : WalkStep::Continue;
    });
    return found;
  }
  // Every transform on and below this object, inactive ones included, in the same order.
  void GetTransformsInChildren(std::vector<Transform*>& out) const;

  enum class WalkStep { Continue, SkipChildren, Stop };
  // Visits this object and everything below it, the object first, then depth first.
  void Walk(const std::function<WalkStep(GameObject&)>& visit) const;

 private:
  friend class World;
  void RefreshActive();

  std::string tag_{UNTAGGED};
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<Component*> components_;
  Transform* transform_ = nullptr;
  size_t order_ = 0;  // place in the world's creation order
};

}  // namespace engine
