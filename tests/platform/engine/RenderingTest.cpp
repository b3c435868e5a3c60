/*
 * Checks the pixels a world's ScreenImage holds after the draw step, and the textures and
 * materials beside it. The fixture sets up an 8 x 6 screen with one red quad in a corner and
 * starts the world; tests that read screen pixels must step first, because drawing happens within
 * a step. The ReadPixels cases copy parts of that drawn frame into a 4 x 4 texture, including
 * rectangles that reach past either one. The remaining tests cover texture memory and size limits,
 * and a material's keywords, which need no world.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "engine/Material.h"
#include "engine/Rendering.h"
#include "engine/World.h"
#include "support/CapturingWorld.h"

namespace {

using engine::Rgb;

const Rgb CLEAR{1, 2, 3}, RED{255, 0, 0};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.GetScreen().SetResolution(8, 6, true);
    auto& screen = engine::ScreenImage::Of(world);
    screen.clearColor = CLEAR;
    engine::Quad corner;  // the bottom-left 2 x 1 pixels
    // Quad sizes are fractions of the screen: 0.25 of 8 is 2 pixels and 1/6 of 6 is 1 pixel. At 16
    // x 12 the same quad covers 4 x 2.
    corner.width = 0.25f;
    corner.height = 1.0f / 6.0f;
    corner.color = RED;
    screen.quads = {corner};
    world.StartUp();
  }
  testing_support::CapturingWorld world;
};

TEST_F(ScreenTest, TheDrawStepDescribesTheFrameAtTheScreenSizeOfThatFrame) {
  world.Step();
  auto& screen = engine::ScreenImage::Of(world);
  EXPECT_EQ(screen.DrawnFrame(), 1);
  EXPECT_EQ(screen.PixelAt(0, 0), RED);
  EXPECT_EQ(screen.PixelAt(2, 0), CLEAR);
  EXPECT_EQ(screen.PixelAt(0, 1), CLEAR);

  world.GetScreen().SetResolution(16, 12, true);
  EXPECT_EQ(screen.DrawnWidth(), 8) << "the drawn frame keeps its size until the next draw";
  world.Step();
  EXPECT_EQ(screen.DrawnWidth(), 16);
  EXPECT_EQ(screen.DrawnHeight(), 12);
  // The quad now covers x 0 to 3 and y 0 to 1, so this is its far corner and the next two checks
  // lie just outside it.
  EXPECT_EQ(screen.PixelAt(3, 1), RED) << "quads follow the screen size";
  EXPECT_EQ(screen.PixelAt(4, 1), CLEAR);
  EXPECT_EQ(screen.PixelAt(3, 2), CLEAR);
}

struct ReadCase {
  const char* name;
  // Given as x, y, width, height in screen pixels; destX and destY say where its bottom-left
  // corner lands in the image.
  engine::RectInt source;
  int destX, destY;
  // Expected image pixels by (x, y); everything else stays zero.
  std::vector<std::tuple<int, int, Rgb>> pixels;
  // True where part of the rectangle does not fit and the clipping leaves a log line.
  bool logged;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadPixels : public ScreenTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadPixels, CopiesTheRectangleBottomLeftOriginAndClipsWhatDoesNotFit) {
  world.Step();
  auto& image = world.CreateAsset<engine::Texture2D>("Shot", 4, 4, engine::TextureFormat::RGB24, false);
  image.ReadPixels(world, GetParam().source, GetParam().destX, GetParam().destY);
  for (const auto& [x, y, color] : GetParam().pixels) EXPECT_EQ(image.GetPixel(x, y), color) << x << "," << y;
  bool logged = !world.LogLines().empty();
  EXPECT_EQ(logged, GetParam().logged);
}

// The value of a pixel the copy did not write. It differs from RED and CLEAR, so an untouched
// pixel cannot pass for a copied one.
const Rgb NONE{0, 0, 0};
// In Offset, screen pixel (1, 0) lands on (2, 1) and is red, while (2, 0) lands on (3, 1) and is
// clear. In PastTheScreen only columns 6 and 7 and rows 4 and 5 exist, so a 2 x 2 block arrives
// and the rest stays zero. In FarEdgePast32Bits the right edge is 1 + 2147483647, one more than a
// signed 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Rects, ReadPixels,
    ::testing::Values(
        ReadCase{"Corner", {0, 0, 4, 4}, 0, 0, {{0, 0, RED}, {1, 0, RED}, {2, 0, CLEAR}, {0, 1, CLEAR}, {3, 3, CLEAR}}, false},
        ReadCase{"Offset", {1, 0, 2, 2}, 2, 1, {{2, 1, RED}, {3, 1, CLEAR}, {2, 2, CLEAR}, {0, 0, NONE}, {1, 1, NONE}}, false},
        ReadCase{"PastTheScreen", {6, 4, 4, 4}, 0, 0, {{0, 0, CLEAR}, {1, 1, CLEAR}, {2, 0, NONE}, {0, 2, NONE}}, true},
        ReadCase{"PastTheImage", {0, 0, 6, 6}, 0, 0, {{0, 0, RED}, {3, 3, CLEAR}}, true},
        // Far edges and offsets past the 32-bit range clip like any others.
        ReadCase{"FarEdgePast32Bits", {1, 0, INT32_MAX, 1}, 1, 0, {{1, 0, RED}, {2, 0, CLEAR}, {3, 0, CLEAR}, {0, 0, NONE}}, true},
        ReadCase{"OffsetPast32Bits", {INT32_MIN, 0, 4, 1}, INT32_MAX, 0, {{0, 0, NONE}, {3, 0, NONE}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ImagesHaveNoMipmapsUnlessAskedAndFreeTheirPixelsWhenDestroyed) {
  auto& plain = world.CreateAsset<engine::Texture2D>("Plain", 8, 6, engine::TextureFormat::RGB24, false);
  auto& mipped = world.CreateAsset<engine::Texture2D>("Mipped", 8, 6, engine::TextureFormat::RGBA32, true);
  EXPECT_EQ(plain.MipmapCount(), 1);
  // The levels are 8 x 6, 4 x 3, 2 x 1 and 1 x 1: each side is halved, rounded down and kept at 1
  // or more.
  EXPECT_EQ(mipped.MipmapCount(), 4);
  EXPECT_EQ(plain.Pixels().size(), 8u * 6u * 3u);
  // Four bytes per pixel of the full-size level only; the smaller levels add nothing to this
  // buffer.
  EXPECT_EQ(mipped.Pixels().size(), 8u * 6u * 4u);
  world.Destroy(plain);
  EXPECT_TRUE(plain.IsDestroyed());
  EXPECT_TRUE(plain.Pixels().empty());
  EXPECT_EQ(world.FindAsset<engine::Texture2D>("Plain"), nullptr);
}

TEST_F(ScreenTest, ImagesAreAtMostAsLargeAsTheLargestScreen) {
  const int side = engine::MAX_SCREEN_SIDE;
  EXPECT_NO_THROW(world.CreateAsset<engine::Texture2D>("Tall", 1, side, engine::TextureFormat::RGB24, false));
  // Each side is checked by itself, so a thin image fails too. The last pair has 10,000,000,000
  // pixels, a product that does not fit in 32 bits.
  for (auto [w, h] : {std::pair{side + 1, 1}, {1, side + 1}, {100000, 100000}}) {
    try {
      world.CreateAsset<engine::Texture2D>("Big", w, h, engine::TextureFormat::RGB24, false);
      // Reached only if nothing was thrown. An exception of another type passes the catch below
      // and fails the test as well.
      ADD_FAILURE() << w << " x " << h << " was made";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos) << e.what();
    }
  }
}

TEST(Material, KeywordsAreASetInEnableOrder) {
  engine::Material m;
  m.EnableKeyword("_EMISSION");
  m.EnableKeyword("_NORMALMAP");
  // Enabling a keyword again neither adds a second entry nor moves the first one.
  m.EnableKeyword("_EMISSION");
  EXPECT_EQ(m.shaderKeywords, (std::vector<std::string>{"_EMISSION", "_NORMALMAP"}));
  m.DisableKeyword("_EMISSION");
  // Disabling a keyword that was never enabled leaves the others as they are.
  m.DisableKeyword("_DETAIL");
  EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
  EXPECT_TRUE(m.IsKeywordEnabled("_NORMALMAP"));
}

}  // namespace
