// The orbit camera rig: the pivot follows a target with smoothing and turns by yaw and pitch
// under one-finger drags or mouse drags, with inertia, pitch limits and a pause.
#pragma once

#include <glm/vec3.hpp>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class CameraOrbit : public engine::Component {
 public:
  engine::Ref<engine::Camera> orbitCamera;
  engine::Ref<engine::Transform> target;

  float rotationSpeed = 5.0f;
  float inertiaDamp = 2.0f;
  float minHeightAngle = -20.0f;
  float maxHeightAngle = 60.0f;
  bool invertVertical = true;

  float followSmoothness = 0.1f;
  float yOffset = 1.5f;

  // Set by name by state machines: true stops the turning.
  bool PauseRotate = false;

  void Start() override;
  void LateUpdate() override;

  // Sends the pivot back to the world origin with no turn; it then glides back to the target.
  void ResetCameraPivot();

  static void Bind(engine::TypeBuilder<CameraOrbit>& b);

 private:
  friend struct CameraOrbitProbe;  // read-only view for tests

  // Yaw and pitch of the pivot's current rotation; the pitch as a signed angle.
  void ReadAnglesFromPivot();

  float currentRotationX = 0.0f;  // yaw, degrees, never wrapped
  float currentRotationY = 0.0f;  // pitch, degrees
  float velocityX = 0.0f;         // degrees per frame
  float velocityY = 0.0f;
  glm::vec3 currentTargetPosition{0.0f};
  bool wasPausedLastFrame = false;
};
