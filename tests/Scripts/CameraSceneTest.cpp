// scenes/camera.json: a rig following a moving target, dragged by touch and mouse, paused and
// reset by name, and a pinch zooming an orthographic then a perspective camera.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

using nlohmann::json;

class CameraScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::Registry registry;
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    testing_support::CapturingWorld world;
    scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, std::string(SCENES_DIR) + "/camera.json");
    world.StartUp();
    world.Run(loaded.frames);
    records_ = new std::vector<engine::Record>(world.Records());
  }
  static void TearDownTestSuite() {
    delete records_;
    records_ = nullptr;
  }

  // A value printed by the inspection of `object` at `frame`.
  static json Inspected(int frame, const std::string& object, const std::string& key) {
    for (const auto& r : *records_)
      if (r.kind == engine::RecordKind::Inspect && r.frame == frame && r.object == object)
        for (const auto& [k, v] : r.values)
          if (k == key) return json::parse(v);
    ADD_FAILURE() << "no inspection of " << object << "." << key << " at frame " << frame;
    return nullptr;
  }
  static float Pitch(int frame) {
    float x = Inspected(frame, "Pivot", "rotation")[0].get<float>();
    return x > 180.0f ? x - 360.0f : x;
  }
  static float Yaw(int frame) { return Inspected(frame, "Pivot", "rotation")[1].get<float>(); }

  static std::vector<engine::Record>* records_;
};

std::vector<engine::Record>* CameraScene::records_ = nullptr;

TEST_F(CameraScene, PlaysWithoutErrors) {
  for (const auto& r : *records_)
    if (r.kind == engine::RecordKind::Log) {
      EXPECT_NE(r.level, engine::LogLevel::Error) << r.text;
    }
}

TEST_F(CameraScene, RigFollowsTheMovingTarget) {
  // The pivot sits yOffset above a follow point that trails the target along +x, +z.
  json p52 = Inspected(52, "Pivot", "position"), p100 = Inspected(100, "Pivot", "position");
  EXPECT_FLOAT_EQ(p52[1].get<float>(), 1.5f);
  EXPECT_GT(p100[0].get<float>(), p52[0].get<float>());
  EXPECT_GT(p100[2].get<float>(), p52[2].get<float>());
}

TEST_F(CameraScene, DragTurnsAndCoastsThenThePitchClampHolds) {
  EXPECT_NEAR(Pitch(1), 10, 1e-3);  // read from the pivot at start
  EXPECT_GT(Yaw(52), 45.0f);
  EXPECT_GT(Yaw(70), Yaw(52));  // coasting after the finger lifted at frame 51
  EXPECT_NEAR(Pitch(100), 60, 1e-3);
  EXPECT_NEAR(Pitch(112), 60, 1e-3);  // the downward drag has not yet turned the speed round
  EXPECT_LT(Pitch(124), 59.0f);
}

TEST_F(CameraScene, PauseSetByNameStopsTheTurnAndResumeKeepsTheTiltUpward) {
  float pausedPitch = Pitch(185), pausedYaw = Yaw(185);
  // A drag during the pause turns nothing.
  EXPECT_EQ(Inspected(162, "Pivot", "rotation"), Inspected(185, "Pivot", "rotation"));
  EXPECT_LT(pausedPitch, 0.0f);  // tilted upward by the mouse drag
  // Three touches with the button held: the mouse turns the rig, starting from the read-back.
  EXPECT_NEAR(Pitch(214), pausedPitch, 1e-3);
  EXPECT_GT(Yaw(214), pausedYaw + 10.0f);
}

TEST_F(CameraScene, ResetGlidesBackFromTheOrigin) {
  EXPECT_EQ(Inspected(240, "Pivot", "position"), json::parse("[0.0, 0.0, 0.0]"));
  EXPECT_EQ(Inspected(240, "Pivot", "rotation"), json::parse("[0.0, 0.0, 0.0]"));
  json p260 = Inspected(260, "Pivot", "position");
  EXPECT_GT(p260[0].get<float>(), 0.0f);
  EXPECT_LT(p260[0].get<float>(), Inspected(214, "Pivot", "position")[0].get<float>());
}

TEST_F(CameraScene, PinchZoomsOrthographicThenPerspectiveWithOneEventPerGesture) {
  EXPECT_FLOAT_EQ(Inspected(270, "Ortho Camera", "orthographicSize").get<float>(), 5.0f);
  EXPECT_FLOAT_EQ(Inspected(282, "Ortho Camera", "orthographicSize").get<float>(), 25.0f);
  EXPECT_EQ(Inspected(276, "Director/Zoom", "pinching"), true);
  // The second finger a frame late: the finger rule holds the zoom back.
  EXPECT_EQ(Inspected(295, "Director/Zoom", "fingers"), 1);
  EXPECT_EQ(Inspected(295, "Director/Zoom", "pinching"), false);
  EXPECT_FLOAT_EQ(Inspected(302, "Ortho Camera", "orthographicSize").get<float>(), 25.0f);
  // The rig camera became the main camera on entry.
  EXPECT_FLOAT_EQ(Inspected(332, "Pivot/Rig Camera", "fieldOfView").get<float>(), 30.0f);
  EXPECT_FLOAT_EQ(Inspected(332, "Ortho Camera", "orthographicSize").get<float>(), 25.0f);
  EXPECT_FLOAT_EQ(Inspected(400, "Pivot/Rig Camera", "fieldOfView").get<float>(), 45.0f);

  std::vector<int> pinched;
  for (const auto& r : *records_)
    if (r.kind == engine::RecordKind::Event && r.name == "PINCHED") pinched.push_back(r.frame);
  // At once in the first zoom frame; then half a second after each perspective gesture began.
  EXPECT_EQ(pinched, (std::vector<int>{270, 350, 370}));
}

TEST_F(CameraScene, TouchInfoKeepsTheScreenSizeOfItsEntry) {
  // The screen halved at frame 360; the touch action entered at start-up, on the full screen.
  EXPECT_EQ(Inspected(371, "Director/Touch", "where"), json::parse("[0.5, 0.5, 0.0]"));
}

}  // namespace
