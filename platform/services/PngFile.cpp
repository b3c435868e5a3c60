/*
 * Writes and reads RGB images through libpng's simplified API, keeping rows bottom-up in memory on
 * both sides. Each function fills in a png_image, passes a negative row stride so that libpng
 * flips the rows, and turns a failure into an exception that carries libpng's message.
 */
#include "PngFile.h"

#include <cstring>
#include <stdexcept>

#include <png.h>

namespace services {

namespace {
// The simplified API reports errors through the image, without long jumps through our frames.
std::string ErrorOf(const png_image& image) { return image.message[0] ? image.message : "unknown error"; }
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
  png_int_32 stride = -static_cast<png_int_32>(width * 3);
  // For a 2 by 2 image the stride is -6: libpng takes the top row from byte 6 and the bottom row
  // from byte 0.
  if (!png_image_write_to_file(&image, path.c_str(), 0, bottomUpRgb.data(), stride, nullptr))
    throw std::runtime_error("cannot write PNG " + path + ": " + ErrorOf(image));
}

PngRgb ReadPngRgb(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read PNG " + path + ": " + ErrorOf(image));
  // Set after the header is read, because that step stores the file's own format here; the size
  // and stride macros below depend on it.
  image.format = PNG_FORMAT_RGB;
  PngRgb out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), stride, nullptr)) {
    // Frees libpng's read state; the message is an array inside the image itself, so it can still
    // be read below.
    png_image_free(&image);
    throw std::runtime_error("cannot read PNG " + path + ": " + ErrorOf(image));
  }
  return out;
}

}  // namespace services
