/*
 * Plays scripted entries by world frame through a cursor, so Seal must follow the last Add and
 * precede the first Apply.
 */
#include "Timeline.h"

#include <algorithm>

namespace scene {

void Timeline::Seal() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  next_ = 0;
}

void Timeline::Apply(engine::World& world) {
  int frame = world.Frame();
  while (next_ < entries_.size() && entries_[next_].frame < frame) ++next_;
  while (next_ < entries_.size() && entries_[next_].frame == frame) {
    // The cursor moves before the call, so an entry that throws is logged and not retried.
    const Entry& e = entries_[next_++];
    try {
      e.apply(world);
    } catch (const std::exception& ex) {
      world.Log(engine::LogLevel::Error, e.where + ": " + ex.what());
    }
  }
  auto& touches = world.GetInput().MutableTouches();
  // Checked after the entries run, so a two-frame hold set by one covers this frame and the next.
  if (touchFrames_ > 0) {
    touches = touches_;
    --touchFrames_;
  } else {
    touches.clear();
  }
  touches.insert(touches.end(), frameTouches_.begin(), frameTouches_.end());
  frameTouches_.clear();
}

}  // namespace scene
