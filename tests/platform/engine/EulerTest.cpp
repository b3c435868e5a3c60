// The engine's Euler conventions: left-handed axes (x right, y up, z forward), angles applied
// z, then x, then y about fixed world axes, and read back each in [0, 360).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GameObject.h"

namespace {

constexpr float EPS = 1e-4f;

void ExpectVecNear(glm::vec3 actual, glm::vec3 expected, float eps = EPS) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

struct TurnCase {
  const char* name;
  glm::vec3 euler;
  glm::vec3 axis;      // a unit vector before the turn
  glm::vec3 expected;  // where it points after
};

class EulerTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(EulerTurn, MovesAxesAsTheEngineDoes) {
  const TurnCase& c = GetParam();
  ExpectVecNear(engine::EulerToQuat(c.euler) * c.axis, c.expected);
}

const float S30 = 0.5f, C30 = std::sqrt(3.0f) / 2.0f;

INSTANTIATE_TEST_SUITE_P(
    Conventions, EulerTurn,
    ::testing::Values(
        TurnCase{"YawTurnsForwardToTheRight", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        TurnCase{"PositivePitchTiltsForwardDown", {30, 0, 0}, {0, 0, 1}, {0, -S30, C30}},
        TurnCase{"RollTurnsRightToUp", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // Pitch about the pivot's own right axis once the yaw has turned it.
        TurnCase{"PitchThenYawOfForward", {30, 90, 0}, {0, 0, 1}, {C30, -S30, 0}},
        // z before y: right goes up and stays up (y before z would point it backward).
        TurnCase{"RollBeforeYaw", {0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
        // z before x: right goes up, then the pitch turns up to forward.
        TurnCase{"RollBeforePitch", {90, 0, 90}, {1, 0, 0}, {0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadBackCase {
  const char* name;
  glm::vec3 in;
  glm::vec3 expected;
};

class EulerReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(EulerReadBack, EachAngleInZeroTo360) {
  const ReadBackCase& c = GetParam();
  glm::vec3 out = engine::QuatToEuler(engine::EulerToQuat(c.in));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(out[i], 0.0f);
    EXPECT_LT(out[i], 360.0f);
  }
  ExpectVecNear(out, c.expected, 2e-3f);
  // Whatever angles come back, they give the same rotation.
  glm::quat a = engine::EulerToQuat(c.in), b = engine::EulerToQuat(out);
  EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, EulerReadBack,
    ::testing::Values(ReadBackCase{"Plain", {10, 20, 30}, {10, 20, 30}},
                      ReadBackCase{"NegativesWrap", {-10, -30, -5}, {350, 330, 355}},
                      ReadBackCase{"YawPast360", {0, 400, 0}, {0, 40, 0}},
                      ReadBackCase{"PitchPast90FlipsYawAndRoll", {100, 0, 0}, {80, 180, 180}},
                      ReadBackCase{"StraightDownFoldsRollIntoYaw", {90, 30, 10}, {90, 20, 0}},
                      ReadBackCase{"StraightUpFoldsRollIntoYaw", {-90, 30, 10}, {270, 40, 0}},
                      ReadBackCase{"Zero", {0, 0, 0}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EulerReadBack, TinyNegativeAngleReadsAsZeroNot360) {
  glm::vec3 out = engine::QuatToEuler(engine::EulerToQuat({0, -1e-6f, 0}));
  EXPECT_LT(out.y, 360.0f);
}

TEST(EulerReadBack, IdentityReadsAsPositiveZeros) {
  glm::vec3 out = engine::QuatToEuler(glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::signbit(out[i])) << i;
}

}  // namespace
