#include "SkinnedMeshUpdater.h"

#include <bit>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/Binding.h"

namespace {

// Transforms by object name, the first one added keeping each name: an open-addressing table
// in one allocation, so building and probing it stay linear with a small constant.
class FirstByName {
 public:
  explicit FirstByName(size_t count) : slots_(std::bit_ceil(count * 2 + 2)), mask_(slots_.size() - 1) {}

  void Add(engine::Transform* t) {
    std::string_view name = t->gameObject().Name();
    size_t hash = std::hash<std::string_view>{}(name);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.transform) {
        s = Slot{hash, name, t};
        return;
      }
      if (s.hash == hash && s.name == name) return;  // a later namesake
    }
  }

  engine::Transform* Find(std::string_view name) const {
    size_t hash = std::hash<std::string_view>{}(name);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.transform) return nullptr;
      if (s.hash == hash && s.name == name) return s.transform;
    }
  }

 private:
  struct Slot {
    size_t hash = 0;
    std::string_view name;
    engine::Transform* transform = nullptr;
  };
  std::vector<Slot> slots_;
  size_t mask_;
};

}  // namespace

void SkinnedMeshUpdater::UpdateMeshRenderer(engine::Ref<engine::SkinnedMeshRenderer> newMeshRenderer) {
  const engine::SkinnedMeshRenderer& source = newMeshRenderer.Get();
  auto* target = gameObject().GetComponentInChildren<engine::SkinnedMeshRenderer>();
  if (!target)
    throw engine::NullReferenceException("no SkinnedMeshRenderer on an active object at or below '" +
                                         gameObject().Name() + "'");

  // Candidates indexed by name in one pass; the first in candidate order keeps each name.
  std::vector<engine::Transform*> candidates;
  gameObject().GetTransformsInChildren(candidates);
  FirstByName byName(candidates.size());
  for (engine::Transform* t : candidates) byName.Add(t);

  // Built whole before the target changes, so it never shows the new mesh with its old bones.
  // An empty source slot has no name to look up and stays empty.
  std::vector<engine::Ref<engine::Transform>> bones(source.bones.size());
  for (size_t i = 0; i < source.bones.size(); ++i) {
    if (!source.bones[i].Present()) continue;
    bones[i] = byName.Find(source.bones[i]->gameObject().Name());
  }

  target->sharedMesh = source.sharedMesh;
  target->bones = std::move(bones);
}

void SkinnedMeshUpdater::Update() {
  if (GetWorld().GetInput().GetKeyDown("Space")) UpdateMeshRenderer(original);
}

void SkinnedMeshUpdater::Bind(engine::TypeBuilder<SkinnedMeshUpdater>& b) {
  b.Summary("Puts another skinned renderer's mesh on this character's renderer, bound to its own bones by name; "
            "Space re-applies original.")
      .Field("original", &SkinnedMeshUpdater::original)
      .Op("UpdateMeshRenderer", &SkinnedMeshUpdater::UpdateMeshRenderer);
}
