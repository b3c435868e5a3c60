/*
 * Checks that each haptic operation, called by name on a component in a fresh world, sends its own
 * pattern to the simulated haptics service. The parameterized suite draws operation and pattern
 * pairs from one table and compares both the service's request list and the world's call records
 * with them. A separate test switches device support off and expects the request to be counted
 * although nothing is played.
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "Vibro.h"
#include "services/sim/SimHaptics.h"
#include "platform/RecordText.h"

namespace {

using services::HapticPattern;

struct VibroCase {
  const char* op;
  HapticPattern pattern;
};
void PrintTo(const VibroCase& c, std::ostream* os) { *os << c.op; }

const VibroCase VIBRO_CASES[] = {
    {"VibroButtonTap", HapticPattern::RigidImpact},     {"VibroKillEnemyPower", HapticPattern::SoftImpact},
    {"VibroDamageEnemy", HapticPattern::LightImpact},   {"SelectEnemy", HapticPattern::Selection},
    {"VibroKillPlayer", HapticPattern::HeavyImpact},    {"VibroBuyOrReward", HapticPattern::Success},
};

class VibroTest : public ::testing::TestWithParam<VibroCase> {};

TEST_P(VibroTest, EachCallMakesOneRequestForItsPattern) {
  DeviceTestWorld t;
  auto& obj = t.world.CreateObject("Feedback");
  auto& vibro = t.world.AddComponent<Vibro>(obj);
  auto& haptics = dynamic_cast<services::SimHaptics&>(t.world.Get<services::IHaptics>());

  t.Call(vibro, GetParam().op);
  t.Call(vibro, GetParam().op);  // in quick succession: neither merged nor dropped

  // Two calls give two equal entries, so a merged or dropped request changes the length and a
  // wrong pattern changes a value.
  std::vector<HapticPattern> expected(2, GetParam().pattern);
  EXPECT_EQ(haptics.Requests(), expected);
  // Counted because the check inside the loop passes silently when no record matches.
  int recorded = 0;
  for (const auto& r : t.world.Records())
    if (r.kind == engine::RecordKind::Call && r.name == "haptics") {
      ++recorded;
      EXPECT_EQ(r.values.at(0).second, testing_support::Quoted(services::HapticPatternName(GetParam().pattern)));
    }
  EXPECT_EQ(recorded, 2);
}

INSTANTIATE_TEST_SUITE_P(Moments, VibroTest, ::testing::ValuesIn(VIBRO_CASES),
                         [](const auto& info) { return std::string(info.param.op); });

TEST(Vibro, RequestsGoOutEvenWhenTheDeviceCannotPlayThem) {
  DeviceTestWorld t;
  auto& vibro = t.world.AddComponent<Vibro>(t.world.CreateObject("Feedback"));
  auto& haptics = dynamic_cast<services::SimHaptics&>(t.world.Get<services::IHaptics>());
  haptics.supported = false;
  t.Call(vibro, "VibroKillPlayer");
  EXPECT_EQ(haptics.Requests().size(), 1u);
  EXPECT_EQ(haptics.PlayedCount(), 0);
}

}  // namespace
