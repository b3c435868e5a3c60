// 8-bit RGB images as PNG files (rows bottom-up in memory, as textures keep them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace services {

// Throws std::runtime_error naming the file when it cannot be written.
void WritePngRgb(const std::string& path, int width, int height, std::span<const uint8_t> bottomUpRgb);

struct PngRgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows bottom-up
};
// Throws std::runtime_error naming the file when it cannot be read.
PngRgb ReadPngRgb(const std::string& path);

}  // namespace services
