// The world's wall clock: the host's UTC and local time, or a time set by scene data or a test
// (fixed, or moving on with game time from the moment it was set).
#pragma once

#include <optional>

#include "DateTime.h"
#include "engine/Registry.h"

namespace engine {

class World;

class Clock {
 public:
  // `world` supplies game time when an overridden clock follows it; may be null.
  explicit Clock(const World* world = nullptr) : world_(world) {}

  DateTime UtcNow() const;
  DateTime Now() const;          // local time
  TimeSpan LocalOffset() const;  // local minus UTC, now

  // Overrides the UTC time; with `followGameTime` it moves on with the world's game time.
  void SetUtc(DateTime utc, bool followGameTime = false);
  void SetLocalOffset(TimeSpan offset) { localOffset_ = offset; }
  // Moves an overridden clock (forward or back); a host clock gets a fixed offset instead.
  void Advance(TimeSpan span);
  // The host's UTC and local time from now on.
  void UseHostTime();
  bool Overridden() const { return utc_.has_value(); }
  bool FollowsGameTime() const { return followGameTime_; }

  // The host's clocks.
  static DateTime HostUtcNow();
  static TimeSpan HostLocalOffset(DateTime utc);

 private:
  double GameTime() const;
  const World* world_;
  std::optional<int64_t> utc_;  // the set UTC tick count
  double setAtGameTime_ = 0.0;
  bool followGameTime_ = false;
  int64_t hostShift_ = 0;       // Advance on a host clock
  std::optional<TimeSpan> localOffset_;
};

// The current world's clock, or a host clock when there is none.
const Clock& CurrentClock();

// Where a world's clock stands at start-up unless scene data says otherwise (local offset zero).
inline constexpr const char* DEFAULT_CLOCK_START = "2024-01-01T00:00:00Z";

// "clock": installs a clock standing at DEFAULT_CLOCK_START; scene data may set
// {"utc": "2024-05-01T12:00:00Z", "followGameTime": true, "localOffsetMinutes": 120} or {"host": true},
// and a timeline "service" entry may set utc, followGameTime and localOffsetMinutes again mid-run
// (a key not given keeps its setting).
ServiceEntry ClockServiceEntry();

}  // namespace engine
