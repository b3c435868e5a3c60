// Materials: engine assets with a shader name and the shader keywords switched on for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Object.h"
#include "Registry.h"

namespace engine {

class Material : public Object, public Bindable {
 public:
  std::string shader = "Standard";
  // Enabled keywords, in the order they were enabled; each at most once.
  std::vector<std::string> shaderKeywords;

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;

  static void Bind(TypeBuilder<Material>& b);
};

}  // namespace engine
