// Lowers the full-screen render resolution to a preferred width at the screen's current aspect
// ratio, with the camera's orthographic size following, and puts back the start-up size.
#pragma once

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Registry.h"

class ResolutionManager : public engine::Component {
 public:
  engine::Ref<engine::Camera> cameraMain;
  // The render width the next SetResolution applies; consumed by it (back to the start-up
  // width afterwards). Set by name; the creation step overwrites any stored value.
  float f_PreferResolution = 0.0f;

  void Awake() override;
  void SetResolution();
  void SetDefaultResolution();

  static void Bind(engine::TypeBuilder<ResolutionManager>& b);

 private:
  // The screen size at creation.
  float f_WidthDefaulMaxResoultion = 0.0f;
  float f_HeightDefaultMaxResolution = 0.0f;
};
