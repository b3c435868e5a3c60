#include "GameObject.h"

#include <algorithm>
#include <cmath>

#include "World.h"

namespace engine {

glm::quat EulerToQuat(glm::vec3 e) {
  const glm::vec3 axisX(1, 0, 0), axisY(0, 1, 0), axisZ(0, 0, 1);
  glm::quat qx = glm::angleAxis(e.x * DEG_TO_RAD, axisX);
  glm::quat qy = glm::angleAxis(e.y * DEG_TO_RAD, axisY);
  glm::quat qz = glm::angleAxis(e.z * DEG_TO_RAD, axisZ);
  // z first, then x, then y, about fixed world axes.
  return qy * qx * qz;
}

namespace {
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  // -90 becomes 270. A tiny negative angle can round to exactly 360 here, which the next test
  // brings back to 0.
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d + 0.0f;  // -0 reads back as 0
}
}  // namespace

glm::vec3 QuatToEuler(const glm::quat& q) {
  // R = Ry * Rx * Rz; m[c][r] in glm's column-major layout.
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Named by row and column. m12 is -sin x, and the other four share the factor cos x, which
  // cancels in the atan2 calls below.
  float m12 = m[2][1], m02 = m[2][0], m22 = m[2][2], m10 = m[0][1], m11 = m[1][1];
  // Rounding can push the value just past 1, where asin would return NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near 90 degrees of pitch cos x vanishes, and those atan2 arguments carry no usable angle.
  if (std::abs(sx) < 0.9999999f) {
    y = std::atan2(m02, m22);
    z = std::atan2(m10, m11);
  } else {
    // Gimbal lock: fold the roll into the yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {Wrap360(x * RAD_TO_DEG), Wrap360(y * RAD_TO_DEG), Wrap360(z * RAD_TO_DEG)};
}

Transform* Transform::Parent() const {
  GameObject* p = gameObject().Parent();
  return p ? &p->transform() : nullptr;
}

const Transform::Pose& Transform::WorldPose() const {
  if (!stale_) return pose_;
  // The transforms out of date from here up, composed from the top down in the same order of
  // operations as level by level, so the figures are the same to the last bit.
  thread_local std::vector<const Transform*> chain;
  chain.clear();
  for (const Transform* t = this; t && t->stale_; t = t->Parent()) chain.push_back(t);
  for (size_t i = chain.size(); i-- > 0;) {
    const Transform& t = *chain[i];
    if (const Transform* p = t.Parent())
      t.pose_ = {p->pose_.position + p->pose_.rotation * t.localPosition_, p->pose_.rotation * t.localRotation_};
    else
      t.pose_ = {t.localPosition_, t.localRotation_};
    t.stale_ = false;
  }
  return pose_;
}

void Transform::Invalidate() {
  if (stale_) return;
  thread_local std::vector<Transform*> pending;
  pending.assign(1, this);
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    t->stale_ = true;
    for (GameObject* child : t->gameObject().Children())
      if (!child->transform().stale_) pending.push_back(&child->transform());
  }
}

glm::vec3 Transform::Position() const { return WorldPose().position; }

void Transform::SetPosition(glm::vec3 world) {
  if (Transform* p = Parent()) {
    const Pose& parent = p->WorldPose();
    localPosition_ = glm::inverse(parent.rotation) * (world - parent.position);
  } else {
    localPosition_ = world;
  }
  Invalidate();
}

glm::quat Transform::Rotation() const { return WorldPose().rotation; }

void Transform::SetRotation(const glm::quat& world) {
  if (Transform* p = Parent())
    localRotation_ = glm::inverse(p->WorldPose().rotation) * world;
  else
    localRotation_ = world;
  Invalidate();
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive();
  world_->NotifyActiveChange(*this);
}

void GameObject::RefreshActive() {
  Walk([](GameObject& o) {
    o.activeInHierarchy_ = o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
    return WalkStep::Continue;
  });
}

void GameObject::Walk(const std::function<WalkStep(GameObject&)>& visit) const {
  // Depth first with a stack of its own: hierarchies may be deeper than the call stack allows.
  std::vector<GameObject*> stack{const_cast<GameObject*>(this)};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    WalkStep step = visit(*o);
    if (step == WalkStep::Stop) return;
    if (step == WalkStep::SkipChildren) continue;
    stack.insert(stack.end(), o->children_.rbegin(), o->children_.rend());
  }
}

void GameObject::SetParent(GameObject* parent) {
  if (parent_ == parent) return;
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) throw std::invalid_argument("an object cannot be its own ancestor");
  Transform::Pose pose = transform_->WorldPose();
  auto& siblings = parent_ ? parent_->children_ : world_->roots_;
  std::erase(siblings, this);
  transform_->Invalidate();
  parent_ = parent;
  (parent_ ? parent_->children_ : world_->roots_).push_back(this);
  transform_->SetPosition(pose.position);
  transform_->SetRotation(pose.rotation);
  bool wasActive = activeInHierarchy_;
  RefreshActive();
  if (activeInHierarchy_ != wasActive) world_->NotifyActiveChange(*this);
}

void GameObject::GetTransformsInChildren(std::vector<Transform*>& out) const {
  Walk([&out](GameObject& o) {
    out.push_back(o.transform_);
    return WalkStep::Continue;
  });
}

}  // namespace engine
