// Loads a JSON scene into a world: settings, service behaviour, assets, objects with their
// components and state machines, and the timeline script. Bad scene data is refused before
// the first frame with an error naming the file, the object and the field.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/Registry.h"
#include "engine/World.h"

namespace scene {

class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Timeline;

// Objects nest at most this many levels deep (a root object is level 1).
inline constexpr int MAX_OBJECT_NESTING = 1000;

struct LoadedScene {
  std::string source;  // the file name, for messages
  int frames = 600;    // frames the runner plays unless told otherwise
  std::shared_ptr<Timeline> timeline;
};

// Builds the scene into `world` (which must be fresh) and installs its timeline as the
// world's frame script. The registry's services are installed first, then configured.
LoadedScene LoadSceneFile(engine::World& world, const engine::Registry& registry, const std::string& path);
LoadedScene LoadSceneText(engine::World& world, const engine::Registry& registry, const std::string& text,
                          const std::string& sourceName);
LoadedScene LoadScene(engine::World& world, const engine::Registry& registry, const nlohmann::json& data,
                      const std::string& sourceName);

}  // namespace scene
