/*
 * Loads the example scene from its JSON file with the platform and game types registered, plays it
 * for the number of frames the scene asks for, and compares what the world recorded with the
 * expected story. One pass over the records sorts them into reload delays, show results and states
 * entered, and each list must match completely and in order.
 */
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

using ::testing::ElementsAreArray;

// The example scene plays consent, start-up, a rewarded and an interstitial ad, and a run of
// failed loads backing off, all at a time scale of 1.15.
TEST(AdsScene, PlaysTheAdvertisingStory) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  testing_support::CapturingWorld world;
  scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, std::string(SCENES_DIR) + "/ads.json");
  EXPECT_EQ(world.GetTime().timeScale, 1.15f);
  world.StartUp();
  world.Run(loaded.frames);

  std::vector<std::string> backoff, events, story;
  for (const auto& r : world.Records()) {
    // The prefix is 47 characters long, so the rest starts at the delay, as in "2.0s. Reason: Load
    // failed".
    if (r.kind == engine::RecordKind::Log && r.text.starts_with("[AdwynSample] Interstitial reload scheduled in "))
      backoff.push_back(r.text.substr(47));
    if (r.kind == engine::RecordKind::Event && r.name.starts_with("L/")) events.push_back(r.name);
    if (r.kind == engine::RecordKind::State) story.push_back(r.name);
  }
  // The delay doubles with each failure from 2 seconds; the sixth would be 64 and is capped at 60.
  EXPECT_THAT(backoff, ElementsAreArray({"2.0s. Reason: Load failed", "4.0s. Reason: Load failed",
                                         "8.0s. Reason: Load failed", "16.0s. Reason: Load failed",
                                         "32.0s. Reason: Load failed", "60.0s. Reason: Load failed"}));
  EXPECT_THAT(events, ElementsAreArray({"L/ShowFinished", "L/ShowFinished", "L/ShowFailed"}));
  EXPECT_THAT(story, ElementsAreArray({"Menu", "Offer reward", "Grant reward", "Level break", "Next level",
                                       "Second break", "Playing"}));
  auto lines = world.LogLines();
  // Only the presence of these lines is checked, not their place or number.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Vorla] Form closed. ConsentStatus = Obtained"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Consent result True"), lines.end());
}

}  // namespace
