// A scene prop that moves its object at a constant world velocity, per second of frame time,
// so scenes can have something to follow.
#pragma once

#include <glm/vec3.hpp>

#include "engine/Component.h"

namespace engine {
template <class T>
class TypeBuilder;
}

namespace scene {

class Mover : public engine::Component {
 public:
  glm::vec3 velocity{0.0f};  // world units per second

  void Update() override;
  static void Bind(engine::TypeBuilder<Mover>& b);
};

}  // namespace scene
