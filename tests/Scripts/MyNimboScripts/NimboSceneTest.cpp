// scenes/nimbo.json played twice on one store file: the second run answers the true/false and
// text values from the cache the first run saved, and fetches the integer again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

std::vector<std::string> PlayNimboScene(const std::string& storePath) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  testing_support::CapturingWorld world;
  world.SetSetting("store", storePath);
  scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, std::string(SCENES_DIR) + "/nimbo.json");
  world.StartUp();
  world.Run(loaded.frames);
  return world.LogLines();
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(NimboScene, SecondRunAnswersFromTheStoredCache) {
  char dir[] = "/tmp/nimbo-scene-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string store = std::string(dir) + "/store.db";

  auto first = PlayNimboScene(store);
  EXPECT_TRUE(Has(first, "[Nimbo PM] Initialization successful."));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'music_enabled' = True (saved to cache)"));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'welcome_text' = \"Welcome back, hero!\" (saved to cache)"));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'start_level' = 12"));
  EXPECT_TRUE(Has(first, "[Nimbo] Sent event: remote_config_ready with 1 parameter(s)"));
  EXPECT_TRUE(Has(first, "Remote configuration applied"));

  auto second = PlayNimboScene(store);
  EXPECT_TRUE(Has(second, "[Nimbo PM] Loaded cached 'music_enabled' = True (0.0h old)"));
  EXPECT_TRUE(Has(second, "[Nimbo PM] Loaded cached string 'welcome_text' = Welcome back, hero! (0.0h old)"));
  EXPECT_TRUE(Has(second, "[Nimbo PM] Key 'start_level' = 12"));
  EXPECT_TRUE(Has(second, "Remote configuration applied"));
  std::filesystem::remove_all(dir);
}

}  // namespace
