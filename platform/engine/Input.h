// Touches, mouse and keys as the platform reports them for the current frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};       // pixels, origin bottom-left, y upward
  glm::vec2 deltaPosition{0.0f};  // movement since the last frame, pixels
  float deltaTime = 0.0f;         // seconds since the touch last changed
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(static_cast<size_t>(index)); }
  const std::vector<Touch>& Touches() const { return touches_; }
  std::vector<Touch>& MutableTouches() { return touches_; }

  bool GetMouseButton(int button) const { return button >= 0 && button < 3 && mouseButtons_[button]; }
  void SetMouseButton(int button, bool down) {
    if (button >= 0 && button < 3) mouseButtons_[button] = down;
  }
  // Named axes "Mouse X" and "Mouse Y": this frame's mouse movement.
  float GetAxis(std::string_view name) const {
    if (name == "Mouse X") return mouseX_;
    if (name == "Mouse Y") return mouseY_;
    return 0.0f;
  }
  void SetMouseAxes(float x, float y) {
    mouseX_ = x;
    mouseY_ = y;
  }

  // Keys by name ("Space", "A", ...): held, and went down this frame.
  bool GetKey(std::string_view key) const { return Contains(held_, key); }
  bool GetKeyDown(std::string_view key) const { return Contains(down_, key); }
  void SetKey(std::string_view key, bool held) {
    bool was = GetKey(key);
    if (held && !was) {
      held_.emplace_back(key);
      down_.emplace_back(key);
    } else if (!held && was) {
      std::erase(held_, std::string(key));
    }
  }
  // Called by the frame loop before the frame's scripted input.
  void BeginFrame() {
    down_.clear();
    mouseX_ = mouseY_ = 0.0f;
  }

 private:
  static bool Contains(const std::vector<std::string>& v, std::string_view k) {
    for (const auto& s : v)
      if (s == k) return true;
    return false;
  }
  std::vector<Touch> touches_;
  bool mouseButtons_[3] = {false, false, false};
  float mouseX_ = 0.0f, mouseY_ = 0.0f;
  std::vector<std::string> held_, down_;
};

}  // namespace engine
