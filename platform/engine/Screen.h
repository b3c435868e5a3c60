// The screen: size in pixels and the full-screen resolution.
#pragma once

namespace engine {

struct Screen {
  int width = 1080;
  int height = 1920;
  bool fullScreen = true;
  // Setting the full-screen resolution; the screen reports the new size from then on.
  void SetResolution(int w, int h, bool full) {
    width = w;
    height = h;
    fullScreen = full;
  }
};

}  // namespace engine
