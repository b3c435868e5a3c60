#include "CameraOrbit.h"

#include "engine/Binding.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace {

// Limited to [0, 1]; a NaN passes through as the engine's clamp lets it.
float Clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

constexpr float TOUCH_INPUT_SCALE = 0.1f;

}  // namespace

void CameraOrbit::Start() {
  if (!orbitCamera.Present()) {
    engine::Debug::LogError("No Camera assigned!");
    SetEnabled(false);
    return;
  }
  if (!target.Present()) {
    engine::Debug::LogError("No Target assigned!");
    SetEnabled(false);
    return;
  }
  ReadAnglesFromPivot();
  currentTargetPosition = target->Position();
}

void CameraOrbit::ReadAnglesFromPivot() {
  glm::vec3 euler = transform().EulerAngles();  // each in [0, 360)
  currentRotationX = euler.y;
  // Signed, so a pivot tilted upward keeps its pitch instead of reading as 350 and being
  // clamped to the upper limit.
  currentRotationY = euler.x > 180.0f ? euler.x - 360.0f : euler.x;
}

void CameraOrbit::LateUpdate() {
  if (!target.Present()) return;
  engine::World& world = GetWorld();
  const float dt = world.GetTime().deltaTime;

  // Follow by a limited linear factor, then place the pivot above the follow point.
  const float t = Clamp01(followSmoothness * dt);
  currentTargetPosition = currentTargetPosition + (target->Position() - currentTargetPosition) * t;
  transform().SetPosition(currentTargetPosition + glm::vec3(0.0f, yOffset, 0.0f));

  if (PauseRotate) {
    wasPausedLastFrame = true;
    return;
  }
  if (wasPausedLastFrame) {
    // Take over whatever rotation the pivot has now; the old turn does not resume.
    ReadAnglesFromPivot();
    velocityX = 0.0f;
    velocityY = 0.0f;
  }
  wasPausedLastFrame = false;

  const engine::Input& input = world.GetInput();
  const int touches = input.TouchCount();
  float ix = 0.0f, iy = 0.0f;
  if (touches == 1) {
    const engine::Touch& touch = input.GetTouch(0);
    if (touch.phase == engine::TouchPhase::Moved) {
      ix = touch.deltaPosition.x * TOUCH_INPUT_SCALE;
      iy = touch.deltaPosition.y * TOUCH_INPUT_SCALE;
    }
  } else if (input.GetMouseButton(0)) {
    ix = input.GetAxis("Mouse X");
    iy = input.GetAxis("Mouse Y");
  }

  // Two fingers belong to the pinch zoom: the rig coasts.
  float tx = 0.0f, ty = 0.0f;
  if (touches != 2) {
    tx = ix * rotationSpeed;
    ty = invertVertical ? rotationSpeed * iy : rotationSpeed * -iy;
  }

  const float k = Clamp01(inertiaDamp * dt);
  velocityX = velocityX + (tx - velocityX) * k;
  velocityY = velocityY + (ty - velocityY) * k;

  // Speeds are degrees per frame, added as they stand; the clamp leaves them alone.
  currentRotationX = currentRotationX + velocityX;
  const float p = currentRotationY + velocityY;
  if (p < minHeightAngle)
    currentRotationY = minHeightAngle;
  else if (p > maxHeightAngle)
    currentRotationY = maxHeightAngle;
  else
    currentRotationY = p;

  transform().SetRotation(engine::EulerToQuat(glm::vec3(currentRotationY, currentRotationX, 0.0f)));
}

void CameraOrbit::ResetCameraPivot() {
  transform().SetPosition(glm::vec3(0.0f));
  transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  currentRotationX = 0.0f;
  currentRotationY = 0.0f;
  velocityX = 0.0f;
  velocityY = 0.0f;
  currentTargetPosition = glm::vec3(0.0f);
}

void CameraOrbit::Bind(engine::TypeBuilder<CameraOrbit>& b) {
  b.Summary("Put on the camera's pivot: follows the target with smoothing and turns under one-finger drags or "
            "the mouse, with inertia and a pitch clamp.")
      .Field("orbitCamera", &CameraOrbit::orbitCamera, {.group = "References"})
      .Field("target", &CameraOrbit::target)
      .Field("rotationSpeed", &CameraOrbit::rotationSpeed, {.group = "Rotation Settings"})
      .Field("inertiaDamp", &CameraOrbit::inertiaDamp)
      .Field("minHeightAngle", &CameraOrbit::minHeightAngle)
      .Field("maxHeightAngle", &CameraOrbit::maxHeightAngle)
      .Field("invertVertical", &CameraOrbit::invertVertical)
      .Field("followSmoothness", &CameraOrbit::followSmoothness, {.group = "Follow Settings"})
      .Field("yOffset", &CameraOrbit::yOffset)
      .Field("PauseRotate", &CameraOrbit::PauseRotate)
      // Read-only inspection values: the pivot's angles and speeds, and the smoothed follow point.
      .ReadOnly("currentRotationX", &CameraOrbit::currentRotationX)
      .ReadOnly("currentRotationY", &CameraOrbit::currentRotationY)
      .ReadOnly("velocityX", &CameraOrbit::velocityX)
      .ReadOnly("velocityY", &CameraOrbit::velocityY)
      .ReadOnly("currentTargetPosition", &CameraOrbit::currentTargetPosition)
      .ReadOnly("wasPausedLastFrame", &CameraOrbit::wasPausedLastFrame)
      .Op("ResetCameraPivot", &CameraOrbit::ResetCameraPivot);
}
