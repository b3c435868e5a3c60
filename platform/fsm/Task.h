// Asynchronous action bodies: C++20 coroutines that start at once inside the entry step, run
// until they await work that has not completed, and resume on the main thread from the frame
// loop. A body is not tied to its state; the world destroys bodies still waiting at teardown.
#pragma once

#include <coroutine>
#include <exception>

#include "engine/World.h"

namespace fsm {

class Task {
 public:
  struct promise_type {
    engine::World* world;
    promise_type() : world(engine::World::Current()) {
      if (world) world->TrackFrame(std::coroutine_handle<promise_type>::from_promise(*this).address());
    }
    ~promise_type() {
      if (world) world->UntrackFrame(std::coroutine_handle<promise_type>::from_promise(*this).address());
    }
    Task get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    // A fault that escapes the body is logged by the machinery that resumed it.
    void unhandled_exception() noexcept {
      if (world) world->LogException(std::current_exception());
    }
  };
};

}  // namespace fsm
