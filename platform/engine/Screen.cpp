/*
 * Checks a requested screen size and applies it: SetResolution() lets ScreenSizeProblem() judge
 * both sides before it writes a field, so a refused size, such as 0 x 5, leaves the screen
 * unchanged.
 */
#include "Screen.h"

#include <stdexcept>

#include <fmt/format.h>

namespace engine {

std::optional<std::string> ScreenSizeProblem(int64_t width, int64_t height) {
  if (width >= 1 && width <= MAX_SCREEN_SIDE && height >= 1 && height <= MAX_SCREEN_SIDE) return std::nullopt;
  return fmt::format("screen size {} x {} is out of range: each side must be 1 to {} pixels", width, height,
                     MAX_SCREEN_SIDE);
}

void Screen::SetResolution(int w, int h, bool full) {
  if (auto problem = ScreenSizeProblem(w, h)) throw std::invalid_argument(*problem);
  width = w;
  height = h;
  fullScreen = full;
}

}  // namespace engine
