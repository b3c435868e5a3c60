// Frame time, game time, time scale and the physics step.
#pragma once

namespace engine {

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
