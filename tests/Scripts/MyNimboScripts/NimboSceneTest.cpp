// scenes/nimbo.json played twice on one store file: the second run answers the true/false and
// text values from the cache the first run saved, and fetches the integer again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"
#include "support/ScratchDir.h"

namespace {

// Plays scenes from start to finish and judges them by the lines they log. PlayNimboScene builds a
// new registry and world on each call and drops them on return, so what one run passes to the next
// goes through the file at storePath. That path is set before the scene is loaded. The second test
// composes a small scene as text instead, to drive the clock out of range in two different ways.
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

// Matches a whole line exactly, so a changed prefix, quote or number format counts as missing.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(NimboScene, SecondRunAnswersFromTheStoredCache) {
  // Both runs must use the same directory, so it is created once here and outlives them.
  testing_support::ScratchDir dir("nimbo-scene");
  std::string store = (dir.Path() / "store.db").string();

  auto first = PlayNimboScene(store);
  EXPECT_TRUE(Has(first, "[Nimbo PM] Initialization successful."));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'music_enabled' = True (saved to cache)"));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'welcome_text' = \"Welcome back, hero!\" (saved to cache)"));
  EXPECT_TRUE(Has(first, "[Nimbo PM] Key 'start_level' = 12"));
  EXPECT_TRUE(Has(first, "[Nimbo] Sent event: remote_config_ready with 1 parameter(s)"));
  EXPECT_TRUE(Has(first, "Remote configuration applied"));

  auto second = PlayNimboScene(store);
  // The 0.0h age holds because the second run reads the value at nearly the same scene time as the
  // first saved it.
  EXPECT_TRUE(Has(second, "[Nimbo PM] Loaded cached 'music_enabled' = True (0.0h old)"));
  EXPECT_TRUE(Has(second, "[Nimbo PM] Loaded cached string 'welcome_text' = Welcome back, hero! (0.0h old)"));
  // The same line as in the first run, with no mention of the cache: the integer is not stored.
  EXPECT_TRUE(Has(second, "[Nimbo PM] Key 'start_level' = 12"));
  EXPECT_TRUE(Has(second, "Remote configuration applied"));
}

// A completion whose clock runs past the last date fails its fetch: the action reports the
// failure and sends its fail event, and the run goes on.
TEST(NimboScene, FaultInACompletionFailsTheActionAndTheRunGoesOn) {
  // In the first case a one-second frame takes the clock from 23:59:59 on the last day into year
  // 10000. In the second a mere millisecond of frame time becomes 1e12 seconds, over 31,000 years.
  const struct {
    const char* name;
    const char* settings;
    const char* utc;
  } cases[] = {
      {"clock at the last second", R"({"frameTime": 1})", "9999-12-31T23:59:59Z"},
      {"huge time scale", R"({"timeScale": 1e15})", "2024-05-01T09:30:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Registry registry;
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    testing_support::CapturingWorld world;
    // Doubled braces are literal braces to fmt. The two single pairs take the settings, which are
    // already a JSON object, and the clock's start time.
    std::string text = fmt::format(R"({{"settings": {},
      "services": {{"clock": {{"utc": "{}", "followGameTime": true}}}},
      "objects": [{{"name": "R", "machines": [{{"name": "M", "events": ["FAIL"], "states": [
        {{"name": "A", "actions": [{{"type": "PM_Nimbo_GetRemoteInt", "fields": {{"failEvent": "FAIL"}}}}],
         "transitions": {{"FAIL": "Failed"}}}},
        {{"name": "Failed", "actions": [{{"type": "Log", "fields": {{"text": "fetch failed"}}}}]}}]}}]}}]}})",
                                   c.settings, c.utc);
    scene::LoadSceneText(world, registry, text, "fault.json");
    world.StartUp();
    world.Run(3);
    // Reaching frame 3 shows that the fault did not stop the world from stepping.
    EXPECT_EQ(world.Frame(), 3);
    auto lines = world.LogLines();
    // Just the prefix is matched, which leaves the wording of the date error open.
    auto error = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.starts_with("[Nimbo PM] Error: "); });
    EXPECT_NE(error, lines.end()) << fmt::format("{}", fmt::join(lines, "\n"));
    // This line comes from the Failed state, which can be reached through the FAIL transition
    // alone, so it proves that the event was sent and handled.
    EXPECT_TRUE(Has(lines, "fetch failed"));
  }
}

}  // namespace
