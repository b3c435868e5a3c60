/*
 * Plays input into the camera rig frame by frame and checks its angles, speeds, follow point and
 * pivot transform. RigTest builds the scene and Play runs one frame with the given touches and
 * mouse; tables of cases cover start-up, turning and following, and single tests cover pause,
 * reset and a lost target. The frame time is fixed at 0.1 s, so that the expected numbers can be
 * worked out by hand. Settings and references are put in place before StartUp, which runs the
 * rig's start step and seeds its state from the pivot and the target. State carries over from
 * frame to frame, so the order of the Play calls matters.
 */
#include "CameraOrbit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "support/CapturingWorld.h"

// Reads the rig's inner state for the checks. The X and Y in the rig's member names follow the
// drag axes: X is the yaw about the up axis and Y is the pitch.
struct CameraOrbitProbe {
  static float Yaw(const CameraOrbit& r) { return r.currentRotationX; }
  static float Pitch(const CameraOrbit& r) { return r.currentRotationY; }
  static float VelocityX(const CameraOrbit& r) { return r.velocityX; }
  static float VelocityY(const CameraOrbit& r) { return r.velocityY; }
  static glm::vec3 FollowPoint(const CameraOrbit& r) { return r.currentTargetPosition; }
  static bool WasPaused(const CameraOrbit& r) { return r.wasPausedLastFrame; }
};

namespace {

using engine::Touch;
using engine::TouchPhase;
using P = CameraOrbitProbe;

// The position depends on the id, so several fingers do not lie on one spot: finger 0 is at x 500
// and finger 1 at 600.
Touch MakeTouch(int id, glm::vec2 delta, TouchPhase phase = TouchPhase::Moved) {
  Touch t;
  t.fingerId = id;
  t.position = {500.0f + 100.0f * static_cast<float>(id), 800.0f};
  t.deltaPosition = delta;
  t.phase = phase;
  return t;
}

struct FrameInput {
  std::vector<Touch> touches;
  bool button = false;
  float mouseX = 0.0f;
  float mouseY = 0.0f;
};

// One finger moved by the given pixels, with the mouse idle.
FrameInput Drag(float dx, float dy) { return {{MakeTouch(0, {dx, dy})}}; }
FrameInput Mouse(bool held, float x, float y) { return {{}, held, x, y}; }

// EXPECT_FLOAT_EQ allows 4 units in the last place, so an expected 0 has to be met almost exactly.
void ExpectVec(glm::vec3 actual, glm::vec3 expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// A camera, a target and a pivot carrying the rig. Frames are 0.1 s long so that the factors
// come out as round numbers: inertiaDamp 5 gives k = 0.5.
class RigTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The registry knows the types by name; the tests that call ResetCameraPivot or set
    // PauseRotate by name depend on it.
    scene::RegisterPlatformTypes(reg);
    RegisterGameTypes(reg);
    world.SetRegistry(&reg);
    world.GetTime().frameTime = 0.1f;
    cameraObject = &world.CreateObject("Camera");
    camera = &world.AddComponent<engine::Camera>(*cameraObject);
    targetObject = &world.CreateObject("Target");
    pivot = &world.CreateObject("Pivot");
    rig = &world.AddComponent<CameraOrbit>(*pivot);
    rig->orbitCamera = camera;
    rig->target = &targetObject->transform();
    // Set before the start step and kept unless a case changes it. The factor is 5 times 0.1, so
    // each frame closes half the gap between the current and the wanted speed.
    rig->inertiaDamp = 5.0f;
  }

  // Replaces touches, button and axes together, so no input is left over from the frame before.
  // The input is captured by value, because the script runs inside Step and must not depend on the
  // caller's temporary.
  void Play(const FrameInput& in) {
    world.SetFrameScript([in](engine::World& w) {
      w.GetInput().MutableTouches() = in.touches;
      w.GetInput().SetMouseButton(0, in.button);
      w.GetInput().SetMouseAxes(in.mouseX, in.mouseY);
    });
    world.Step();
  }

  // Returns every log record whatever its level; the caller checks that each is an error.
  std::vector<engine::Record> Errors() const {
    std::vector<engine::Record> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Log) out.push_back(r);
    return out;
  }

  // The members are public because the per-frame callbacks of the tables reach them from outside
  // the class. The registry comes before the world, so it is destroyed after the world that holds
  // its address.
  engine::Registry reg;
  testing_support::CapturingWorld world;
  engine::GameObject* cameraObject = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* targetObject = nullptr;
  engine::GameObject* pivot = nullptr;
  CameraOrbit* rig = nullptr;
};

// ---------------------------------------------------------------- start step

struct StartCase {
  const char* name;
  bool camera;
  bool target;
  std::vector<std::string> lines;  // every log line, all at error level
};

class RigStart : public RigTest, public ::testing::WithParamInterface<StartCase> {};

// The camera is checked first, so with both references missing just the camera line appears. The
// frame played after the start also shows that the message is not repeated.
TEST_P(RigStart, MissingReferenceLogsOnceAndDisables) {
  const StartCase& c = GetParam();
  if (!c.camera) rig->orbitCamera = nullptr;
  if (!c.target) rig->target = nullptr;
  // Moved before the start, so the follow point is seeded at x 4 and a working rig sits there
  // after one frame, 1.5 above the target. The drag gives a wanted speed of 0.1 x 10 x 5 = 5 and a
  // first step of 2.5.
  targetObject->transform().SetPosition({4, 0, 0});
  world.StartUp();
  Play(Drag(10, 0));

  std::vector<std::string> lines;
  for (const auto& r : Errors()) {
    EXPECT_EQ(r.level, engine::LogLevel::Error);
    lines.push_back(r.text);
  }
  EXPECT_EQ(lines, c.lines);
  bool ok = c.camera && c.target;
  EXPECT_EQ(rig->Enabled(), ok);
  // A disabled rig neither follows nor turns.
  ExpectVec(pivot->transform().Position(), ok ? glm::vec3(4, 1.5f, 0) : glm::vec3(0));
  EXPECT_FLOAT_EQ(P::Yaw(*rig), ok ? 2.5f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rig, RigStart,
                         ::testing::Values(StartCase{"BothMissing", false, false, {"No Camera assigned!"}},
                                           StartCase{"CameraMissing", false, true, {"No Camera assigned!"}},
                                           StartCase{"TargetMissing", true, false, {"No Target assigned!"}},
                                           StartCase{"BothPresent", true, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigTest, DestroyedCameraCountsAsMissing) {
  // The rig's reference is not cleared here; it still refers to the destroyed camera and must
  // count as missing all the same.
  world.Destroy(*cameraObject);
  world.StartUp();
  ASSERT_EQ(world.LogLines(), std::vector<std::string>{"No Camera assigned!"});
  EXPECT_FALSE(rig->Enabled());
}

// The failed start left the follow point unseeded, and enabling the rig later does not make up for
// it. The pivot therefore glides from the origin and is at x 5 after one frame, where a second
// start would have put it at 10.
TEST_F(RigTest, ReEnabledAfterFailedStartRunsFromTheUnseededState) {
  rig->target = nullptr;
  world.StartUp();
  ASSERT_FALSE(rig->Enabled());
  rig->target = &targetObject->transform();
  targetObject->transform().SetPosition({10, 0, 0});
  rig->followSmoothness = 5.0f;  // t = 0.5
  rig->SetEnabled(true);
  Play({});
  // Start does not run again: the follow point starts at the origin.
  ExpectVec(pivot->transform().Position(), {5, 1.5f, 0});
}

struct SeedCase {
  const char* name;
  glm::vec3 pivotEuler;
  float yaw;
  float pitchAtStart;
  // The start step stores the pitch as read, even outside the limits; the first frame then brings
  // it into -20..60, with or without input.
  float pitchAfterStillFrame;
};

class RigSeed : public RigTest, public ::testing::WithParamInterface<SeedCase> {};

// Angles are read from the pivot's rotation, so a yaw of 400 comes back as 40, while the pitch is
// turned into a signed value before the limits apply. Read as 350, a tilt of -10 would be clamped
// to 60 and the camera would flip downwards.
TEST_P(RigSeed, StartReadsYawAndSignedPitchFromThePivot) {
  const SeedCase& c = GetParam();
  pivot->transform().SetEulerAngles(c.pivotEuler);
  targetObject->transform().SetPosition({3, 0, 4});
  world.StartUp();
  EXPECT_NEAR(P::Yaw(*rig), c.yaw, 1e-3f);
  EXPECT_NEAR(P::Pitch(*rig), c.pitchAtStart, 1e-3f);
  ExpectVec(P::FollowPoint(*rig), {3, 0, 4});
  Play({});
  EXPECT_NEAR(P::Pitch(*rig), c.pitchAfterStillFrame, 1e-3f);
  ExpectVec(pivot->transform().Position(), {3, 1.5f, 4});
}

INSTANTIATE_TEST_SUITE_P(Rig, RigSeed,
                         ::testing::Values(SeedCase{"Level", {0, 0, 0}, 0, 0, 0},
                                           SeedCase{"TiltedDown", {25, 400, 0}, 40, 25, 25},
                                           // Upward tilt keeps its sign instead of reading 350.
                                           SeedCase{"TiltedUp", {-10, 30, 0}, 30, -10, -10},
                                           SeedCase{"BelowMinimumIsClampedByTheFirstStep", {-30, 0, 0}, 0, -30, -20},
                                           SeedCase{"AboveMaximumIsClampedByTheFirstStep", {75, 90, 0}, 90, 75, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- frame tables

struct RigFrame {
  // Input played in this frame; the numbers after it are the state once the frame is over.
  FrameInput in;
  float yaw, pitch, vx, vy;  // after the frame
  // Runs before the frame's input is played, to change a setting, pause, or move the pivot in the
  // middle of a case.
  std::function<void(RigTest&)> before = nullptr;
};

struct RigCase {
  const char* name;
  // Applied before the start step; null keeps the fixture's settings.
  std::function<void(CameraOrbit&)> settings;
  std::vector<RigFrame> frames;
};

class RigFramesTest : public RigTest, public ::testing::WithParamInterface<RigCase> {};

// The rows of a case build on each other: each starts from the angles and speeds the one before
// left, so changing a row also changes the expected values of those after it.
TEST_P(RigFramesTest, Table) {
  const RigCase& c = GetParam();
  if (c.settings) c.settings(*rig);
  world.StartUp();
  for (size_t i = 0; i < c.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const RigFrame& f = c.frames[i];
    if (f.before) f.before(*this);
    Play(f.in);
    // Angles read back from a rotation carry float noise, hence the small tolerance.
    EXPECT_NEAR(P::Yaw(*rig), f.yaw, 1e-4f);
    EXPECT_NEAR(P::Pitch(*rig), f.pitch, 1e-4f);
    EXPECT_NEAR(P::VelocityX(*rig), f.vx, 1e-4f);
    EXPECT_NEAR(P::VelocityY(*rig), f.vy, 1e-4f);
  }
}

void Pause(RigTest& t) { t.rig->PauseRotate = true; }
void Resume(RigTest& t) { t.rig->PauseRotate = false; }

const Touch STILL = MakeTouch(0, {0, 0}, TouchPhase::Stationary);

// Each frame moves the speed by the factor k toward the wanted speed and then adds the new speed
// to the angle. For a drag of 10 px the speed goes from 0 to 2.5 and the yaw to 2.5; with no drag
// after it the speed halves to 1.25 and the yaw reaches 3.75. Mouse axes are multiplied by 5
// without the 0.1, so an axis value of 1 equals a drag of 10 px. The pitch is limited after the
// addition, but its speed is not.
INSTANTIATE_TEST_SUITE_P(
    Rig, RigFramesTest,
    ::testing::Values(
        // 0.1 x 10 px x 5 = a target speed of 5 degrees per frame; k = 0.5.
        RigCase{"StillSingleTouchCoasts",
                nullptr,
                {{Drag(10, 0), 2.5f, 0, 2.5f, 0},
                 {{{STILL}, true, 9, 9}, 3.75f, 0, 1.25f, 0},  // the mouse is not read with one touch
                 {{{MakeTouch(0, {30, 30}, TouchPhase::Began)}}, 4.375f, 0, 0.625f, 0},
                 {{{MakeTouch(0, {30, 30}, TouchPhase::Ended)}}, 4.6875f, 0, 0.3125f, 0}}},
        RigCase{"TwoTouchesCoastAtTheInertiaRate",
                nullptr,
                {{Drag(10, 0), 2.5f, 0, 2.5f, 0},
                 {{{MakeTouch(0, {40, 40}), MakeTouch(1, {-40, 0})}, true, 4, 4}, 3.75f, 0, 1.25f, 0},
                 {{{MakeTouch(0, {40, 40}), MakeTouch(1, {-40, 0})}, true, 4, 4}, 4.375f, 0, 0.625f, 0}}},
        RigCase{"ThreeTouchesReadTheMouse",
                nullptr,
                {{{{MakeTouch(0, {90, 90}), MakeTouch(1, {90, 90}), MakeTouch(2, {90, 90})}, true, 2, 1},
                  5, 2.5f, 5, 2.5f},
                 // Button up: the axes are ignored.
                 {{{MakeTouch(0, {90, 90}), MakeTouch(1, {90, 90}), MakeTouch(2, {90, 90})}, false, 2, 1},
                  7.5f, 3.75f, 2.5f, 1.25f}}},
        RigCase{"NoTouchMouseDrag",
                nullptr,
                {{Mouse(true, 1, -1), 2.5f, -2.5f, 2.5f, -2.5f}, {Mouse(false, 1, -1), 3.75f, -3.75f, 1.25f, -1.25f}}},
        RigCase{"InvertVerticalFalseReversesTouchAndMouse",
                [](CameraOrbit& r) { r.invertVertical = false; },
                {{Drag(0, 10), 0, -2.5f, 0, -2.5f}, {Mouse(true, 0, -2), 0, 1.25f, 0, 3.75f}}},
        // Pushing past the upper limit: the pitch sits at 60 while its speed still grows, and
        // leaves only once the speed has turned negative.
        RigCase{"PitchLimitHoldsUntilTheSpeedChangesSign",
                nullptr,
                {{Mouse(true, 0, 4), 0, 10, 0, 10},
                 {Mouse(true, 0, 4), 0, 25, 0, 15},
                 {Mouse(true, 0, 4), 0, 42.5f, 0, 17.5f},
                 {Mouse(true, 0, 4), 0, 60, 0, 18.75f},
                 {Mouse(true, 0, 4), 0, 60, 0, 19.375f},
                 {Mouse(true, 0, -1), 0, 60, 0, 7.1875f},
                 {Mouse(true, 0, -1), 0, 60, 0, 1.09375f},
                 {Mouse(true, 0, -1), 0, 58.046875f, 0, -1.953125f}}},
        RigCase{"LowerLimit",
                nullptr,
                {{Mouse(true, 0, -6), 0, -15, 0, -15}, {Mouse(true, 0, -6), 0, -20, 0, -22.5f}}},
        // The lower bound is tested first: below 10 gives 10, everything else 5.
        RigCase{"MinimumAboveMaximum",
                [](CameraOrbit& r) {
                  // With the limits crossed the pitch jumps between them: 0 is below 10 and
                  // becomes 10, the next frame finds 10 above 5 and gives 5, and then 5 plus a
                  // speed of 2 is 7, again below 10, so it becomes 10.
                  r.minHeightAngle = 10;
                  r.maxHeightAngle = 5;
                },
                {{{}, 0, 10, 0, 0}, {{}, 0, 5, 0, 0}, {Mouse(true, 0, 0.8f), 0, 10, 0, 2}}},
        RigCase{"InertiaFactorOfOneOrMoreTakesTheTargetAtOnce",
                [](CameraOrbit& r) { r.inertiaDamp = 10; },  // k = 1
                {{Drag(10, -10), 5, -5, 5, -5}, {{}, 5, -5, 0, 0}}},
        RigCase{"InertiaFactorAboveOneIsLimited",
                [](CameraOrbit& r) { r.inertiaDamp = 25; },  // 2.5 limited to 1
                {{Drag(10, 0), 5, 0, 5, 0}}},
        RigCase{"InertiaZeroNeverChangesTheSpeeds",
                [](CameraOrbit& r) { r.inertiaDamp = 0; },
                {{Drag(10, 10), 0, 0, 0, 0}, {Drag(10, 10), 0, 0, 0, 0}}},
        RigCase{"InertiaZeroFreezesASpeedGainedBefore",
                nullptr,
                {{Drag(10, 0), 2.5f, 0, 2.5f, 0},
                 {Drag(-50, 0), 5, 0, 2.5f, 0, [](RigTest& t) { t.rig->inertiaDamp = 0; }},
                 {{}, 7.5f, 0, 2.5f, 0}}},
        RigCase{"NegativeInertiaIsLimitedToZero",
                [](CameraOrbit& r) { r.inertiaDamp = -4; },
                {{Drag(10, 0), 0, 0, 0, 0}}},
        // Frame time 0: speeds freeze and input is ignored, but the angles keep advancing.
        RigCase{"TimeScaleZeroKeepsTurning",
                nullptr,
                {{Drag(10, 0), 2.5f, 0, 2.5f, 0},
                 {Drag(10, 4), 6.25f, 1, 3.75f, 1},
                 {Drag(100, -100), 10, 2, 3.75f, 1, [](RigTest& t) { t.world.GetTime().timeScale = 0; }},
                 {{}, 13.75f, 3, 3.75f, 1}}},
        RigCase{"YawIsNeverWrapped",
                [](CameraOrbit& r) { r.inertiaDamp = 10; },
                {{Mouse(true, 25, 0), 125, 0, 125, 0},
                 {Mouse(true, 25, 0), 250, 0, 125, 0},
                 {Mouse(true, 25, 0), 375, 0, 125, 0},
                 {Mouse(true, 25, 0), 500, 0, 125, 0}}},
        // The pause freezes angles and speeds; the first step after it drops the speeds.
        RigCase{"PauseDuringATurn",
                nullptr,
                {{Drag(10, 10), 2.5f, 2.5f, 2.5f, 2.5f},
                 {Drag(10, 10), 2.5f, 2.5f, 2.5f, 2.5f, Pause},
                 {Drag(10, 10), 2.5f, 2.5f, 2.5f, 2.5f},
                 {{}, 2.5f, 2.5f, 0, 0, Resume},
                 {{}, 2.5f, 2.5f, 0, 0}}},
        RigCase{"ResumeTakesARotationGivenDuringThePause",
                nullptr,
                {{Drag(10, 0), 2.5f, 0, 2.5f, 0},
                 {{}, 2.5f, 0, 2.5f, 0, Pause},
                 {Drag(10, 0), 92.5f, -15, 2.5f, 0,
                  [](RigTest& t) {
                    // The paused rig does not write the rotation, so this one stays until the
                    // first frame after the pause. That frame reads the angles back, drops the old
                    // speed of 2.5 and then takes the drag: 90 + 2.5 = 92.5, with the pitch at
                    // -15.
                    t.pivot->transform().SetEulerAngles({-15, 90, 0});
                    Resume(t);
                  }}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- follow, rotation, reset

struct FollowCase {
  const char* name;
  float followSmoothness;
  glm::vec3 followPoint;  // after one frame, from the origin toward (10, 0, -20)
};

class RigFollow : public RigTest, public ::testing::WithParamInterface<FollowCase> {};

// The share of the gap closed in a frame is the rate times 0.1, limited to 0..1. The default rate
// of 0.1 gives 0.01, so 0.1 of the 10 units in x; a rate of 30 gives 3, limited to 1, and lands on
// the target without overshooting.
TEST_P(RigFollow, FactorIsTheLimitedProductOfRateAndFrameTime) {
  const FollowCase& c = GetParam();
  rig->followSmoothness = c.followSmoothness;
  world.StartUp();  // follow point seeded at the origin
  // Moved after the start step; earlier, the follow point would have been seeded here and there
  // would be no gap to close.
  targetObject->transform().SetPosition({10, 0, -20});
  Play({});
  ExpectVec(P::FollowPoint(*rig), c.followPoint);
  // The height offset is added when the pivot is placed and is not part of the follow point, so it
  // does not build up over the frames.
  ExpectVec(pivot->transform().Position(), c.followPoint + glm::vec3(0, 1.5f, 0));
}

INSTANTIATE_TEST_SUITE_P(Rig, RigFollow,
                         ::testing::Values(FollowCase{"Default", 0.1f, {0.1f, 0, -0.2f}},
                                           FollowCase{"Half", 5, {5, 0, -10}},
                                           FollowCase{"ExactlyOne", 10, {10, 0, -20}},
                                           FollowCase{"AboveOneIsLimited", 30, {10, 0, -20}},
                                           FollowCase{"ZeroNeverMoves", 0, {0, 0, 0}},
                                           FollowCase{"NegativeIsLimitedToZero", -5, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a frame time of 0 the factor is 0 and the follow point stays put, but the pivot is still
// placed with its height offset.
TEST_F(RigTest, TimeScaleZeroFreezesTheFollowPoint) {
  rig->followSmoothness = 5;
  world.StartUp();
  world.GetTime().timeScale = 0;
  targetObject->transform().SetPosition({10, 0, 0});
  Play({});
  ExpectVec(pivot->transform().Position(), {0, 1.5f, 0});
}

// The pause stops the turning alone. The pivot still covers half of the 10 units and takes the
// changed offset of 2.
TEST_F(RigTest, FollowAndPlacingGoOnDuringThePause) {
  rig->followSmoothness = 5;
  rig->yOffset = 2;
  world.StartUp();
  rig->PauseRotate = true;
  targetObject->transform().SetPosition({10, 0, 0});
  Play({});
  ExpectVec(pivot->transform().Position(), {5, 2, 0});
  EXPECT_TRUE(P::WasPaused(*rig));
}

// Four frames give a yaw of 500 and a pitch of 30, well inside the limit of 60. The yaw is stored
// unwrapped, while the transform reports 500 - 360 = 140.
TEST_F(RigTest, RotationIsYawAboutUpThenPitchDownAboutTheTurnedRightAxis) {
  rig->inertiaDamp = 10;  // k = 1
  world.StartUp();
  for (int i = 0; i < 4; ++i) Play(Mouse(true, 25, 1.5f));  // +125 yaw, +7.5 pitch a frame
  ASSERT_NEAR(P::Yaw(*rig), 500, 1e-3f);
  ASSERT_NEAR(P::Pitch(*rig), 30, 1e-3f);
  glm::vec3 euler = pivot->transform().EulerAngles();
  EXPECT_NEAR(euler.x, 30, 1e-3f);
  EXPECT_NEAR(euler.y, 140, 1e-3f);
  // No roll: pitching about the already turned right axis keeps the horizon level, which the
  // opposite order would not do at this yaw.
  EXPECT_NEAR(euler.z, 0, 1e-3f);
  glm::vec3 forward = pivot->transform().Rotation() * glm::vec3(0, 0, 1);
  float yaw = 140 * engine::DEG_TO_RAD, pitch = 30 * engine::DEG_TO_RAD;
  EXPECT_NEAR(forward.x, std::sin(yaw) * std::cos(pitch), 1e-5f);
  // Negative because a positive pitch looks down.
  EXPECT_NEAR(forward.y, -std::sin(pitch), 1e-5f);
  EXPECT_NEAR(forward.z, std::cos(yaw) * std::cos(pitch), 1e-5f);
}

TEST_F(RigTest, PausedStepLeavesTheRotationAlone) {
  world.StartUp();
  Play(Drag(10, 10));
  glm::quat before = pivot->transform().Rotation();
  rig->PauseRotate = true;
  Play(Drag(10, 10));
  // Compared exactly, since a paused frame must not write the rotation at all; even writing back
  // the same angles could change the last digits.
  EXPECT_EQ(pivot->transform().Rotation(), before);
}

TEST_F(RigTest, ResetCameraPivotByNameGlidesBackToTheTarget) {
  rig->followSmoothness = 5;  // t = 0.5
  targetObject->transform().SetPosition({10, 0, 0});
  world.StartUp();
  Play(Drag(10, 10));
  Play(Drag(10, 10));
  // Makes sure there is a turn to undo, so that the zeros after the reset mean something.
  ASSERT_NE(P::Yaw(*rig), 0.0f);

  engine::FieldContext ctx{&world, pivot, nullptr};
  ASSERT_TRUE(engine::InvokeByName(*rig, "ResetCameraPivot", nullptr, ctx).Ok());
  // The reset puts the pivot at the origin itself, without the height offset; the next frame adds
  // that again.
  ExpectVec(pivot->transform().Position(), {0, 0, 0});
  EXPECT_EQ(pivot->transform().Rotation(), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(P::Yaw(*rig), 0.0f);
  EXPECT_EQ(P::Pitch(*rig), 0.0f);
  EXPECT_EQ(P::VelocityX(*rig), 0.0f);
  EXPECT_EQ(P::VelocityY(*rig), 0.0f);
  ExpectVec(P::FollowPoint(*rig), {0, 0, 0});

  // From the origin toward the target at the follow rate, turned by this frame's speeds only.
  Play(Drag(10, 0));
  ExpectVec(pivot->transform().Position(), {5, 1.5f, 0});
  EXPECT_FLOAT_EQ(P::Yaw(*rig), 2.5f);
  EXPECT_FLOAT_EQ(P::Pitch(*rig), 0.0f);
  // Half of the remaining 5 units, so 5 becomes 7.5: the glide goes on from the follow point that
  // the reset set to the origin.
  Play({});
  ExpectVec(pivot->transform().Position(), {7.5f, 1.5f, 0});
}

// A reset during a pause does not end it. Clearing the remembered flag would make the next frames
// treat the pause as new or the resume as already done.
TEST_F(RigTest, ResetKeepsThePauseFlags) {
  world.StartUp();
  rig->PauseRotate = true;
  Play({});
  rig->ResetCameraPivot();
  EXPECT_TRUE(rig->PauseRotate);
  EXPECT_TRUE(P::WasPaused(*rig));
}

TEST_F(RigTest, PauseRotateSetByName) {
  world.StartUp();
  engine::FieldContext ctx{&world, pivot, nullptr};
  ASSERT_TRUE(engine::SetFieldByName(*rig, "PauseRotate", true, ctx).Ok());
  Play(Drag(10, 0));
  EXPECT_EQ(P::Yaw(*rig), 0.0f);
  ASSERT_TRUE(engine::SetFieldByName(*rig, "PauseRotate", false, ctx).Ok());
  // The first frame after the pause: speeds are dropped and the angles read back as 0, and the
  // same frame already takes the drag, so the yaw is 2.5.
  Play(Drag(10, 0));
  EXPECT_FLOAT_EQ(P::Yaw(*rig), 2.5f);
}

// Losing the target after a good start makes the rig skip whole frames without a message, unlike a
// target missing at the start, which is logged and disables it.
TEST_F(RigTest, MissingTargetLaterFreezesEverythingUntilOneIsBack) {
  rig->followSmoothness = 5;
  targetObject->transform().SetPosition({10, 0, 0});
  world.StartUp();
  Play(Drag(10, 0));
  rig->PauseRotate = true;
  Play(Drag(10, 0));
  ASSERT_TRUE(P::WasPaused(*rig));
  glm::vec3 position = pivot->transform().Position();
  world.Destroy(*targetObject);
  // Cleared while there is no target, so the rig cannot notice the end of the pause until frames
  // run in full again.
  rig->PauseRotate = false;
  Play(Drag(10, 0));
  Play(Drag(10, 0));
  ExpectVec(pivot->transform().Position(), position);
  EXPECT_FLOAT_EQ(P::Yaw(*rig), 2.5f);
  EXPECT_FLOAT_EQ(P::VelocityX(*rig), 2.5f);
  EXPECT_TRUE(P::WasPaused(*rig));  // the pause bookkeeping is untouched too
  EXPECT_TRUE(world.LogLines().empty());

  // A new target: the follow goes on from the last follow point, and the pause ends now.
  auto& other = world.CreateObject("Other");
  other.transform().SetPosition({20, 0, 0});
  rig->target = &other.transform();
  Play({});
  // The last follow point was x 10, so half the way to 20 is 15. Seeding again from the new target
  // would have given 20.
  ExpectVec(pivot->transform().Position(), {15, 1.5f, 0});
  EXPECT_FALSE(P::WasPaused(*rig));
  // The speed of 2.5 kept since before the pause is dropped here, in the first full frame after
  // it.
  EXPECT_FLOAT_EQ(P::VelocityX(*rig), 0.0f);
}

}  // namespace
