/*
 * Ties the names used for meshes and skinned-mesh renderers in scene data to their C++ members, so
 * that code can reach those fields by name.
 */
#include "Mesh.h"

#include "Binding.h"

namespace engine {

void Mesh::Bind(TypeBuilder<Mesh>& b) {
  b.Help("A mesh.").Field("vertexCount", &Mesh::vertexCount);
}

void SkinnedMeshRenderer::Bind(TypeBuilder<SkinnedMeshRenderer>& b) {
  b.Help("Draws a shared mesh deformed by its bones.")
      .Field("sharedMesh", &SkinnedMeshRenderer::sharedMesh)
      .Field("bones", &SkinnedMeshRenderer::bones)
      .Field("rootBone", &SkinnedMeshRenderer::rootBone)
      .Field("sharedMaterials", &SkinnedMeshRenderer::sharedMaterials);
}

}  // namespace engine
