// The timeline script: input, settings and by-name calls applied at the start of given frames,
// before the frame's per-frame steps. A frame's input entries come first, so that whatever
// the other entries set off (an event, an operation) sees this frame's touches, mouse and keys.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/World.h"

namespace scene {

class Timeline {
 public:
  struct Entry {
    int frame = 0;
    std::string where;  // "file: timeline[3]" for messages
    std::function<void(engine::World&)> apply;
    bool input = false;  // touches, mouse or keys: applied before the frame's other entries
  };

  // Input over the frames `first` to `last`, computed for each frame as it is played (after
  // the frame's input entries): `apply` gets the frames since `first`.
  struct Span {
    int first = 0;
    int last = 0;
    std::function<void(int k, engine::World&, Timeline&)> apply;
  };

  void Add(Entry e) { entries_.push_back(std::move(e)); }
  void Add(Span s) { spans_.push_back(std::move(s)); }
  // Orders the entries by frame, keeping the listed order within a frame.
  void Seal();
  void Apply(engine::World& world);

  // Touches held for a number of frames (scripted input for the frames to come).
  void HoldTouches(std::vector<engine::Touch> touches, int frames) {
    touches_ = std::move(touches);
    touchFrames_ = frames;
  }
  // A touch for the current frame only (gesture entries), after the held ones.
  void AddFrameTouch(const engine::Touch& touch) { frameTouches_.push_back(touch); }

 private:
  void ApplyRange(engine::World& world, size_t begin, size_t end, bool input);
  void UpdateTouches(engine::World& world);
  void ApplySpans(engine::World& world, int frame);

  std::vector<Entry> entries_;
  size_t next_ = 0;
  std::vector<Span> spans_;  // by first frame once sealed
  size_t nextSpan_ = 0;
  std::vector<size_t> activeSpans_;
  std::vector<engine::Touch> touches_;
  int touchFrames_ = 0;
  std::vector<engine::Touch> frameTouches_;
};

}  // namespace scene
