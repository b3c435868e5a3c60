/*
 * Checks what a share leaves behind, on disk and in memory. With an output folder the sheet writes
 * a numbered PNG and text file per share and keeps no pixels; without one it keeps a copy of the
 * pixels. The images are handed over with the bottom row first, so the written file is read back
 * twice, once through the project's reader and once directly through libpng. The last test covers
 * the settings that choose between the two modes.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "engine/World.h"
#include "io/PngFile.h"
#include "services/sim/ServiceEntries.h"
#include "services/sim/SimShareSheet.h"
#include "support/CapturingWorld.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// A 3 x 2 image, rows bottom-up: red green blue / white black grey.
const std::vector<uint8_t> PIXELS = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};

class ShareSheetFiles : public ::testing::Test {
 protected:
  testing_support::CapturingWorld world;
  // Declared before `dir`, because members are initialised in this order and `dir` uses its path.
  testing_support::ScratchDir scratch{"share_sheet"};
  // Made by the sheet itself on its first share.
  fs::path dir = scratch.Path() / "shares";
};

TEST_F(ShareSheetFiles, EachShareBecomesAPngAndATextFileWithTheImageTheRightWayUp) {
  services::SimShareSheet sheet(world, dir.string());
  services::RgbImageView view{3, 2, PIXELS};
  sheet.Share("first", view, "", std::nullopt);
  sheet.Share("", view, "", std::nullopt);

  ASSERT_EQ(sheet.Shares().size(), 2u);
  EXPECT_EQ(sheet.Shares()[0].imageFile, (dir / "share_001.png").string());
  EXPECT_TRUE(sheet.Shares()[0].pixels.empty()) << "with an output folder the pixels go to the file";
  EXPECT_EQ(ReadFile(dir / "share_001.txt"), "first");
  EXPECT_EQ(ReadFile(dir / "share_002.txt"), "");

  services::PngRgb png = services::ReadPngRgb((dir / "share_002.png").string());
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.pixels, PIXELS);
  // Read top-down, independently of ReadPngRgb: the file's first row is the image's top row.
  png_image image{};
  // libpng checks the version before it reads, and the other fields must be zero at that point.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "share_001.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> topDown(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, topDown.data(), 0, nullptr));
  // A row is 3 pixels of 3 bytes. The top row is the second one in PIXELS, bytes 9 to 17, and must
  // come first in the file.
  EXPECT_EQ(std::vector<uint8_t>(topDown.begin(), topDown.begin() + 9), std::vector<uint8_t>(PIXELS.begin() + 9, PIXELS.end()));

  int calls = 0;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Call && r.name == "shareSheet") ++calls;
  EXPECT_EQ(calls, 2);
}

TEST_F(ShareSheetFiles, ThePixelsAreCopiedDuringTheCall) {
  services::SimShareSheet sheet(world, "");
  std::vector<uint8_t> buffer = PIXELS;
  sheet.Share("x", services::RgbImageView{3, 2, buffer}, "", std::nullopt);
  // Overwriting the caller's buffer after the call would show up in the share if the sheet had
  // kept just the view.
  std::fill(buffer.begin(), buffer.end(), 7);
  EXPECT_EQ(sheet.Shares()[0].pixels, PIXELS);
}

TEST(ShareSheet, ConfigurationIsCheckedAndCanSwitchFileOutputOff) {
  testing_support::CapturingWorld world;
  // A folder is configured first, so the empty OutputDir at the end can come only from
  // "writeFiles": false.
  world.SetSetting("outputDir", "/nonexistent/never/written");
  engine::ServiceEntry entry = services::ShareSheetServiceEntry();
  entry.install(world);
  for (const char* bad : {R"([])", R"({"writeFiles": 1})", R"({"folder": "x"})"})
    EXPECT_THROW(entry.configure(world, nlohmann::json::parse(bad)), std::runtime_error) << bad;
  entry.configure(world, nlohmann::json::parse(R"({"writeFiles": false})"));
  auto& sheet = dynamic_cast<services::SimShareSheet&>(world.Get<services::IShareSheet>());
  EXPECT_EQ(sheet.OutputDir(), "");
}

}  // namespace
