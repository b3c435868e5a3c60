// Cameras. The main camera is the first enabled camera whose object is tagged "MainCamera".
#pragma once

#include "Component.h"

namespace engine {

class Camera : public Component {
 public:
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float fieldOfView = 60.0f;

  // Looked up each time it is asked for, as the engine does, among the objects so tagged.
  static Camera* Main(World& world);
  static void Bind(TypeBuilder<Camera>& b);
};

}  // namespace engine
