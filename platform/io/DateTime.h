// Calendar times and time spans in ticks of 100 ns since 0001-01-01 00:00:00 (proleptic
// Gregorian, no leap seconds), the 64-bit packed form of a time, and the current UTC and local
// time of the world's clock (Clock.h).
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A time or span outside its range, or a packed time that does not decode.
class DateTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int64_t TICKS_PER_MILLISECOND = 10'000;
inline constexpr int64_t TICKS_PER_SECOND = 10'000'000;
inline constexpr int64_t TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
inline constexpr int64_t TICKS_PER_HOUR = 60 * TICKS_PER_MINUTE;
inline constexpr int64_t TICKS_PER_DAY = 24 * TICKS_PER_HOUR;
// The last tick of 9999-12-31.
inline constexpr int64_t MAX_TICKS = 3'155'378'975'999'999'999;

class TimeSpan {
 public:
  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}
  static constexpr TimeSpan Zero() { return TimeSpan(); }
  // Rounded to the nearest millisecond (halves away from zero); a value that is not a number,
  // or whose span lies beyond the range (about 256 million hours either way), raises DateTimeError.
  static TimeSpan FromHours(double hours);
  static TimeSpan FromSeconds(double seconds);
  static TimeSpan FromMilliseconds(double milliseconds);

  constexpr int64_t Ticks() const { return ticks_; }
  double TotalHours() const { return static_cast<double>(ticks_) / static_cast<double>(TICKS_PER_HOUR); }
  double TotalSeconds() const { return static_cast<double>(ticks_) / static_cast<double>(TICKS_PER_SECOND); }
  // "[-][d.]hh:mm:ss[.fffffff]"
  std::string ToString() const;

  constexpr auto operator<=>(const TimeSpan&) const = default;
  constexpr TimeSpan operator-() const { return TimeSpan(-ticks_); }

 private:
  int64_t ticks_ = 0;
};

enum class DateTimeKind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  constexpr DateTime() = default;
  // Ticks outside [0, MAX_TICKS] raise DateTimeError.
  explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // A calendar date and time of day; fields out of range raise DateTimeError.
  static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            DateTimeKind kind = DateTimeKind::Utc);
  // "YYYY-MM-DDThh:mm:ss[.fffffff]" followed by "Z" (UTC) or nothing (unspecified).
  static DateTime ParseIso(std::string_view text);

  // The current time of the current world's clock, or of the host when no world has one.
  static DateTime UtcNow();
  static DateTime Now();

  // The packed form: bits 0-61 the tick count, bits 62-63 the kind (01 UTC, 00 unspecified);
  // a local time is packed as its UTC tick count with bit 63 set.
  int64_t ToBinary() const;
  // The inverse: with bit 63 clear, bits 0-61 are the tick count whatever bit 62 holds; with
  // bit 63 set, bits 0-61 are a UTC tick count shown in local time. A tick count beyond
  // MAX_TICKS raises DateTimeError.
  static DateTime FromBinary(int64_t data);

  constexpr int64_t Ticks() const { return ticks_; }
  constexpr DateTimeKind Kind() const { return kind_; }
  DateTime Add(TimeSpan span) const;
  // Rounded to the nearest millisecond; a result outside the range of dates (or a value that is
  // not a number) raises DateTimeError about the date range, as the date type does.
  DateTime AddSeconds(double seconds) const;
  // The difference in ticks, whatever the kinds.
  TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }
  bool operator==(const DateTime& other) const { return ticks_ == other.ticks_; }
  auto operator<=>(const DateTime& other) const { return ticks_ <=> other.ticks_; }

  struct Civil {
    int year, month, day, hour, minute, second;
    int64_t subSecondTicks;
  };
  Civil ToCivil() const;
  // "YYYY-MM-DDThh:mm:ss.fffffff", with "Z" for UTC.
  std::string ToIsoString() const;

 private:
  int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace engine
