/*
 * Records each simulated share as a call in the world and keeps its content, either as files in an
 * output folder or as pixels in memory. Share checks the image first, then stores the content, and
 * counts and records the share last, so a call that throws on the way leaves no record. The
 * service entry ties this to the engine: install creates the sheet with the world's outputDir
 * setting, and configure then looks that sheet up to switch the folder on or off.
 */
#include "SimShareSheet.h"
#include "ServiceEntries.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/World.h"
#include "io/PngFile.h"

namespace services {

SimShareSheet::SimShareSheet(engine::World& world, std::string outputDir)
    : world_(world), outputDir_(std::move(outputDir)) {}

void SimShareSheet::Share(std::string_view text, const RgbImageView& image, std::string_view url,
                                const std::optional<ShareOptions>& options) {
  // Three bytes per pixel with no row padding: a 4 x 2 image must bring exactly 24 bytes. Nothing
  // has been stored or written yet when this throws.
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
    throw std::invalid_argument(fmt::format("share sheet: the image's pixels do not match its size {} x {}",
                                            image.width, image.height));
  Shared s;
  s.text = text;
  s.url = url;
  s.hadOptions = options.has_value();
  s.width = image.width;
  s.height = image.height;
  if (outputDir_.empty()) {
    s.pixels.assign(image.pixels.begin(), image.pixels.end());
  } else {
    std::filesystem::path dir(outputDir_);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Numbers start at 1 and are padded to three digits: share_001, and share_1000 after
    // share_999.
    std::string stem = fmt::format("share_{:03}", count_ + 1);
    s.imageFile = (dir / (stem + ".png")).string();
    s.textFile = (dir / (stem + ".txt")).string();
    WritePngRgb(s.imageFile, image.width, image.height, image.pixels);
    std::ofstream out(s.textFile, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("share sheet: cannot write " + s.textFile);
  }
  nlohmann::ordered_json imageFields = {
      {"width", image.width}, {"height", image.height}, {"format", image.format}, {"mipChain", image.mipChain}};
  // Stays nullopt for a share without options, which keeps it distinct from options whose fields
  // are empty.
  engine::CallArg optionsArg = std::nullopt;
  if (options)
    optionsArg = engine::CallArg::Json(
        nlohmann::ordered_json{{"subject", options->subject}, {"chooserTitle", options->chooserTitle}}.dump());
  // Files by their name in the output folder, so that the record does not change with the folder.
  engine::CallArgs args = {{"text", s.text},
                           {"image", engine::CallArg::Json(imageFields.dump())},
                           {"url", s.url},
                           {"options", std::move(optionsArg)},
                           {"file", s.imageFile.empty() ? engine::CallArg(std::nullopt)
                                                        : engine::CallArg(std::filesystem::path(s.imageFile).filename().string())}};
  // Counted only after the files are written, so a share that failed to write gives its number to
  // the next one. args has already read s by now, which the move below empties.
  ++count_;
  if (world_.CapturesRecords()) shares_.push_back(std::move(s));
  world_.RecordCall("shareSheet", "Share", std::move(args));
}

engine::ServiceEntry ShareSheetServiceEntry() {
  engine::ServiceEntry e;
  e.key = "shareSheet";
  e.install = [](engine::World& world) {
    world.Install<IShareSheet>(std::make_shared<SimShareSheet>(world, world.Setting("outputDir")));
  };
  e.configure = [](engine::World& world, const nlohmann::json& settings) {
    if (!settings.is_object()) throw engine::SettingError("", "expected an object");
    // The reference cast throws std::bad_cast if another IShareSheet is installed.
    auto& sheet = dynamic_cast<SimShareSheet&>(world.Get<IShareSheet>());
    for (auto it = settings.begin(); it != settings.end(); ++it) {
      if (it.key() != "writeFiles") throw engine::SettingError(it.key(), "unknown setting");
      if (!it.value().is_boolean()) throw engine::SettingError(it.key(), "must be true or false");
      // False clears the folder, which makes Share keep pixels in memory instead.
      sheet.SetOutputDir(it.value().get<bool>() ? world.Setting("outputDir") : std::string());
    }
  };
  return e;
}

}  // namespace services
