// Routines: coroutines resumed by the frame loop, once per frame or at the end of the frame.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace engine {

class World;

class Routine {
 public:
  struct promise_type {
    World* world = nullptr;
    const class Component* owner = nullptr;
    // The world's lists of routines waiting for the next frame and for the end of the frame.
    std::vector<std::coroutine_handle<promise_type>>* nextFrame = nullptr;
    std::vector<std::coroutine_handle<promise_type>>* endOfFrame = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

// `co_await NextFrame{}`: resume at the routine phase of the next frame.
struct NextFrame {
  NextFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const { h.promise().nextFrame->push_back(h); }
  void await_resume() const noexcept {}
};

// `co_await EndOfFrame{}`: resume at the end of the current frame, after rendering.
struct EndOfFrame {
  EndOfFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const { h.promise().endOfFrame->push_back(h); }
  void await_resume() const noexcept {}
};

}  // namespace engine
