/*
 * Plays the script one frame per Apply call. Seal must run after the last Add and before the first
 * Apply, because the cursors next_ and nextSpan_ only move forward over the sorted lists. Input
 * entries and spans run before the touch list is rebuilt, since both can leave touches for it to
 * pick up; the remaining entries run last.
 */
#include "Timeline.h"

#include <algorithm>

namespace scene {

void Timeline::Seal() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  std::stable_sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  next_ = 0;
  nextSpan_ = 0;
  activeSpans_.clear();
  activeSpans_.reserve(spans_.size());
}

void Timeline::ApplySpans(engine::World& world, int frame) {
  while (nextSpan_ < spans_.size() && spans_[nextSpan_].first <= frame) activeSpans_.push_back(nextSpan_++);
  // In the listed order; a span is dropped once its last frame is played.
  size_t kept = 0;
  for (size_t i : activeSpans_) {
    const Span& s = spans_[i];
    if (frame > s.last) continue;
    // A span from 3 to 5 gets 0, 1 and 2, and is dropped after frame 5.
    s.apply(frame - s.first, world, *this);
    if (frame < s.last) activeSpans_[kept++] = i;
  }
  activeSpans_.resize(kept);
}

void Timeline::ApplyRange(engine::World& world, size_t begin, size_t end, bool input) {
  for (size_t i = begin; i < end; ++i) {
    const Entry& e = entries_[i];
    if (e.input != input) continue;
    try {
      e.apply(world);
    } catch (const std::exception& ex) {
      // Logged rather than passed on, so the entries after it still run.
      world.Log(engine::LogLevel::Error, e.where + ": " + ex.what());
    }
  }
}

void Timeline::UpdateTouches(engine::World& world) {
  auto& touches = world.GetInput().MutableTouches();
  if (touchFrames_ > 0) {
    // Copied, not moved, because the same touches are given again until the count runs out.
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
  ApplySpans(world, frame);
  UpdateTouches(world);
  ApplyRange(world, begin, next_, false);
}

}  // namespace scene
