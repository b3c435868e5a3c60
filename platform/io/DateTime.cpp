/*
 * Converts between tick counts, calendar dates, ISO text, the packed 64-bit form and printable
 * spans. Calendar input goes through FromCivil, which checks the fields and counts days from 1970
 * before shifting to year 1; ToCivil takes the same route backwards. The constructor that takes
 * ticks guards the range [0, MAX_TICKS], so ToCivil never divides a negative count. Packing and
 * unpacking a local time both read the current clock's offset, so a round trip restores the same
 * local time only while that offset is unchanged.
 */
#include "DateTime.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "Clock.h"

namespace engine {

namespace {

// Bit 62 marks UTC and is also the modulus for wrapping a negative UTC count. MAX_TICKS is below
// it, so a valid tick count touches neither flag bit.
constexpr int64_t KIND_UTC_BIT = int64_t{1} << 62;
constexpr uint64_t LOCAL_BIT = uint64_t{1} << 63;
constexpr int64_t TICKS_MASK = (int64_t{1} << 62) - 1;
constexpr int64_t DAYS_TO_1970 = 719'162;  // days from 0001-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years start in March here, which puts the leap day last and lets one formula give the month
  // starts. 1970-01-01 becomes month 10 of 1969: era 4, yoe 369, doy 306, doe 135'080, and 4 *
  // 146'097 + 135'080 - 719'468 gives 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

// Inverse of DaysFromCivil, through the same March-based year. Day 0 gives era 4, doe 135'080, yoe
// 369, doy 306 and mp 10, which is January 1; January and February then move on to the next civil
// year, 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  // Leap days are taken out before dividing by 365, or the last day of a leap cycle would spill
  // into the following year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

TimeSpan FromUnits(double value, double millisecondsPerUnit, const char* unit) {
  if (std::isnan(value)) throw DateTimeError(fmt::format("a time span cannot be made from a value that is not a number ({})", unit));
  // Whole milliseconds, halves away from zero; the limit keeps the tick count within 64 bits.
  constexpr double LIMIT = static_cast<double>(std::numeric_limits<int64_t>::max() / TICKS_PER_MILLISECOND);
  // The cast below truncates toward zero, so adding half a unit in the direction of the sign
  // rounds: 2.5 ms becomes 3 ms (30'000 ticks) and -2.5 ms becomes -3 ms.
  double milliseconds = value * millisecondsPerUnit + (value >= 0 ? 0.5 : -0.5);
  // Must come before the cast, because converting a double that does not fit in int64_t is
  // undefined. Infinities end here too.
  if (!(milliseconds <= LIMIT && milliseconds >= -LIMIT))
    throw DateTimeError(fmt::format(
        "a time span of {} {} lies beyond the range of time spans (about 256 million hours either way)", value, unit));
  return TimeSpan(static_cast<int64_t>(milliseconds) * TICKS_PER_MILLISECOND);
}

}  // namespace

// ---------------------------------------------------------------- spans

TimeSpan TimeSpan::FromHours(double hours) { return FromUnits(hours, 3'600'000.0, "hours"); }
TimeSpan TimeSpan::FromSeconds(double seconds) { return FromUnits(seconds, 1'000.0, "seconds"); }
TimeSpan TimeSpan::FromMilliseconds(double ms) { return FromUnits(ms, 1.0, "milliseconds"); }

std::string TimeSpan::ToString() const {
  // Work on the magnitude as unsigned so that the lowest value has one.
  uint64_t t = ticks_ < 0 ? uint64_t{0} - static_cast<uint64_t>(ticks_) : static_cast<uint64_t>(ticks_);
  // 25 hours and half a second is 900'005'000'000 ticks: one day, and a rest that prints as
  // 01:00:00.5000000, giving "1.01:00:00.5000000".
  uint64_t days = t / TICKS_PER_DAY, rest = t % TICKS_PER_DAY;
  std::string s = ticks_ < 0 ? "-" : "";
  if (days) s += fmt::format("{}.", days);
  s += fmt::format("{:02}:{:02}:{:02}", rest / TICKS_PER_HOUR, rest % TICKS_PER_HOUR / TICKS_PER_MINUTE,
                   rest % TICKS_PER_MINUTE / TICKS_PER_SECOND);
  if (uint64_t frac = rest % TICKS_PER_SECOND) s += fmt::format(".{:07}", frac);
  return s;
}

// ---------------------------------------------------------------- times

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (ticks < 0 || ticks > MAX_TICKS)
    throw DateTimeError(fmt::format("tick count {} lies outside 0001-01-01 to 9999-12-31", ticks));
}

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind) {
  // The month is checked before DaysInMonth is called, since that function indexes its table with
  // m - 1. Second 60 is refused because ticks have no leap seconds.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw DateTimeError(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} is not a valid date and time", year, month,
                                    day, hour, minute, second));
  int64_t days = DaysFromCivil(year, month, day) + DAYS_TO_1970;
  return DateTime(days * TICKS_PER_DAY + hour * TICKS_PER_HOUR + minute * TICKS_PER_MINUTE + second * TICKS_PER_SECOND,
                  kind);
}

DateTime DateTime::ParseIso(std::string_view text) {
  auto fail = [&]() -> DateTime {
    throw DateTimeError(fmt::format("'{}' is not a date and time of the form YYYY-MM-DDThh:mm:ss[.fffffff][Z]", text));
  };
  // Reads exactly n digits, or gives -1 if one is absent or not a digit; signs and spaces are
  // therefore refused.
  auto digits = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  // The length test comes first so that the fixed positions after it can be indexed.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':')
    return fail();
  int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2), s = digits(17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return fail();
  size_t i = 19;
  int64_t frac = 0;
  if (i < text.size() && text[i] == '.') {
    size_t n = 0;
    // Takes at most seven digits, the resolution of a tick. An eighth stays unread and fails the
    // end-of-text test below.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 7; ++i, ++n) frac = frac * 10 + (text[i] - '0');
    if (n == 0) return fail();
    // Scales a short fraction to ticks: ".5" reads as 5 and becomes 5'000'000.
    for (; n < 7; ++n) frac *= 10;
  }
  DateTimeKind kind = DateTimeKind::Unspecified;
  if (i < text.size() && text[i] == 'Z') {
    kind = DateTimeKind::Utc;
    ++i;
  }
  // Anything left over is an error, including a numeric offset such as "+02:00".
  if (i != text.size()) return fail();
  DateTime t = FromCivil(y, mo, d, h, mi, s, kind);
  // The fraction is below one second, so even 9999-12-31T23:59:59.9999999 lands exactly on
  // MAX_TICKS.
  return DateTime(t.ticks_ + frac, kind);
}

DateTime DateTime::UtcNow() { return CurrentClock().UtcNow(); }
DateTime DateTime::Now() { return CurrentClock().Now(); }

int64_t DateTime::ToBinary() const {
  if (kind_ == DateTimeKind::Local) {
    // As its UTC tick count, wrapped into 62 bits when the offset takes it below zero.
    int64_t utc = ticks_ - CurrentClock().LocalOffset().Ticks();
    // At an offset of +1 hour, local tick 0 is UTC -36'000'000'000 and is stored as 2^62 minus
    // that amount, which leaves bit 62 clear.
    if (utc < 0) utc += KIND_UTC_BIT;
    return static_cast<int64_t>(static_cast<uint64_t>(utc) | LOCAL_BIT);
  }
  return ticks_ | (kind_ == DateTimeKind::Utc ? KIND_UTC_BIT : 0);
}

DateTime DateTime::FromBinary(int64_t data) {
  int64_t ticks = data & TICKS_MASK;
  if (static_cast<uint64_t>(data) & LOCAL_BIT) {
    // Undo the wrap of a UTC tick count that an offset took below zero.
    if (ticks > KIND_UTC_BIT - TICKS_PER_DAY) ticks -= KIND_UTC_BIT;
    if (ticks > MAX_TICKS)
      throw DateTimeError(fmt::format("packed time {} holds tick count {}, beyond 9999-12-31", data, ticks));
    int64_t local = ticks + CurrentClock().LocalOffset().Ticks();
    if (local < 0 || local > MAX_TICKS)
      throw DateTimeError(fmt::format("packed local time {} lies outside 0001-01-01 to 9999-12-31", data));
    return DateTime(local, DateTimeKind::Local);
  }
  if (ticks > MAX_TICKS)
    throw DateTimeError(fmt::format("packed time {} holds tick count {}, beyond 9999-12-31", data, ticks));
  return DateTime(ticks, (data & KIND_UTC_BIT) ? DateTimeKind::Utc : DateTimeKind::Unspecified);
}

DateTime DateTime::Add(TimeSpan span) const {
  int64_t t = 0;
  // The overflow test short-circuits, so t is compared only when it holds the true sum. The kind
  // carries over unchanged.
  if (__builtin_add_overflow(ticks_, span.Ticks(), &t) || t < 0 || t > MAX_TICKS)
    throw DateTimeError(
        fmt::format("adding {} to {} leaves the range of dates 0001-01-01 to 9999-12-31", span.ToString(), ToIsoString()));
  return DateTime(t, kind_);
}

DateTime DateTime::AddSeconds(double seconds) const {
  // The widest move that can stay within the dates, in milliseconds.
  constexpr double LIMIT = static_cast<double>(MAX_TICKS / TICKS_PER_MILLISECOND) + 1.0;
  double milliseconds = seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5);
  // Written as a negated comparison so that NaN, which fails both tests, is refused as well. This
  // bound only makes the cast and the multiplication fit; Add makes the exact check against the
  // dates.
  if (!(milliseconds <= LIMIT && milliseconds >= -LIMIT))
    throw DateTimeError(fmt::format("adding {} seconds to {} leaves the range of dates 0001-01-01 to 9999-12-31",
                                    seconds, ToIsoString()));
  return Add(TimeSpan(static_cast<int64_t>(milliseconds) * TICKS_PER_MILLISECOND));
}

DateTime::Civil DateTime::ToCivil() const {
  Civil c{};
  // Ticks count from year 1 while CivilFromDays counts from 1970, hence the shift: tick 0 is day
  // -719'162, or 0001-01-01.
  CivilFromDays(ticks_ / TICKS_PER_DAY - DAYS_TO_1970, c.year, c.month, c.day);
  int64_t rest = ticks_ % TICKS_PER_DAY;
  c.hour = static_cast<int>(rest / TICKS_PER_HOUR);
  c.minute = static_cast<int>(rest % TICKS_PER_HOUR / TICKS_PER_MINUTE);
  c.second = static_cast<int>(rest % TICKS_PER_MINUTE / TICKS_PER_SECOND);
  c.subSecondTicks = rest % TICKS_PER_SECOND;
  return c;
}

std::string DateTime::ToIsoString() const {
  Civil c = ToCivil();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                     c.subSecondTicks, kind_ == DateTimeKind::Utc ? "Z" : "");
}

}  // namespace engine
