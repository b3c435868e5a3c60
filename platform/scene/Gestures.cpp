/*
 * Turns one gesture entry of the timeline script into a Timeline span whose callback makes the
 * gesture's input frame by frame. AddGesture reads the entry through GestureReader, which throws
 * SceneError for a bad value, and then lays out fingers or a mouse button. Drags and pinches share
 * one path, through AddFingers into the Fingers callback. The callbacks hold copies of their
 * numbers, so neither the JSON entry nor the reader has to outlive AddGesture.
 */
#include "Gestures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "SceneLoader.h"
#include "Timeline.h"
#include "engine/Binding.h"

namespace scene {

namespace {

using nlohmann::json;

constexpr float FINGER_SPACING = 100.0f;  // pixels between the fingers of a drag
constexpr int MAX_FINGERS = 10;

// Refers to the entry without copying it, so the entry must outlive the reader. A fallback applies
// only to a missing key; a key that is present with a bad value throws.
class GestureReader {
 public:
  GestureReader(const json& e, std::string where) : e_(e), where_(std::move(where)) {}

  [[noreturn]] void Fail(const std::string& what) const { throw SceneError(fmt::format("{}: {}", where_, what)); }

  // "frame" and "do" are accepted for every gesture. Refusing the rest keeps a misspelt key from
  // silently leaving a default in force.
  void AllowKeys(std::initializer_list<const char*> allowed) const {
    for (auto it = e_.begin(); it != e_.end(); ++it) {
      bool ok = it.key() == "frame" || it.key() == "do";
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (!ok) Fail(fmt::format("unknown key \"{}\"", it.key()));
    }
  }
  float Number(const char* key, float fallback) const {
    if (!e_.contains(key)) return fallback;
    double v = 0.0;
    try {
      v = engine::ReadNumber(e_[key]);
    } catch (const std::exception& ex) {
      Fail(fmt::format("\"{}\": {}", key, ex.what()));
    }
    // 1e39 is finite as a double but not as a float, so the test has to follow the conversion.
    auto f = static_cast<float>(v);  // finite also as a float
    if (!std::isfinite(f)) Fail(fmt::format("\"{}\" must be a finite number", key));
    return f;
  }
  int Whole(const char* key, int fallback, int lowest, int highest) const {
    if (!e_.contains(key)) return fallback;
    std::optional<int64_t> v = engine::WholeNumber(e_[key]);
    if (!v || *v < lowest || *v > highest)
      Fail(fmt::format("\"{}\" must be a whole number from {} to {}", key, lowest, highest));
    return static_cast<int>(*v);
  }
  // The last frame of a gesture that starts at `frame` and spans `length` more frames.
  int LastFrame(int frame, int64_t length) const {
    // Added in 64 bits, since a late start frame plus the length can pass the largest int.
    int64_t last = static_cast<int64_t>(frame) + length;
    if (last > std::numeric_limits<int>::max())
      Fail(fmt::format("the gesture would end after frame {}", std::numeric_limits<int>::max()));
    return static_cast<int>(last);
  }

 private:
  const json& e_;
  std::string where_;
};

constexpr int MAX_FRAMES = 1000000;

engine::Touch MakeTouch(int id, glm::vec2 position, glm::vec2 delta, engine::TouchPhase phase) {
  engine::Touch t;
  t.fingerId = id;
  t.position = position;
  t.deltaPosition = delta;
  t.phase = phase;
  return t;
}

// Fingers land (began), move `frames` times by their own step (moved), stay still `hold`
// frames (stationary) and lift (ended). A finger with a later landing frame is absent before
// it and stationary while it waits for the others to move.
struct Finger {
  int id;
  glm::vec2 start;
  glm::vec2 step;
  int lands;  // frames after the gesture's first frame
};

// The touches of frame `k` of the gesture, computed as that frame is played.
struct Fingers {
  std::vector<Finger> fingers;
  int firstMove;
  int moves;
  int lift;

  void operator()(int k, engine::World&, Timeline& timeline) const {
    for (const Finger& f : fingers) {
      if (k < f.lands) continue;
      // Counts the steps taken so far: with firstMove 1 and moves 3, frames 0 to 5 give 0, 1, 2,
      // 3, 3, 3. Working from the start position each time keeps rounding errors from adding up.
      int moved = std::clamp(k - firstMove + 1, 0, moves);
      glm::vec2 position = f.start + f.step * static_cast<float>(moved);
      // At most one of the first three cases holds, because AddFingers puts the first move after
      // each landing and the lift after the last move.
      engine::TouchPhase phase = k == f.lands       ? engine::TouchPhase::Began
                                 : k == lift        ? engine::TouchPhase::Ended
                                 : k >= firstMove && k < firstMove + moves ? engine::TouchPhase::Moved
                                                                           : engine::TouchPhase::Stationary;
      glm::vec2 delta = phase == engine::TouchPhase::Moved ? f.step : glm::vec2(0.0f);
      timeline.AddFrameTouch(MakeTouch(f.id, position, delta, phase));
    }
  }
};

void AddFingers(Timeline& timeline, int frame, const GestureReader& r, std::vector<Finger> fingers, int moves,
                int hold) {
  int landed = 0;
  for (const Finger& f : fingers) landed = std::max(landed, f.lands);
  // Movement waits for the last finger to land. A drag with 3 moves and hold 2 begins at frame 0,
  // moves in 1 to 3, rests in 4 and 5 and lifts at 6, so it fills 7 frames.
  const int firstMove = landed + 1;
  const int lift = firstMove + moves + hold;
  timeline.Add(Timeline::Span{frame, r.LastFrame(frame, lift), Fingers{std::move(fingers), firstMove, moves, lift}});
}

}  // namespace

// A kind added here also needs a branch in AddGesture, which otherwise refuses it as unknown.
bool IsGesture(std::string_view what) { return what == "drag" || what == "pinch" || what == "mouseDrag"; }

void AddGesture(Timeline& timeline, const json& e, int frame, const std::string& where) {
  GestureReader r(e, where);
  const std::string what = e.at("do").get<std::string>();
  if (what == "drag") {
    r.AllowKeys({"x", "y", "dx", "dy", "frames", "hold", "fingers", "id"});
    glm::vec2 start(r.Number("x", 0.0f), r.Number("y", 0.0f));
    glm::vec2 step(r.Number("dx", 0.0f), r.Number("dy", 0.0f));
    int moves = r.Whole("frames", 1, 1, MAX_FRAMES);
    int hold = r.Whole("hold", 0, 0, MAX_FRAMES);
    int count = r.Whole("fingers", 1, 1, MAX_FINGERS);
    int id = r.Whole("id", 0, 0, 1000);
    std::vector<Finger> fingers;
    // The fingers lie side by side to the right of the start and take consecutive ids: three
    // fingers from id 5 are 5, 6 and 7.
    for (int i = 0; i < count; ++i)
      fingers.push_back({id + i, start + glm::vec2(FINGER_SPACING * static_cast<float>(i), 0.0f), step, 0});
    AddFingers(timeline, frame, r, std::move(fingers), moves, hold);
    return;
  }
  if (what == "pinch") {
    r.AllowKeys({"x", "y", "distance", "step", "frames", "hold", "lag", "id"});
    glm::vec2 centre(r.Number("x", 0.0f), r.Number("y", 0.0f));
    float distance = r.Number("distance", 200.0f);
    if (distance < 0.0f) r.Fail("\"distance\" must not be negative");
    float step = r.Number("step", 0.0f);
    int moves = r.Whole("frames", 1, 1, MAX_FRAMES);
    int hold = r.Whole("hold", 0, 0, MAX_FRAMES);
    int lag = r.Whole("lag", 0, 0, MAX_FRAMES);
    int id = r.Whole("id", 0, 0, 1000);
    // Apart along x, each finger taking half of the distance change.
    glm::vec2 half(distance / 2.0f, 0.0f), halfStep(step / 2.0f, 0.0f);
    // With distance 200 and step 20 the fingers start 100 either side of the centre and move 10
    // outwards per frame, so three frames end 260 apart. A negative step brings them together.
    // `lag` delays the second finger's landing, and with it the movement of both.
    AddFingers(timeline, frame, r, {{id, centre - half, -halfStep, 0}, {id + 1, centre + half, halfStep, lag}}, moves,
               hold);
    return;
  }
  if (what == "mouseDrag") {
    r.AllowKeys({"x", "y", "frames"});
    float x = r.Number("x", 0.0f), y = r.Number("y", 0.0f);
    int frames = r.Whole("frames", 1, 1, MAX_FRAMES);
    // The span is one frame longer than `frames`: with 3, the button is held in frames 0 to 2 and
    // released in frame 3. Without that extra frame this gesture would never release it.
    timeline.Add(Timeline::Span{frame, r.LastFrame(frame, frames), [x, y, frames](int k, engine::World& w, Timeline&) {
                                  bool held = k < frames;
                                  w.GetInput().SetMouseButton(0, held);
                                  if (held) w.GetInput().SetMouseAxes(x, y);
                                }});
    return;
  }
  r.Fail(fmt::format("unknown gesture '{}'", what));
}

}  // namespace scene
