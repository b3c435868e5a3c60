// Scene settings that a simulated service must refuse, naming the file, the service and the setting
// ("x.json: services.<service>[.<setting>]: problem").
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/Registry.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace servicetest {

struct RefusedSettings {
  const char* settings;  // the service's "services" entry, as JSON text
  const char* mentions;  // what the message must name
};

inline void ExpectSettingsRefused(const std::string& service, std::initializer_list<RefusedSettings> cases) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  for (const RefusedSettings& c : cases) {
    engine::World w;
    std::string text = R"({"services": {")" + service + "\": " + c.settings + "}}";
    try {
      scene::LoadSceneText(w, registry, text, "x.json");
      ADD_FAILURE() << c.settings;
    } catch (const scene::SceneError& e) {
      std::string what = e.what();
      std::string at = "x.json: services." + service;
      EXPECT_TRUE(what.starts_with(at + ": ") || what.starts_with(at + ".")) << what;
      EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
    }
  }
}

}  // namespace servicetest
