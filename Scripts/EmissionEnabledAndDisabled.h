// Switches the emission keyword of one material object, and so of every renderer drawing it.
#pragma once

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Registry.h"

class EmissionEnabledAndDisabled : public engine::Component {
 public:
  engine::Ref<engine::Material> mat;

  // Without a material both raise the engine's null-reference error and change nothing.
  void EmissionPropertyEnabled();
  void EmissionPropertyDisabled();

  static void Bind(engine::TypeBuilder<EmissionEnabledAndDisabled>& b);
};
