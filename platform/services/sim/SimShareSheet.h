// The simulated share sheet: takes a copy of each share during the call. With an output
// folder it writes each share there as share_NNN.png and share_NNN.txt, so a user can look at
// what would have been shared; without one it keeps the pixels in memory (for tests).
#pragma once

#include <string>
#include <vector>

#include "services/ShareSheet.h"
#include "engine/Registry.h"

namespace engine {
class World;
}

namespace services {

class SimShareSheet : public IShareSheet {
 public:
  struct Shared {
    std::string text;
    std::string url;
    bool hadOptions = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows bottom-up; kept only without an output folder
    std::string imageFile;        // with an output folder
    std::string textFile;
  };

  SimShareSheet(engine::World& world, std::string outputDir);

  void Share(std::string_view text, const RgbImageView& image, std::string_view url,
             const std::optional<ShareOptions>& options) override;

  // Every share, when the world captures records (so a long run keeps none).
  const std::vector<Shared>& Shares() const { return shares_; }
  const std::string& OutputDir() const { return outputDir_; }
  void SetOutputDir(std::string dir) { outputDir_ = std::move(dir); }

 private:
  engine::World& world_;
  std::string outputDir_;
  std::vector<Shared> shares_;
  size_t count_ = 0;  // shares made, for the file names
};


}  // namespace services
