// Every way of setting the screen size keeps to one bound, and a size outside it is named.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

// Checks one bound, 1 to 16384 pixels a side, in three places: the settings, a timeline entry and
// the engine's own setter. The first two are tried through scene text, where LoadError returns the
// refusal's message or an empty string when the scene loads, so a wrongly accepted size fails the
// prefix check. The setter is called directly and reports with std::invalid_argument instead of
// SceneError.
std::string LoadError(const std::string& text) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  try {
    scene::LoadSceneText(world, reg, text, "size.json");
  } catch (const scene::SceneError& e) {
    return e.what();
  }
  return {};
}

TEST(ScreenSize, SceneDataBeyondTheBoundIsRefusedNamingTheSize) {
  // 16385 is one past the largest side and 0 one below the smallest; width and height are each
  // tried on their own.
  const struct {
    const char* text;
    const char* where;
    const char* size;
  } cases[] = {
      {R"({"settings": {"screen": [100000, 100000]}})", "settings.screen", "100000 x 100000"},
      {R"({"settings": {"screen": [16385, 1]}})", "settings.screen", "16385 x 1"},
      {R"({"settings": {"screen": [0, 720]}})", "settings.screen", "0 x 720"},
      {R"({"timeline": [{"frame": 1, "do": "screen", "width": 800000000, "height": 1}]})", "timeline[0] (screen)", "800000000 x 1"},
      {R"({"timeline": [{"frame": 1, "do": "screen", "width": 720, "height": 16385}]})", "timeline[0] (screen)", "720 x 16385"},
      {R"({"timeline": [{"frame": 1, "do": "screen", "width": -720, "height": 1280}]})", "timeline[0] (screen)", "-720 x 1280"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error = LoadError(c.text);
    EXPECT_TRUE(error.starts_with(std::string("size.json: ") + c.where + ": ")) << error;
    EXPECT_NE(error.find(std::string("screen size ") + c.size + " is out of range: each side must be 1 to 16384 pixels"),
              std::string::npos)
        << error;
  }
}

TEST(ScreenSize, TheLargestSizeIsTakenFromSettingsAndTheTimeline) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  scene::LoadSceneText(world, reg, R"({"settings": {"screen": [16384, 1]},
      "timeline": [{"frame": 2, "do": "screen", "width": 1, "height": 16384}]})",
                       "size.json");
  world.StartUp();
  // Plays frame 1, where the size from the settings still holds. The timeline entry takes effect
  // with the next step.
  world.Step();
  EXPECT_EQ(world.GetScreen().width, 16384);
  EXPECT_EQ(world.GetScreen().height, 1);
  world.Step();
  EXPECT_EQ(world.GetScreen().width, 1);
  EXPECT_EQ(world.GetScreen().height, 16384);
}

// The engine's own setter is the last door: whoever calls it gets the same bound.
TEST(ScreenSize, TheEngineRefusesASizeBeyondTheBoundAndKeepsItsOwn) {
  for (auto [w, h] : {std::pair{16385, 100}, {100, 16385}, {0, 0}, {-1, 5}, {100000, 100000}}) {
    engine::Screen screen;
    // Starts from a valid size with fullScreen false, while the refused call passes true, so the
    // checks below would notice even a partial change.
    screen.SetResolution(640, 480, false);
    try {
      screen.SetResolution(w, h, true);
      ADD_FAILURE() << w << " x " << h << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("screen size " + std::to_string(w) + " x " + std::to_string(h)),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    EXPECT_FALSE(screen.fullScreen);
  }
}

}  // namespace
