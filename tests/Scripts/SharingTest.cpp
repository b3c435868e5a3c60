/*
 * Checks that Sharing captures the screen at the end of a frame, hands the pixels and the text to
 * the share sheet, and releases the image afterwards. Calling ShareWithScreenshots only starts a
 * routine; the capture happens in the next world Step, so each test calls, steps and then looks at
 * what arrived. The simulated sheet keeps a copy of every share, while ImageProbe takes its place
 * where the engine's image has to be examined during the call itself.
 */
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "Sharing.h"
#include "engine/Rendering.h"
#include "services/sim/SimShareSheet.h"
#include "support/CapturingWorld.h"

namespace {

// Holds a started world with one Sharing component and the simulated sheet that receives its
// shares.
class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.world.GetScreen().SetResolution(1080, 2400, true);
    // Three different channel values let a test notice swapped channels or misplaced bytes.
    engine::ScreenImage::Of(t.world).clearColor = {10, 20, 30};
    sharing = &t.world.AddComponent<Sharing>(t.world.CreateObject("Share"));
    t.world.StartUp();
    sheet = &dynamic_cast<services::SimShareSheet&>(t.world.Get<services::IShareSheet>());
  }
  // Passes the text as a JSON argument through the engine's call by method name, rather than
  // calling the component directly.
  void Share(const std::string& text) {
    nlohmann::json arg = text;
    t.Call(*sharing, "ShareWithScreenshots", &arg);
  }
  // Finds the captured texture by its asset name; no result means that it has been destroyed.
  bool ImageAlive() const { return t.world.FindAsset<engine::Texture2D>("Screenshot") != nullptr; }

  DeviceTestWorld t;
  Sharing* sharing = nullptr;
  services::SimShareSheet* sheet = nullptr;
};

// The pixel data is tightly packed at three bytes a pixel, 1080 * 2400 * 3 = 7,776,000 bytes, so
// the first byte is red (10) and the last is blue (30).
TEST_F(SharingTest, CapturesTheFrameAtItsEndAndReleasesTheImageAfterTheCall) {
  Share("Look at my score!");
  EXPECT_TRUE(sheet->Shares().empty()) << "nothing is shared before the end of the frame";

  t.world.Step();

  ASSERT_EQ(sheet->Shares().size(), 1u);
  const auto& s = sheet->Shares()[0];
  EXPECT_EQ(s.text, "Look at my score!");
  EXPECT_EQ(s.url, "");
  EXPECT_FALSE(s.hadOptions);
  EXPECT_EQ(s.width, 1080);
  EXPECT_EQ(s.height, 2400);
  ASSERT_EQ(s.pixels.size(), 1080u * 2400u * 3u);
  EXPECT_EQ(s.pixels[0], 10);
  EXPECT_EQ(s.pixels[1], 20);
  EXPECT_EQ(s.pixels[s.pixels.size() - 1], 30);
  EXPECT_FALSE(ImageAlive());

  // Further frames must not add shares: one call yields one capture.
  t.world.Run(3);
  EXPECT_EQ(sheet->Shares().size(), 1u) << "the routine ends after its capture";
}

struct ShareCase {
  const char* name;
  std::vector<std::string> texts;  // shared in the same frame
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class SharingCases : public SharingTest, public ::testing::WithParamInterface<ShareCase> {};

// Two calls in one frame start two routines. Shares arrive in the order of the calls, each with
// its own text, and the pixels agree because both show the same frame. An empty text is still
// shared.
TEST_P(SharingCases, EachCallSharesItsOwnTextWithACaptureOfThatFrame) {
  for (const auto& text : GetParam().texts) Share(text);
  t.world.Step();
  ASSERT_EQ(sheet->Shares().size(), GetParam().texts.size());
  for (size_t i = 0; i < GetParam().texts.size(); ++i) {
    EXPECT_EQ(sheet->Shares()[i].text, GetParam().texts[i]);
    EXPECT_EQ(sheet->Shares()[i].pixels, sheet->Shares()[0].pixels);
    EXPECT_EQ(sheet->Shares()[i].width, 1080);
  }
  EXPECT_FALSE(ImageAlive());
}

INSTANTIATE_TEST_SUITE_P(Texts, SharingCases,
                         ::testing::Values(ShareCase{"EmptyText", {""}}, ShareCase{"TwoInOneFrame", {"first", "second"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen shrinks between the call and the end of the frame. The image must be 720 x 1600, so
// the size has to be read at capture time and not when sharing is requested.
TEST_F(SharingTest, TheImageHasTheScreenSizeAtTheEndOfTheFrame) {
  Share("smaller");
  t.world.GetScreen().SetResolution(720, 1600, true);
  t.world.Step();
  ASSERT_EQ(sheet->Shares().size(), 1u);
  EXPECT_EQ(sheet->Shares()[0].width, 720);
  EXPECT_EQ(sheet->Shares()[0].height, 1600);
  EXPECT_EQ(sheet->Shares()[0].pixels.size(), 720u * 1600u * 3u);
  EXPECT_TRUE(t.Logs(engine::LogLevel::Error).empty());
}

// Looks at the engine's image while the share call runs: by then it must be complete.
class ImageProbe : public services::IShareSheet {
 public:
  explicit ImageProbe(engine::World& w) : world(w) {}
  void Share(std::string_view, const services::RgbImageView&, std::string_view,
             const std::optional<services::ShareOptions>&) override {
    const engine::Texture2D* image = world.FindAsset<engine::Texture2D>("Screenshot");
    // A fatal assertion returns from this function only, not from the test; the members then keep
    // their initial values.
    ASSERT_NE(image, nullptr) << "the image lives until the call returns";
    format = image->Format();
    mipmaps = image->MipmapCount();
    applied = image->ApplyCount();
  }
  engine::World& world;
  // The initial values differ from those the test expects, so a probe that was never called makes
  // the test fail.
  engine::TextureFormat format = engine::TextureFormat::RGBA32;
  int mipmaps = 0;
  int applied = 0;
};

TEST_F(SharingTest, TheImageIsRgbWithoutMipmapsAndAppliedBeforeTheShareCall) {
  auto probe = std::make_shared<ImageProbe>(t.world);
  // Takes the place of the sheet found in SetUp, so this test reads the probe and not `sheet`.
  t.world.Install<services::IShareSheet>(probe);
  Share("probe");
  t.world.Step();
  EXPECT_EQ(probe->format, engine::TextureFormat::RGB24);
  // A count of 1 is the full-size level alone.
  EXPECT_EQ(probe->mipmaps, 1);
  EXPECT_EQ(probe->applied, 1);
  EXPECT_FALSE(ImageAlive());
}

// The missing service makes the share fail after the capture, and the image must be released on
// that path too.
TEST_F(SharingTest, WithoutAShareSheetTheFailureIsLoggedAndTheImageStillReleased) {
  testing_support::CapturingWorld bare;  // no services installed
  bare.SetRegistry(&t.registry);
  auto& lone = bare.AddComponent<Sharing>(bare.CreateObject("Share"));
  bare.StartUp();
  lone.ShareWithScreenshots("nowhere");
  bare.Step();
  bool logged = false;
  // Any record at error level is enough; the wording of the message is not checked.
  for (const auto& r : bare.Records()) logged = logged || (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error);
  EXPECT_TRUE(logged);
  EXPECT_EQ(bare.FindAsset<engine::Texture2D>("Screenshot"), nullptr);
  // Makes the fixture's world the current one again before `bare` goes out of scope and the
  // fixture is torn down.
  engine::World::SetCurrent(&t.world);
}

}  // namespace
