// Meshes (assets) and skinned-mesh renderers: a shared mesh drawn deformed by a list of bones.
#pragma once

#include <vector>

#include "Component.h"
#include "GameObject.h"
#include "Material.h"
#include "Object.h"
#include "Registry.h"

namespace engine {

class Mesh : public Object, public Bindable {
 public:
  int32_t vertexCount = 0;

  static void Bind(TypeBuilder<Mesh>& b);
};

class SkinnedMeshRenderer : public Component {
 public:
  // The mesh object itself, shared with every renderer that draws it.
  Ref<Mesh> sharedMesh;
  // One transform per bone of the mesh, by bone index; a slot may be empty.
  std::vector<Ref<Transform>> bones;
  Ref<Transform> rootBone;
  std::vector<Ref<Material>> sharedMaterials;

  static void Bind(TypeBuilder<SkinnedMeshRenderer>& b);
};

}  // namespace engine
