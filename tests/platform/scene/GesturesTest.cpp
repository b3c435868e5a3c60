// Gesture entries of the timeline expand into per-frame touches and mouse input.
#include "scene/Gestures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

using engine::TouchPhase;
using nlohmann::json;

struct Seen {
  int id;
  TouchPhase phase;
  glm::vec2 position;
  glm::vec2 delta;
};

struct FrameInput {
  std::vector<Seen> touches;
  bool button = false;
  glm::vec2 mouse{0.0f};
};

// Plays a scene whose timeline is `timeline` and reports the input of each frame.
std::vector<FrameInput> Play(const json& timeline, int frames) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  json data = {{"timeline", timeline}};
  scene::LoadScene(world, reg, data, "gestures.json");
  world.StartUp();
  std::vector<FrameInput> out;
  for (int i = 0; i < frames; ++i) {
    // Input is read after the step, so entry 0 of the result holds frame 1.
    world.Step();
    FrameInput f;
    for (const auto& t : world.GetInput().Touches()) f.touches.push_back({t.fingerId, t.phase, t.position, t.deltaPosition});
    f.button = world.GetInput().GetMouseButton(0);
    f.mouse = {world.GetInput().GetAxis("Mouse X"), world.GetInput().GetAxis("Mouse Y")};
    out.push_back(f);
  }
  return out;
}

// Returns void because the ASSERT macros leave by a plain return. They end only this helper, not
// the calling test. Frames beyond the expected ones are not compared.
void ExpectTouches(const std::vector<FrameInput>& frames, const std::vector<std::vector<Seen>>& expected) {
  ASSERT_GE(frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    // A count mismatch must stop here, or the loop below could index past the end.
    ASSERT_EQ(frames[i].touches.size(), expected[i].size());
    for (size_t k = 0; k < expected[i].size(); ++k) {
      const Seen& a = frames[i].touches[k];
      const Seen& e = expected[i][k];
      EXPECT_EQ(a.id, e.id);
      EXPECT_EQ(a.phase, e.phase);
      // Exact float comparison works as long as the cases use coordinates that a float holds
      // exactly, such as whole numbers.
      EXPECT_EQ(a.position, e.position);
      EXPECT_EQ(a.delta, e.delta);
    }
  }
}

constexpr auto B = TouchPhase::Began;
constexpr auto M = TouchPhase::Moved;
constexpr auto S = TouchPhase::Stationary;
constexpr auto E = TouchPhase::Ended;

// One landing frame, two moves of (10, -5), one held frame and one lift fill frames 2 to 6, so
// frames 1 and 7 must be empty. The lift keeps the last position, (120, 40), with no delta.
TEST(Gestures, DragLandsMovesHoldsAndLifts) {
  auto frames = Play(json::parse(R"([{"frame": 2, "do": "drag", "x": 100, "y": 50, "dx": 10, "dy": -5,
                                       "frames": 2, "hold": 1, "id": 4}])"),
                     7);
  ExpectTouches(frames, {{},
                         {{4, B, {100, 50}, {0, 0}}},
                         {{4, M, {110, 45}, {10, -5}}},
                         {{4, M, {120, 40}, {10, -5}}},
                         {{4, S, {120, 40}, {0, 0}}},
                         {{4, E, {120, 40}, {0, 0}}},
                         {}});
}

// Finger ids count up from 0 and the fingers start 100 apart in x. With "dy" left out only x
// changes. Two frames are played, so the lift is not looked at.
TEST(Gestures, ThreeFingerDragMovesTogether) {
  auto frames = Play(json::parse(R"([{"frame": 1, "do": "drag", "x": 0, "y": 0, "dx": 1, "fingers": 3}])"), 2);
  ExpectTouches(frames, {{{0, B, {0, 0}, {0, 0}}, {1, B, {100, 0}, {0, 0}}, {2, B, {200, 0}, {0, 0}}},
                         {{0, M, {1, 0}, {1, 0}}, {1, M, {101, 0}, {1, 0}}, {2, M, {201, 0}, {1, 0}}}});
}

// The fingers land half the distance either side of x: 500 - 100 = 400 and 500 + 100 = 600. A step
// of 20 is split as well, 10 per finger, so two moves widen the gap from 200 to 240.
TEST(Gestures, PinchFingersLandTogether) {
  auto frames =
      Play(json::parse(R"([{"frame": 1, "do": "pinch", "x": 500, "y": 900, "distance": 200, "step": 20, "frames": 2}])"),
           4);
  ExpectTouches(frames, {{{0, B, {400, 900}, {0, 0}}, {1, B, {600, 900}, {0, 0}}},
                         {{0, M, {390, 900}, {-10, 0}}, {1, M, {610, 900}, {10, 0}}},
                         {{0, M, {380, 900}, {-10, 0}}, {1, M, {620, 900}, {10, 0}}},
                         {{0, E, {380, 900}, {0, 0}}, {1, E, {620, 900}, {0, 0}}}});
}

// While the second finger is late the first stays Stationary, and movement waits until both are
// down. The negative step closes the gap from 200 to 180.
TEST(Gestures, PinchSecondFingerOneFrameLate) {
  auto frames = Play(
      json::parse(R"([{"frame": 1, "do": "pinch", "x": 500, "y": 900, "distance": 200, "step": -20, "lag": 1}])"), 4);
  ExpectTouches(frames, {{{0, B, {400, 900}, {0, 0}}},
                         {{0, S, {400, 900}, {0, 0}}, {1, B, {600, 900}, {0, 0}}},
                         {{0, M, {410, 900}, {10, 0}}, {1, M, {590, 900}, {-10, 0}}},
                         {{0, E, {410, 900}, {0, 0}}, {1, E, {590, 900}, {0, 0}}}});
}

// Touches are compared by index, so their order matters: the held one from the first entry comes
// before the drag's. The held touch reports Moved with no delta in both frames and then vanishes
// without Ended.
TEST(Gestures, GesturesAndHeldTouchesCombine) {
  auto frames = Play(json::parse(R"([{"frame": 1, "do": "touches", "touches": [{"id": 9, "x": 5, "y": 5}], "frames": 2},
                                     {"frame": 1, "do": "drag", "x": 0, "y": 0, "dx": 1, "id": 3}])"),
                     3);
  ExpectTouches(frames, {{{9, M, {5, 5}, {0, 0}}, {3, B, {0, 0}, {0, 0}}},
                         {{9, M, {5, 5}, {0, 0}}, {3, M, {1, 0}, {1, 0}}},
                         {{3, E, {1, 0}, {0, 0}}}});
}

TEST(Gestures, MouseDragHoldsTheButtonThenReleasesIt) {
  auto frames = Play(json::parse(R"([{"frame": 2, "do": "mouseDrag", "x": 1.5, "y": -0.5, "frames": 2}])"), 5);
  std::vector<bool> buttons;
  for (const auto& f : frames) buttons.push_back(f.button);
  EXPECT_EQ(buttons, (std::vector<bool>{false, true, true, false, false}));
  // Index 1 is frame 2. The motion is given per frame, not spread over the drag: both held frames
  // report the full (1.5, -0.5).
  EXPECT_EQ(frames[1].mouse, glm::vec2(1.5f, -0.5f));
  EXPECT_EQ(frames[2].mouse, glm::vec2(1.5f, -0.5f));
  EXPECT_EQ(frames[3].mouse, glm::vec2(0.0f, 0.0f));
}

struct BadCase {
  const char* name;
  const char* entry;
  const char* message;
};

class GestureErrors : public ::testing::TestWithParam<BadCase> {};

// LoadScene alone must throw, as StartUp is not called. An exception of another type gets past the
// handler and fails the test.
TEST_P(GestureErrors, RefusedBeforeTheFirstFrame) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  json data = {{"timeline", json::array({json::parse(GetParam().entry)})}};
  try {
    scene::LoadScene(world, reg, data, "gestures.json");
    FAIL() << "accepted";
  } catch (const scene::SceneError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// The whole message is compared. NotANumber and Infinite differ: "left" is no number at all, while
// "Infinity" is read as one and then refused for not being finite.
INSTANTIATE_TEST_SUITE_P(
    Gestures, GestureErrors,
    ::testing::Values(
        BadCase{"UnknownKey", R"({"frame": 1, "do": "drag", "fingres": 2})",
                "gestures.json: timeline[0] (drag): unknown key \"fingres\""},
        BadCase{"NoFrames", R"({"frame": 1, "do": "pinch", "frames": 0})",
                "gestures.json: timeline[0] (pinch): \"frames\" must be a whole number from 1 to 1000000"},
        BadCase{"TooManyFingers", R"({"frame": 1, "do": "drag", "fingers": 11})",
                "gestures.json: timeline[0] (drag): \"fingers\" must be a whole number from 1 to 10"},
        BadCase{"NegativeDistance", R"({"frame": 1, "do": "pinch", "distance": -1})",
                "gestures.json: timeline[0] (pinch): \"distance\" must not be negative"},
        BadCase{"NotANumber", R"({"frame": 1, "do": "mouseDrag", "x": "left"})",
                "gestures.json: timeline[0] (mouseDrag): \"x\": expected a number (or \"NaN\", \"Infinity\", "
                "\"-Infinity\")"},
        BadCase{"Infinite", R"({"frame": 1, "do": "drag", "dx": "Infinity"})",
                "gestures.json: timeline[0] (drag): \"dx\" must be a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
