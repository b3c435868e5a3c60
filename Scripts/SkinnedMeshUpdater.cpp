#include "SkinnedMeshUpdater.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Binding.h"

void SkinnedMeshUpdater::UpdateMeshRenderer(engine::Ref<engine::SkinnedMeshRenderer> newMeshRenderer) {
  const engine::SkinnedMeshRenderer& source = newMeshRenderer.Get();
  auto* target = gameObject().GetComponentInChildren<engine::SkinnedMeshRenderer>();
  if (!target)
    throw engine::NullReferenceException("no SkinnedMeshRenderer on an active object at or below '" +
                                         gameObject().Name() + "'");

  // Candidates indexed by name in one pass; the first in candidate order keeps each name.
  std::vector<engine::Transform*> candidates;
  gameObject().GetTransformsInChildren(candidates);
  std::unordered_map<std::string_view, engine::Transform*> byName;
  byName.reserve(candidates.size());
  for (engine::Transform* t : candidates) byName.try_emplace(t->gameObject().Name(), t);

  // Built whole before the target changes, so it never shows the new mesh with its old bones.
  // An empty source slot has no name to look up and stays empty.
  std::vector<engine::Ref<engine::Transform>> bones(source.bones.size());
  for (size_t i = 0; i < source.bones.size(); ++i) {
    if (!source.bones[i].Present()) continue;
    auto it = byName.find(source.bones[i]->gameObject().Name());
    if (it != byName.end()) bones[i] = it->second;
  }

  target->sharedMesh = source.sharedMesh;
  target->bones = std::move(bones);
}

void SkinnedMeshUpdater::Update() {
  if (GetWorld().GetInput().GetKeyDown("Space")) UpdateMeshRenderer(original);
}

void SkinnedMeshUpdater::Bind(engine::TypeBuilder<SkinnedMeshUpdater>& b) {
  b.Field("original", &SkinnedMeshUpdater::original)
      .Op("UpdateMeshRenderer", &SkinnedMeshUpdater::UpdateMeshRenderer);
}
