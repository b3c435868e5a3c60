/*
 * Converts between calendar dates, seconds and 100 ns ticks, and derives the world's local time
 * from them. Dates go through a day count relative to 1970-01-01, shifted to the 0001-01-01 origin
 * that tick values use. Seconds given as doubles pass through one rounding helper, and range
 * checks come before the additions, so a result outside the range throws instead of wrapping. The
 * clock adds elapsed game time to a set reading, or asks the host when none is set.
 */
#include "LocalTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "World.h"

namespace engine {

namespace {

constexpr int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;  // 1970-01-01 in ticks since 0001-01-01
// The same distance as the tick constant above: 719,162 days of 864,000,000,000 ticks each. The
// two must stay in step, or host time and parsed dates would disagree.
constexpr int64_t DAYS_TO_UNIX_EPOCH = 719'162;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first to get the floor; the
  // year of the era then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March, from 0. 1 March gives (0 + 2) / 5 + 0 = 0, and 1
  // February gives (153 * 11 + 2) / 5 = 337.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

// Inverse of DaysFromCivil: the same shift to a March-based year, then era, year, month and day in
// turn.
constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. Day 1460, the leap day closing the fourth
  // year, gives (1460 - 1) / 365 = 3, where a plain division would already say 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Months 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
  // next calendar year, hence the added 1 below.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Needs a month from 1 to 12, since it indexes the table directly.
constexpr int DaysInMonth(int y, int m) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Nearest whole number of ticks, or none when NaN or beyond the signed 64-bit range. Whole
// seconds and the fraction are scaled apart: a double product would lose ticks above 2^53.
std::optional<int64_t> SecondsToTicks(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  double whole = std::trunc(seconds);
  if (std::fabs(whole) > 1e12) return std::nullopt;  // far beyond 2^63 ticks; keeps the casts defined
  // Truncation gives the fraction the sign of the whole part: -1.5 splits into -1 and -5,000,000
  // ticks, which sum to -15,000,000. A fraction that rounds up to a full second carries through
  // the addition.
  auto fraction = static_cast<int64_t>(std::nearbyint((seconds - whole) * static_cast<double>(TICKS_PER_SECOND)));
  int64_t ticks = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(whole), TICKS_PER_SECOND, &ticks) ||
      __builtin_add_overflow(ticks, fraction, &ticks))
    return std::nullopt;
  return ticks;
}

std::string Fraction(int64_t ticksOfSecond) {
  return ticksOfSecond == 0 ? std::string() : fmt::format(".{:07}", ticksOfSecond);
}

}  // namespace

// ---------------------------------------------------------------- time spans

TimeSpan TimeSpan::FromSeconds(double seconds) {
  if (std::isnan(seconds)) throw TimeRangeError("A time span cannot be made from NaN seconds.");
  std::optional<int64_t> ticks = SecondsToTicks(seconds);
  if (!ticks)
    throw TimeRangeError(fmt::format(
        "A time span of {} seconds is outside the range of time spans (-2^63 to 2^63 - 1 ticks of 100 ns).", seconds));
  return TimeSpan(*ticks);
}

std::string TimeSpan::ToString() const {
  // Magnitude in unsigned arithmetic: -2^63 has no signed opposite.
  uint64_t mag = ticks_ < 0 ? 0 - static_cast<uint64_t>(ticks_) : static_cast<uint64_t>(ticks_);
  const auto perSecond = static_cast<uint64_t>(TICKS_PER_SECOND);
  uint64_t fraction = mag % perSecond;
  uint64_t secs = mag / perSecond;
  uint64_t days = secs / 86400;
  secs %= 86400;
  std::string out = ticks_ < 0 ? "-" : "";
  if (days > 0) out += fmt::format("{}.", days);
  // For example, 90,061.5 seconds prints as "1.01:01:01.5000000", and -1.5 seconds as
  // "-00:00:01.5000000".
  out += fmt::format("{:02}:{:02}:{:02}", secs / 3600, secs / 60 % 60, secs % 60);
  return out + Fraction(static_cast<int64_t>(fraction));
}

// ---------------------------------------------------------------- dates

DateTime DateTime::FromTicks(int64_t ticks) {
  if (ticks < 0 || ticks > MAX_TICKS)
    throw TimeRangeError(fmt::format("{} ticks is outside the range of dates (0001-01-01 to 9999-12-31).", ticks));
  return DateTime(ticks);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
  // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
  // matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw TimeRangeError(fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02} is not a valid date and time", year, month,
                                     day, hour, minute, second));
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + DAYS_TO_UNIX_EPOCH;
  return DateTime(days * TICKS_PER_DAY + ((hour * 60 + minute) * 60 + second) * TICKS_PER_SECOND);
}

DateTime DateTime::Parse(std::string_view text) {
  auto bad = [&]() -> std::invalid_argument {
    return std::invalid_argument(fmt::format("'{}' is not a date and time of the form YYYY-MM-DDThh:mm:ss", text));
  };
  auto digits = [&](size_t at, size_t count) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') throw bad();
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto expect = [&](size_t at, char c) {
    if (at >= text.size() || text[at] != c) throw bad();
  };
  int year = digits(0, 4);
  expect(4, '-');
  int month = digits(5, 2);
  expect(7, '-');
  int day = digits(8, 2);
  expect(10, 'T');
  int hour = digits(11, 2);
  expect(13, ':');
  int minute = digits(14, 2);
  expect(16, ':');
  int second = digits(17, 2);
  int64_t fraction = 0;
  if (text.size() > 19) {
    expect(19, '.');
    size_t count = text.size() - 20;
    if (count < 1 || count > 7) throw bad();
    // Reads through to the end of the text, so trailing characters such as a zone suffix are
    // rejected. The loop then scales to seven places: ".5" reads as 5 and becomes 5,000,000 ticks.
    fraction = digits(20, count);
    for (size_t i = count; i < 7; ++i) fraction *= 10;
  }
  return DateTime(FromParts(year, month, day, hour, minute, second).ticks_ + fraction);
}

DateTime DateTime::AddSeconds(double seconds) const {
  auto outside = [&] {
    return TimeRangeError(fmt::format(
        "Adding {} seconds to {} gives a date outside the range of dates (0001-01-01T00:00:00 to "
        "9999-12-31T23:59:59.9999999).",
        seconds, ToString()));
  };
  std::optional<int64_t> delta = SecondsToTicks(seconds);
  // The limits are compared by subtraction because ticks_ lies in 0 to MAX_TICKS, so neither side
  // can overflow, while ticks_ + *delta could.
  if (!delta || *delta > MAX_TICKS - ticks_ || *delta < -ticks_) throw outside();
  return DateTime(ticks_ + *delta);
}

DateTime DateTime::Add(TimeSpan span) const {
  int64_t delta = span.Ticks();
  if (delta > MAX_TICKS - ticks_ || delta < -ticks_)
    throw TimeRangeError(fmt::format("Adding {} to {} gives a date outside the range of dates.", span.ToString(),
                                     ToString()));
  return DateTime(ticks_ + delta);
}

std::string DateTime::ToString() const {
  Civil c = CivilFromDays(ticks_ / TICKS_PER_DAY - DAYS_TO_UNIX_EPOCH);
  int64_t ofDay = ticks_ % TICKS_PER_DAY;
  int64_t secs = ofDay / TICKS_PER_SECOND;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, secs / 3600, secs / 60 % 60,
                     secs % 60) +
         Fraction(ofDay % TICKS_PER_SECOND);
}

// ---------------------------------------------------------------- the local clock

LocalClock& LocalClock::Of(World& world) {
  if (LocalClock* clock = world.Find<LocalClock>()) return *clock;
  return world.Install(std::make_shared<LocalClock>(world));
}

DateTime LocalClock::Now() const {
  if (!base_) return HostNow();
  // Computed afresh from the reading and the game time at which it was set, so rounding errors do
  // not build up from call to call.
  return base_->AddSeconds(world_.GameTime() - baseGameTime_);
}

void LocalClock::Set(DateTime reading) {
  base_ = reading;
  baseGameTime_ = world_.GameTime();
}

DateTime LocalClock::HostNow() {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  using Ticks = duration<int64_t, std::ratio<1, TICKS_PER_SECOND>>;
  int64_t utcTicks = UNIX_EPOCH_TICKS + duration_cast<Ticks>(now.time_since_epoch()).count();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is the offset in seconds east of UTC, daylight saving included; at two hours ahead
  // it adds 7,200 seconds' worth of ticks.
  return DateTime::FromTicks(utcTicks + static_cast<int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND);
}

}  // namespace engine
