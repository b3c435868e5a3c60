// A world position read after a change above it reflects the change: poses kept between
// reads are never stale.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "engine/World.h"

namespace {

// A chain of three with no rotation, so the offsets simply add up: the hand is at (10 + 0 + 1, 0,
// 0 + 5 + 0) = (11, 0, 5). The fourth object, other, stays at the origin outside the chain.
struct Rig {
  engine::World world;
  engine::GameObject& root = world.CreateObject("Root");
  engine::GameObject& arm = world.CreateObject("Arm", &root);
  engine::GameObject& hand = world.CreateObject("Hand", &arm);
  engine::GameObject& other = world.CreateObject("Other");
  Rig() {
    root.transform().SetPosition({10, 0, 0});
    arm.transform().SetLocalPosition({0, 0, 5});
    hand.transform().SetLocalPosition({1, 0, 0});
  }
};

struct PoseCase {
  const char* what;
  std::function<void(Rig&)> change;
  glm::vec3 hand;
};

class WorldPoseTest : public testing::TestWithParam<PoseCase> {};

TEST_P(WorldPoseTest, FollowsEveryChangeAbove) {
  Rig rig;
  ASSERT_EQ(rig.hand.transform().Position(), glm::vec3(11, 0, 5));  // read once, so it is kept
  GetParam().change(rig);
  glm::vec3 p = rig.hand.transform().Position();
  // Compared with a tolerance, because the turned cases go through trigonometry and need not give
  // whole numbers.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], GetParam().hand[i], 1e-4f) << GetParam().what << ", axis " << i;
}

// For "root turned" the hand is (1, 0, 5) from the root; 90 degrees about y makes that (5, 0, -1),
// and adding the root's 10 gives (15, 0, -1). For "middle turned locally" 90 degrees about z takes
// the hand's (1, 0, 0) to (0, 1, 0), which added to the arm's (10, 0, 5) gives (10, 1, 5).
INSTANTIATE_TEST_SUITE_P(
    Changes, WorldPoseTest,
    testing::Values(
        PoseCase{"root moved", [](Rig& r) { r.root.transform().SetPosition({0, 3, 0}); }, {1, 3, 5}},
        PoseCase{"root turned", [](Rig& r) { r.root.transform().SetEulerAngles({0, 90, 0}); }, {15, 0, -1}},
        PoseCase{"middle moved locally", [](Rig& r) { r.arm.transform().SetLocalPosition({0, 1, 0}); }, {11, 1, 0}},
        PoseCase{"middle turned locally",
                 [](Rig& r) { r.arm.transform().SetLocalRotation(engine::EulerToQuat({0, 0, 90})); }, {10, 1, 5}},
        PoseCase{"middle read, then root moved",
                 [](Rig& r) {
                   (void)r.arm.transform().Position();
                   // The arm has just been read as well, so the change has to reach the hand
                   // through a middle object with a kept pose of its own.
                   r.root.transform().SetPosition({0, 0, 0});
                 },
                 {1, 0, 5}},
        PoseCase{"moved to another parent, which then moves",
                 [](Rig& r) {
                   r.other.transform().SetPosition({0, 0, 100});
                   // SetParent keeps the world position, so the hand's offset becomes (11, 0, 5 -
                   // 100) = (11, 0, -95). Once the new parent moves to the origin, that offset is
                   // also the world position.
                   r.hand.SetParent(&r.other);
                   r.other.transform().SetPosition({0, 0, 0});
                 },
                 {11, 0, -95}},
        PoseCase{"old parent moved after the move",
                 [](Rig& r) {
                   // From here the root is no longer above the hand, so moving it must leave the
                   // hand at (11, 0, 5).
                   r.hand.SetParent(&r.other);
                   r.root.transform().SetPosition({0, 0, 0});
                 },
                 {11, 0, 5}},
        PoseCase{"unrelated object moved", [](Rig& r) { r.other.transform().SetPosition({7, 7, 7}); }, {11, 0, 5}}),
    [](const testing::TestParamInfo<PoseCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
