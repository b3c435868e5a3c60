// Plays frames until a condition holds, for work that completes on other threads or in the
// kernel (loopback requests). The wall-clock bound only stops a broken test from hanging.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/World.h"

namespace test_support {

// Each frame sleeps `pause` of real time, so that a loopback answer arrives within a handful
// of frames, far below the game-time limits under test. Returns whether `done` came true.
inline bool StepUntil(engine::World& world, const std::function<bool()>& done, int maxFrames = 100000,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < maxFrames && !done(); ++i) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    world.Step();
    std::this_thread::sleep_for(pause);
  }
  return done();
}

// Waits in real time (no frames) for something another thread does.
inline bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
