/*
 * Switches shader keywords on and off in a plain list, and registers that list and the shader as
 * named fields.
 */
#include "Material.h"

#include <algorithm>

#include "Binding.h"

namespace engine {

void Material::EnableKeyword(std::string_view keyword) {
  // The check keeps a repeated enable from adding a second entry.
  if (!IsKeywordEnabled(keyword)) shaderKeywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  // Removes every match, including duplicates assigned directly to the list; an absent keyword
  // changes nothing.
  std::erase_if(shaderKeywords, [keyword](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(shaderKeywords.begin(), shaderKeywords.end(), keyword) != shaderKeywords.end();
}

void Material::Bind(TypeBuilder<Material>& b) {
  b.Help("A material: a shader and its enabled keywords.")
      .Field("shader", &Material::shader)
      .Field("shaderKeywords", &Material::shaderKeywords);
}

}  // namespace engine
