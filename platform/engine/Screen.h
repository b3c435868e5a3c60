// The screen: size in pixels and the full-screen resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// The largest screen side, in pixels, whichever way the size is set: a screenshot of the whole
// screen (3 bytes a pixel) then needs at most 768 MiB.
constexpr int MAX_SCREEN_SIDE = 16384;

// What is wrong with a screen size ("screen size 0 x 5 is out of range: ..."), or nothing when
// each side is 1 to MAX_SCREEN_SIDE pixels.
std::optional<std::string> ScreenSizeProblem(int64_t width, int64_t height);

struct Screen {
  int width = 1080;
  int height = 1920;
  bool fullScreen = true;
  // Setting the full-screen resolution; the screen reports the new size from then on. A size
  // outside the bound throws std::invalid_argument naming it, and nothing changes.
  void SetResolution(int w, int h, bool full);
};

}  // namespace engine
