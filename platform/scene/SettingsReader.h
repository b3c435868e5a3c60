// The scene's "settings" (frame time, time scale, screen, frames to play), "services" (each
// service's settings, read by the service's own reader, found by its key) and "assets".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "SceneLoader.h"
#include "SceneReader.h"

namespace scene {

class SettingsReader : public SceneReader {
 public:
  explicit SettingsReader(const SceneReader& base) : SceneReader(base) {}
  void ApplySettings(const nlohmann::json& s, LoadedScene& out);
  void ConfigureServices(const nlohmann::json& services);
  void LoadAssets(const nlohmann::json& assets);
};

}  // namespace scene
