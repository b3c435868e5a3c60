#include "PngFile.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <png.h>

#include "engine/Screen.h"

namespace services {

namespace {
// The simplified API reports errors through the image, without long jumps through our frames.
std::string ErrorOf(const png_image& image) { return image.message[0] ? image.message : "unknown error"; }

// Bytes per RGB row, computed in 64 bits; the library takes a row stride of 32 bits.
int64_t RowBytes(const std::string& path, int width, int height) {
  int64_t bytes = int64_t(width) * 3;
  if (bytes > INT32_MAX)
    throw std::invalid_argument(fmt::format("PNG {}: an image of {} x {} has rows too long for the PNG library", path, width, height));
  return bytes;
}
}  // namespace

void WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> bottomUpRgb) {
  if (width <= 0 || height <= 0 || bottomUpRgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw std::invalid_argument("PNG " + path + ": the pixels do not match the size");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A negative stride says the bottom row comes first.
  png_int_32 stride = -static_cast<png_int_32>(RowBytes(path, width, height));
  if (!png_image_write_to_file(&image, path.c_str(), 0, bottomUpRgb.data(), stride, nullptr))
    throw std::runtime_error("cannot write PNG " + path + ": " + ErrorOf(image));
}

PngRgb ReadPngRgb(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read PNG " + path + ": " + ErrorOf(image));
  image.format = PNG_FORMAT_RGB;
  PngRgb out;
  // libpng's own size macros compute in 32 bits; no larger image than the largest screen is read.
  if (image.width > static_cast<png_uint_32>(engine::MAX_SCREEN_SIDE) ||
      image.height > static_cast<png_uint_32>(engine::MAX_SCREEN_SIDE)) {
    png_image_free(&image);
    throw std::runtime_error(fmt::format("cannot read PNG {}: its size {} x {} is beyond {} pixels a side", path,
                                         image.width, image.height, engine::MAX_SCREEN_SIDE));
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  int64_t rowBytes = RowBytes(path, out.width, out.height);
  out.pixels.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(out.height));
  png_int_32 stride = -static_cast<png_int_32>(rowBytes);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), stride, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot read PNG " + path + ": " + ErrorOf(image));
  }
  return out;
}

}  // namespace services
