// Frame time, game time, time scale and the physics step.
#pragma once

namespace engine {

// A due time this close to the clock counts as reached: delays are written as floats, the
// game clock is a double, so a delay of 0.3 s falls due after three frames of 0.1 s.
inline constexpr double TIME_TOLERANCE = 1e-5;

struct Time {
  float deltaTime = 0.0f;            // frame time of the current frame, scaled by timeScale
  float unscaledDeltaTime = 0.0f;
  double time = 0.0;                 // game time: sum of scaled frame times
  double realtimeSinceStartup = 0.0; // unscaled; simulated in deterministic runs
  float timeScale = 1.0f;
  float fixedDeltaTime = 0.02f;
  int frameCount = 0;                // frame 1 is the first frame after start-up
  int targetFrameRate = -1;          // -1: the platform default
  float frameTime = 1.0f / 60.0f;    // unscaled length of one frame in deterministic runs
  bool paced = false;                // sleep to the target frame rate
};

}  // namespace engine
