// The simulated services keep what they were asked only when the world captures records, as the
// world itself does: a long run keeps no analytics event, haptic pattern or share in memory.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/World.h"
#include "services/sim/SimAnalyticsService.h"
#include "services/sim/SimHaptics.h"
#include "services/sim/SimShareSheet.h"
#include "support/CapturingWorld.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

struct Histories {
  size_t events, patterns, shares, sharesInMemory;
};

// Three requests of each kind; one share sheet writes files into `dir`, the other keeps none.
Histories AskThreeTimes(engine::World& world, const fs::path& dir) {
  services::SimAnalyticsService analytics(world);
  services::SimHaptics haptics(world);
  services::SimShareSheet files(world, dir.string()), memory(world, "");
  const std::vector<uint8_t> pixels(3, 255);
  for (int i = 0; i < 3; ++i) {
    analytics.LogEvent("level_up", {{"level", "2"}});
    haptics.Play(services::HapticPattern::Success);
    files.Share("f", services::RgbImageView{1, 1, pixels}, "", std::nullopt);
    memory.Share("m", services::RgbImageView{1, 1, pixels}, "", std::nullopt);
  }
  return {analytics.Events().size(), haptics.Requests().size(), files.Shares().size(), memory.Shares().size()};
}

TEST(ServiceHistory, IsKeptOnlyWhenTheWorldCapturesRecords) {
  testing_support::ScratchDir scratch("service_history");
  const fs::path& dir = scratch.Path();
  {
    engine::World run;
    Histories h = AskThreeTimes(run, dir / "run");
    EXPECT_EQ(h.events + h.patterns + h.shares + h.sharesInMemory, 0u);
    EXPECT_TRUE(fs::exists(dir / "run" / "share_003.png"));  // files are numbered all the same
  }
  {
    testing_support::CapturingWorld test;
    Histories h = AskThreeTimes(test, dir / "test");
    EXPECT_EQ(h.events, 3u);
    EXPECT_EQ(h.patterns, 3u);
    EXPECT_EQ(h.shares, 3u);
    EXPECT_EQ(h.sharesInMemory, 3u);
  }
}

}  // namespace
