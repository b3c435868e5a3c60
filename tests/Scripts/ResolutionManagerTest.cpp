/*
 * Checks how ResolutionManager changes the screen size and the camera's orthographic size from a
 * preferred width. Build sets up a screen, a camera and the manager; Prefer then writes the
 * requested width, and the tests trigger SetResolution or SetDefaultResolution and compare the
 * screen, the camera and the field. Accepted requests keep the aspect ratio and put the field back
 * to the start-up width. Refused ones must leave all three as they were.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "ResolutionManager.h"
#include "engine/Camera.h"
#include "scene/SceneLoader.h"

namespace {

// Shared scene for the tests; `camera` and `manager` are null until Build has run.
class ResolutionTest : public ::testing::Test {
 protected:
  void Build(int width, int height, bool withCamera = true) {
    // The size has to be set before start-up, because the manager records its start-up width from
    // it.
    t.world.GetScreen().SetResolution(width, height, true);
    auto& camObj = t.world.CreateObject("Main Camera");
    camera = &t.world.AddComponent<engine::Camera>(camObj);
    camera->orthographic = true;
    camera->orthographicSize = 5.0f;
    manager = &t.world.AddComponent<ResolutionManager>(t.world.CreateObject("Resolution"));
    // The camera object exists either way; without this line only the manager's reference to it is
    // missing, so `camera` can still be read.
    if (withCamera) t.Set(*manager, "cameraMain", "Main Camera");
    t.world.StartUp();
  }
  void Prefer(double width) {
    nlohmann::json v;
    // The invalid cases include NaN and infinities, which a plain JSON number cannot carry.
    engine::WriteNumber(width, v);
    t.Set(*manager, "f_PreferResolution", v);
  }
  void ExpectScreen(int w, int h) {
    EXPECT_EQ(t.world.GetScreen().width, w);
    EXPECT_EQ(t.world.GetScreen().height, h);
    EXPECT_TRUE(t.world.GetScreen().fullScreen);
  }

  DeviceTestWorld t;
  engine::Camera* camera = nullptr;
  ResolutionManager* manager = nullptr;
};

// Follows one manager through several requests. 720 wide at 1080 x 2400 gives 720 * 2400 / 1080 =
// 1600 high, and the orthographic size is half the height, 800. The field then holds 1080 again,
// so the second call computes 1080 * 1600 / 720 = 2400 and a size of 1200.
TEST_F(ResolutionTest, LowersAtTheCurrentAspectThenRestoresTheStartUpSize) {
  Build(1080, 2400);
  EXPECT_EQ(manager->f_PreferResolution, 1080.0f) << "the creation step records the start-up width";

  Prefer(720);
  t.Call(*manager, "SetResolution");
  ExpectScreen(720, 1600);
  EXPECT_EQ(camera->orthographicSize, 800.0f);
  EXPECT_EQ(manager->f_PreferResolution, 1080.0f) << "the request is consumed";

  // Without setting the field again: the start-up width at the lowered screen's aspect.
  t.Call(*manager, "SetResolution");
  ExpectScreen(1080, 2400);
  EXPECT_EQ(camera->orthographicSize, 1200.0f);

  Prefer(720);
  t.Call(*manager, "SetResolution");
  t.Call(*manager, "SetDefaultResolution");
  ExpectScreen(1080, 2400);
  // 800 is left over from the lowered screen: SetDefaultResolution restores the pixels only.
  EXPECT_EQ(camera->orthographicSize, 800.0f) << "restoring leaves the camera alone";
  EXPECT_EQ(manager->f_PreferResolution, 1080.0f);
}

struct HeightCase {
  double preferred;
  int width, height;
  float orthographicSize;
};
void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.preferred << " -> " << c.width << " x " << c.height; }

class HalfToEvenHeights : public ResolutionTest, public ::testing::WithParamInterface<HeightCase> {};

// At aspect 2 an odd width gives a height ending in .5: 1001 gives 500.5 and rounds to 500, 1003
// gives 501.5 and rounds to 502. 1001.9 is first cut to 1001 and so also gives 500; dividing the
// uncut value, 500.95, would give 501.
TEST_P(HalfToEvenHeights, HeightRoundsHalvesToTheEvenNeighbour) {
  Build(2400, 1200);  // aspect 2
  Prefer(GetParam().preferred);
  t.Call(*manager, "SetResolution");
  ExpectScreen(GetParam().width, GetParam().height);
  EXPECT_EQ(camera->orthographicSize, GetParam().orthographicSize);
}

INSTANTIATE_TEST_SUITE_P(Aspect2, HalfToEvenHeights,
                         ::testing::Values(HeightCase{1001, 1001, 500, 250}, HeightCase{1003, 1003, 502, 251},
                                           HeightCase{1001.9, 1001, 500, 250}, HeightCase{1200, 1200, 600, 300}));

class InvalidWidths : public ResolutionTest, public ::testing::WithParamInterface<double> {};

// A refused request logs one error and stays in the field instead of being reset to the start-up
// width.
TEST_P(InvalidWidths, AreLoggedAndChangeNothing) {
  Build(1080, 2400);
  Prefer(GetParam());
  // Read back as float, since the field may hold a rounded form of the double that was passed.
  float requested = manager->f_PreferResolution;
  t.Call(*manager, "SetResolution");
  ExpectScreen(1080, 2400);
  EXPECT_EQ(camera->orthographicSize, 5.0f);
  // NaN is unequal to itself, so EXPECT_EQ would fail even on an untouched field.
  if (std::isnan(requested))
    EXPECT_TRUE(std::isnan(manager->f_PreferResolution));
  else
    EXPECT_EQ(manager->f_PreferResolution, requested);
  auto errors = t.Logs(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.find("invalid preferred width"), std::string::npos) << errors[0].text;
}

// 0.9 is cut to zero pixels, and 2147483648 is one more than the largest int.
INSTANTIATE_TEST_SUITE_P(NotAPositiveWholePixelCount, InvalidWidths,
                         ::testing::Values(0.0, 0.9, -720.0, std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 3e9, 2147483648.0,
                                           2e9));  // a valid width whose height (4.4e9) is not

// A size the screen cannot take is refused before anything changes: a height that rounds to
// no pixels, or a side past the screen's bound.
TEST_F(ResolutionTest, SizesOutsideTheScreenBoundAreLoggedAndChangeNothing) {
  // Worked heights: 1 * 1 / 4096 rounds to 0; 16385 * 2400 / 1080 = 36411.1; 1001 * 16384 / 1000 =
  // 16400.4. In the last case the width is acceptable and only the height is too large.
  const struct {
    int screenWidth, screenHeight;
    double preferred;
    const char* size;
  } cases[] = {
      {4096, 1, 1, "1 x 0"},
      {1080, 2400, 16385, "16385 x 36411"},
      {1000, 16384, 1001, "1001 x 16400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Drops the previous case's error, so that exactly one is counted below.
    t.world.ClearRecords();
    t.world.GetScreen().SetResolution(c.screenWidth, c.screenHeight, true);
    // The world is built once, in the first pass; later passes reuse the manager and change only
    // the screen.
    if (!manager) Build(c.screenWidth, c.screenHeight);
    Prefer(c.preferred);
    float requested = manager->f_PreferResolution;
    camera->orthographicSize = 5.0f;
    t.Call(*manager, "SetResolution");
    ExpectScreen(c.screenWidth, c.screenHeight);
    EXPECT_EQ(camera->orthographicSize, 5.0f);
    EXPECT_EQ(manager->f_PreferResolution, requested);
    auto errors = t.Logs(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("invalid preferred width"), std::string::npos) << errors[0].text;
    EXPECT_NE(errors[0].text.find(std::string("screen size ") + c.size + " is out of range"), std::string::npos)
        << errors[0].text;
  }
}

TEST_F(ResolutionTest, WithoutACameraSetResolutionRaisesAndChangesNothing) {
  Build(1080, 2400, /*withCamera=*/false);
  Prefer(720);
  // Called directly so that the exception reaches the test. It is raised before the screen changes
  // and before the request is consumed, hence the 720 below.
  EXPECT_THROW(manager->SetResolution(), engine::NullReferenceException);
  ExpectScreen(1080, 2400);
  EXPECT_EQ(manager->f_PreferResolution, 720.0f);

  // Moves the screen to another size first; otherwise the restore could not be told from doing
  // nothing.
  t.world.GetScreen().SetResolution(640, 480, true);
  t.Call(*manager, "SetDefaultResolution");  // needs no camera
  ExpectScreen(1080, 2400);
}

// The preferred width is stored with the scene like any public field, but the creation step
// replaces whatever was stored with the start-up width.
TEST(ResolutionScene, TheCreationStepOverwritesAStoredPreferredWidth) {
  DeviceTestWorld t;
  t.world.GetScreen().SetResolution(1080, 2400, true);
  scene::LoadSceneText(t.world, t.registry, R"({"objects": [{"name": "Resolution", "components": [
      {"type": "ResolutionManager", "fields": {"f_PreferResolution": 500}}]}]})",
                       "resolution.json");
  auto* manager = t.world.FindObject("Resolution")->GetComponent<ResolutionManager>();
  ASSERT_NE(manager, nullptr);
  // Loading has filled the field, but the creation step runs only in StartUp, so the stored value
  // is still visible here.
  EXPECT_EQ(manager->f_PreferResolution, 500.0f);
  t.world.StartUp();
  EXPECT_EQ(manager->f_PreferResolution, 1080.0f);
}

}  // namespace
