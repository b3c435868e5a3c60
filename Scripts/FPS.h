// Target frame-rate presets.
#pragma once

#include "engine/Component.h"
#include "engine/Registry.h"

// Keeps no state: the chosen rate lives in the world's time settings.
class FPS : public engine::Component {
 public:
  void Set30FPS();
  void Set60FPS();
  void Set120FPS();

  static void Bind(engine::TypeBuilder<FPS>& b);
};
