// Swaps a character's skinned mesh without touching its skeleton: the mesh of another skinned
// renderer goes onto the character's own renderer, bound to the character's bones by name.
#pragma once

#include "engine/Component.h"
#include "engine/Mesh.h"
#include "engine/Registry.h"

class SkinnedMeshUpdater : public engine::Component {
 public:
  // Target: the first skinned renderer on an active object at or below this one. Bones: for
  // each bone of the source, the first transform at or below this object (inactive ones too)
  // with the same name, or an empty slot. An absent source or target raises the engine's
  // null-reference error before anything changes.
  void UpdateMeshRenderer(engine::Ref<engine::SkinnedMeshRenderer> newMeshRenderer);

  // The Space key going down re-applies `original`.
  void Update() override;

  static void Bind(engine::TypeBuilder<SkinnedMeshUpdater>& b);

 private:
  engine::Ref<engine::SkinnedMeshRenderer> original;
};
