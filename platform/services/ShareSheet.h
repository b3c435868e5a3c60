// The phone's share sheet: lets the player send a text with an image somewhere of their choice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace services {

// An image handed over for the length of a call: 8-bit RGB, rows bottom-up, tightly packed.
struct RgbImageView {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> pixels;  // width * height * 3 bytes
  // What the image was made as: its pixel format's name and whether it had a mipmap chain.
  std::string_view format = "RGB24";
  bool mipChain = false;
};

struct ShareOptions {
  std::string subject;
  std::string chooserTitle;
};

class IShareSheet {
 public:
  virtual ~IShareSheet() = default;
  // Opens the share sheet with `text`, `image` and `url`; no options means the sheet's own
  // defaults. The image is only valid during the call: the sheet copies what it keeps.
  virtual void Share(std::string_view text, const RgbImageView& image, std::string_view url,
                     const std::optional<ShareOptions>& options) = 0;
};

}  // namespace services
