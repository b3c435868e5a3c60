#include "Timeline.h"

#include <algorithm>

namespace scene {

void Timeline::Seal() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  next_ = 0;
}

void Timeline::ApplyRange(engine::World& world, size_t begin, size_t end, bool input) {
  for (size_t i = begin; i < end; ++i) {
    const Entry& e = entries_[i];
    if (e.input != input) continue;
    try {
      e.apply(world);
    } catch (const std::exception& ex) {
      world.Log(engine::LogLevel::Error, e.where + ": " + ex.what());
    }
  }
}

void Timeline::UpdateTouches(engine::World& world) {
  auto& touches = world.GetInput().MutableTouches();
  if (touchFrames_ > 0) {
    touches = touches_;
    --touchFrames_;
  } else {
    touches.clear();
  }
  touches.insert(touches.end(), frameTouches_.begin(), frameTouches_.end());
  frameTouches_.clear();
}

void Timeline::Apply(engine::World& world) {
  int frame = world.Frame();
  while (next_ < entries_.size() && entries_[next_].frame < frame) ++next_;
  size_t begin = next_;
  while (next_ < entries_.size() && entries_[next_].frame == frame) ++next_;
  ApplyRange(world, begin, next_, true);
  UpdateTouches(world);
  ApplyRange(world, begin, next_, false);
}

}  // namespace scene
