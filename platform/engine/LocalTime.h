// Local wall-clock time: a date-time value in ticks of 100 ns since 0001-01-01 00:00:00
// (years 1 to 9999), a signed time span in the same ticks, and the world's local clock (the
// host's, unless a test or the scene data sets it).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class World;

// A date or time span arithmetic result outside the type's range.
class TimeRangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

inline constexpr int64_t TICKS_PER_SECOND = 10'000'000;
inline constexpr int64_t TICKS_PER_DAY = 86'400 * TICKS_PER_SECOND;

class TimeSpan {
 public:
  constexpr TimeSpan() = default;
  static constexpr TimeSpan FromTicks(int64_t ticks) { return TimeSpan(ticks); }
  // Rounds to the nearest tick; NaN or a result beyond +/-2^63 ticks raises TimeRangeError.
  static TimeSpan FromSeconds(double seconds);

  constexpr int64_t Ticks() const { return ticks_; }
  double TotalSeconds() const { return static_cast<double>(ticks_) / TICKS_PER_SECOND; }
  // "[-][d.]hh:mm:ss[.fffffff]"
  std::string ToString() const;
  constexpr bool operator==(const TimeSpan&) const = default;

 private:
  constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}
  int64_t ticks_ = 0;
};

class DateTime {
 public:
  // 9999-12-31 23:59:59.9999999
  static constexpr int64_t MAX_TICKS = 3'155'378'975'999'999'999;

  constexpr DateTime() = default;
  // Raise TimeRangeError outside 0001-01-01 .. 9999-12-31 23:59:59.9999999.
  static DateTime FromTicks(int64_t ticks);
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Strict "YYYY-MM-DDThh:mm:ss[.f to fffffff]"; raises std::invalid_argument or TimeRangeError.
  static DateTime Parse(std::string_view text);

  constexpr int64_t Ticks() const { return ticks_; }
  // Rounds to the nearest tick; NaN or a result outside the date range raises TimeRangeError.
  DateTime AddSeconds(double seconds) const;
  DateTime Add(TimeSpan span) const;
  TimeSpan operator-(const DateTime& other) const { return TimeSpan::FromTicks(ticks_ - other.ticks_); }

  // "YYYY-MM-DDThh:mm:ss", with ".fffffff" when the time has a fraction of a second.
  std::string ToString() const;
  constexpr auto operator<=>(const DateTime&) const = default;

 private:
  constexpr explicit DateTime(int64_t ticks) : ticks_(ticks) {}
  int64_t ticks_ = 0;
};

// The world's local clock. The host's local time unless set: a set clock starts at the given
// reading and advances with game time, so a scene's transcript is the same run after run.
class LocalClock {
 public:
  explicit LocalClock(World& world) : world_(world) {}
  // The world's clock, installed (reading the host's time) on first use.
  static LocalClock& Of(World& world);

  DateTime Now() const;
  void Set(DateTime reading);
  void UseHostClock() { base_.reset(); }

  // The host's local time now.
  static DateTime HostNow();

 private:
  World& world_;
  std::optional<DateTime> base_;
  double baseGameTime_ = 0.0;
};

}  // namespace engine
