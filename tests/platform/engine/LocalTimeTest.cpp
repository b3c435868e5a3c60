/*
 * Checks dates and time spans counted in 100 ns ticks, and the clock that belongs to a World.
 * Tables of cases drive AddSeconds and FromSeconds: a row with text expects exactly that text, a
 * row without it expects TimeRangeError. Results are compared through ToString, so the printed
 * format is tested along with the arithmetic. The clock test takes one LocalClock from host time
 * to a set time that moves with the frames the World runs, and back to host time; its stages
 * depend on that order.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/LocalTime.h"
#include "engine/World.h"

namespace {

using engine::DateTime;
using engine::TimeRangeError;
using engine::TimeSpan;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(DateTime, KnownInstantsAndTheLastTick) {
  EXPECT_EQ(DateTime::FromParts(1, 1, 1).Ticks(), 0);
  // 719,162 days of 864,000,000,000 ticks each lie between 0001-01-01 and this date.
  EXPECT_EQ(DateTime::FromParts(1970, 1, 1).Ticks(), 621'355'968'000'000'000);
  // The parts given here stop at whole seconds, so the remaining 9,999,999 ticks of the final
  // second are added by hand.
  EXPECT_EQ(DateTime::FromParts(9999, 12, 31, 23, 59, 59).Ticks() + 9'999'999, DateTime::MAX_TICKS);
  EXPECT_EQ(DateTime::FromTicks(DateTime::MAX_TICKS).ToString(), "9999-12-31T23:59:59.9999999");
  EXPECT_THROW(DateTime::FromTicks(DateTime::MAX_TICKS + 1), TimeRangeError);
  EXPECT_THROW(DateTime::FromTicks(-1), TimeRangeError);
}

struct AddCase {
  const char* start;
  double seconds;
  std::optional<const char*> result;  // none: out of range
};

class DateTimeAddSeconds : public ::testing::TestWithParam<AddCase> {};

TEST_P(DateTimeAddSeconds, RoundsToTheTickOrRaisesOutsideTheDateRange) {
  const AddCase& c = GetParam();
  DateTime start = DateTime::Parse(c.start);
  if (c.result) {
    // The text has seven fraction digits, or no fraction at all when the time falls on a whole
    // second.
    EXPECT_EQ(start.AddSeconds(c.seconds).ToString(), *c.result);
  } else {
    try {
      (void)start.AddSeconds(c.seconds);
      ADD_FAILURE() << "no error";
    } catch (const TimeRangeError& e) {
      EXPECT_NE(std::string(e.what()).find("outside the range of dates"), std::string::npos) << e.what();
    }
  }
}

// One second is 10,000,000 ticks, so 90.5 s adds 905,000,000. The rows meet both ends of the range
// exactly: 0.9999999 s after the last whole second lands on the last tick, while 1.0 s goes one
// tick past it, and -1e-7 s is one tick before tick 0. 1e12 s would be 1e19 ticks, more than 64
// bits can hold, so the range has to be checked before a conversion to an integer; infinity and
// NaN must be caught there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeAddSeconds,
    ::testing::Values(AddCase{"2024-05-01T09:30:00", 90.5, "2024-05-01T09:31:30.5000000"},
                      AddCase{"2024-02-28T12:00:00", 86400, "2024-02-29T12:00:00"},
                      AddCase{"2023-02-28T12:00:00", 86400, "2023-03-01T12:00:00"},
                      AddCase{"2024-03-01T00:00:00", -1, "2024-02-29T23:59:59"},
                      AddCase{"2024-05-01T09:30:00", 0.1, "2024-05-01T09:30:00.1000000"},
                      AddCase{"9999-12-31T23:59:59", 0.9999999, "9999-12-31T23:59:59.9999999"},
                      AddCase{"9999-12-31T23:59:59", 1.0, std::nullopt},
                      AddCase{"0001-01-01T00:00:00", 0.0, "0001-01-01T00:00:00"},
                      AddCase{"0001-01-01T00:00:00", -1e-7, std::nullopt},
                      AddCase{"2024-05-01T09:30:00", 1e12, std::nullopt},
                      AddCase{"2024-05-01T09:30:00", -1e300, std::nullopt},
                      AddCase{"2024-05-01T09:30:00", INF, std::nullopt},
                      AddCase{"2024-05-01T09:30:00", NaN, std::nullopt}));

struct SpanCase {
  double seconds;
  std::optional<const char*> text;  // none: out of range
};

class TimeSpanFromSeconds : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TimeSpanFromSeconds, CoversPlusMinusTwoToThe63Ticks) {
  const SpanCase& c = GetParam();
  if (c.text) {
    EXPECT_EQ(TimeSpan::FromSeconds(c.seconds).ToString(), *c.text);
  } else {
    EXPECT_THROW(TimeSpan::FromSeconds(c.seconds), TimeRangeError);
  }
}

// -90061.5 s is one day (86,400 s) plus 01:01:01.5, with a single sign in front for the whole
// span. 2^63 ticks are about 922,337,203,685.48 s, so 922337203685 still fits and the next whole
// second does not, on either side of zero.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSpanFromSeconds,
                         ::testing::Values(SpanCase{60, "00:01:00"}, SpanCase{0, "00:00:00"},
                                           SpanCase{-90061.5, "-1.01:01:01.5000000"},
                                           SpanCase{922337203685.0, "10675199.02:48:05"},
                                           SpanCase{-922337203685.0, "-10675199.02:48:05"},
                                           SpanCase{922337203686.0, std::nullopt},
                                           SpanCase{-922337203686.0, std::nullopt}, SpanCase{INF, std::nullopt},
                                           SpanCase{NaN, std::nullopt}));

TEST(TimeSpan, OutOfRangeMessageNamesTheValueAndTheRange) {
  try {
    (void)TimeSpan::FromSeconds(1e12);
    FAIL() << "no error";
  } catch (const TimeRangeError& e) {
    // The whole message is compared, which also fixes that the value appears in plain digits and
    // not as 1e+12.
    EXPECT_STREQ(e.what(),
                 "A time span of 1000000000000 seconds is outside the range of time spans (-2^63 to 2^63 - 1 ticks "
                 "of 100 ns).");
  }
  // The smallest int64_t has no positive counterpart, so formatting it cannot rely on negating the
  // tick count.
  EXPECT_EQ(TimeSpan::FromTicks(std::numeric_limits<int64_t>::min()).ToString(), "-10675199.02:48:05.4775808");
}

TEST(DateTime, ParseIsStrict) {
  EXPECT_EQ(DateTime::Parse("2024-05-01T09:30:00.25").ToString(), "2024-05-01T09:30:00.2500000");
  EXPECT_EQ(DateTime::Parse("2024-02-29T23:59:59.9999999").ToString(), "2024-02-29T23:59:59.9999999");
  // Each string breaks one rule, among them a one-digit month, a space for the T, 29 February
  // outside a leap year, hour 24, a point without digits, an eighth fraction digit and a zone
  // suffix.
  for (const char* bad : {"2024-5-01T09:30:00", "2024-05-01 09:30:00", "2024-02-30T00:00:00", "2023-02-29T00:00:00",
                          "0000-01-01T00:00:00", "2024-05-01T24:00:00", "2024-05-01T09:60:00", "2024-05-01T09:30:00.",
                          "2024-05-01T09:30:00.12345678", "2024-05-01T09:30:00Z", "", "2024-05-01"})
    EXPECT_ANY_THROW(DateTime::Parse(bad)) << bad;
}

TEST(LocalClock, SetClockAdvancesWithGameTimeAndHostClockFollowsTheHost) {
  engine::World world;
  engine::LocalClock& clock = engine::LocalClock::Of(world);
  EXPECT_EQ(&clock, &engine::LocalClock::Of(world));

  // Host time is read on both sides of the clock's own reading, so the check needs no tolerance.
  DateTime before = DateTime::FromTicks(engine::LocalClock::HostNow().Ticks());
  DateTime now = clock.Now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, engine::LocalClock::HostNow());

  // Frames run before Set must not count towards the set time.
  world.Run(10);
  const DateTime set = DateTime::Parse("2024-05-01T09:30:00");
  clock.Set(set);
  EXPECT_EQ(clock.Now(), set);
  world.Run(60);  // one second of game time
  DateTime later = clock.Now();
  // The tolerance of 10,000 ticks is 1 ms, room for rounding in the summed frame times.
  EXPECT_NEAR(static_cast<double>((later - set).Ticks()), 1e7, 1e4);
  world.GetTime().timeScale = 0.0f;
  world.Run(60);  // game time stands still, and so does the set clock
  EXPECT_EQ(clock.Now(), later);
  clock.UseHostClock();
  // The set date is in the past, so a clock still holding it would fall short of the host time
  // read at the start.
  EXPECT_GE(clock.Now(), before);
}

}  // namespace
