/*
 * Checks dates and spans as counts of ticks, and the clock that supplies the current time. Civil
 * fields become ticks, ticks plus kind bits become one packed 64-bit integer, and the tests follow
 * that path in both directions. The static Now and UtcNow take no world argument: they answer from
 * a clock installed in the current world, or from the host when there is none. The current world
 * is therefore shared state that a test has to set up or clear before asking for the time.
 */
#include "io/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <array>
#include <optional>

#include "engine/Format.h"
#include "engine/World.h"
#include "io/Clock.h"

namespace {

using engine::DateTime;
using engine::DateTimeError;
using engine::DateTimeKind;
using engine::TimeSpan;

struct Instant {
  int y, mo, d, h, mi, s;
  // Counted from the start of year 1, with 10,000,000 ticks to the second.
  int64_t ticks;
  const char* packed;  // the 19-digit text of its UTC form
};

// The packed value is ticks + 2^62. Year 1 gives 2^62 itself, 4611686018427387904, and the last
// row stays below 2^63, so the text has 19 digits across the whole range and no sign.
TEST(DateTime, PacksUtcTimesAsTicksPlusTheKindBit) {
  const Instant cases[] = {
      {1, 1, 1, 0, 0, 0, 0, "4611686018427387904"},
      {1970, 1, 1, 0, 0, 0, 621'355'968'000'000'000, "5233041986427387904"},
      {2000, 2, 29, 12, 30, 15, 630'874'242'150'000'000, "5242560260577387904"},
      {2024, 1, 1, 0, 0, 0, 638'396'640'000'000'000, "5250082658427387904"},
      {9999, 12, 31, 23, 59, 59, engine::MAX_TICKS - 9'999'999, "7767064994417387904"},
  };
  for (const Instant& c : cases) {
    SCOPED_TRACE(c.packed);
    DateTime t = DateTime::FromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.Ticks(), c.ticks);
    std::string text = engine::FormatInt(t.ToBinary());
    EXPECT_EQ(text, c.packed);
    EXPECT_EQ(text.size(), 19u);
    DateTime back = DateTime::FromBinary(engine::ParseInt64(text));
    EXPECT_EQ(back.Ticks(), c.ticks);
    EXPECT_EQ(back.Kind(), DateTimeKind::Utc);
    DateTime::Civil civil = back.ToCivil();
    EXPECT_EQ((std::array<int, 6>{civil.year, civil.month, civil.day, civil.hour, civil.minute, civil.second}),
              (std::array<int, 6>{c.y, c.mo, c.d, c.h, c.mi, c.s}));
  }
}

struct Decode {
  int64_t data;
  std::optional<int64_t> ticks;  // none: a failure
  // Not compared when ticks is empty, since decoding throws before there is a kind to read.
  DateTimeKind kind;
};

// The low 62 bits can hold more than MAX_TICKS, so a value can fit the field and still lie past
// year 9999. Such values must throw, not be clamped or wrapped, whether or not the UTC bit is set.
TEST(DateTime, DecodesThePackedFormStrictly) {
  const int64_t BIT62 = int64_t{1} << 62;
  const Decode cases[] = {
      {5, 5, DateTimeKind::Unspecified},
      {BIT62 + 5, 5, DateTimeKind::Utc},                              // bit 62: UTC
      {engine::MAX_TICKS, engine::MAX_TICKS, DateTimeKind::Unspecified},
      {engine::MAX_TICKS + 1, {}, DateTimeKind::Unspecified},         // beyond the last tick of 9999
      {BIT62 + engine::MAX_TICKS + 1, {}, DateTimeKind::Utc},
      {BIT62 - 1, {}, DateTimeKind::Unspecified},                     // all 62 bits set
  };
  for (const Decode& c : cases) {
    SCOPED_TRACE(c.data);
    if (!c.ticks) {
      EXPECT_THROW(DateTime::FromBinary(c.data), DateTimeError);
      continue;
    }
    DateTime t = DateTime::FromBinary(c.data);
    EXPECT_EQ(t.Ticks(), *c.ticks);
    EXPECT_EQ(t.Kind(), c.kind);
  }
}

// A local time is packed as its UTC ticks, here 10:00 and not 12:00, and decoding adds the clock's
// offset again. The round trip therefore holds while the same two-hour offset is in force.
TEST(DateTime, LocalFormRoundTripsThroughUtcTicksWithBit63) {
  engine::World world;
  auto& clock = world.Install(std::make_shared<engine::Clock>(&world));
  clock.SetUtc(DateTime::FromCivil(2024, 6, 1, 10, 0, 0));
  clock.SetLocalOffset(TimeSpan(2 * engine::TICKS_PER_HOUR));
  DateTime local = DateTime::Now();
  EXPECT_EQ(local.Kind(), DateTimeKind::Local);
  EXPECT_EQ(local.Ticks(), DateTime::FromCivil(2024, 6, 1, 12, 0, 0).Ticks());
  int64_t packed = local.ToBinary();
  EXPECT_LT(packed, 0);  // bit 63 set
  // The mask clears bits 62 and 63 and leaves the bare tick count.
  EXPECT_EQ(packed & ((int64_t{1} << 62) - 1), DateTime::UtcNow().Ticks());
  EXPECT_EQ(DateTime::FromBinary(packed).Ticks(), local.Ticks());
}

struct SpanCase {
  double value;
  bool hours;  // else seconds
  std::optional<int64_t> ticks;  // none: a range error
};

// A signed 64-bit tick count ends near 256,204,778.8 hours, so 256,204,778 fits and 256,204,779
// must throw. NaN has rows of its own because it compares false with both limits. Rounding works
// on milliseconds: 1.2345678 s is 1234.5678 ms and becomes 1235.
TEST(TimeSpan, RoundsToTheMillisecondAndRefusesWhatItCannotHold) {
  const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
  const SpanCase cases[] = {
      {12.0, true, 12 * engine::TICKS_PER_HOUR},
      {-1.5, true, -90 * engine::TICKS_PER_MINUTE},
      {0.1, true, 360'000 * engine::TICKS_PER_MILLISECOND},
      {static_cast<double>(0.1f), true, 360'000 * engine::TICKS_PER_MILLISECOND},  // 360000.0054 ms
      {0.0004, false, 0},
      {0.0005, false, engine::TICKS_PER_MILLISECOND},   // halves away from zero
      {-0.0005, false, -engine::TICKS_PER_MILLISECOND},
      {1.2345678, false, 1'235 * engine::TICKS_PER_MILLISECOND},
      {256'204'778.0, true, 256'204'778 * engine::TICKS_PER_HOUR},  // just inside the range
      {256'204'779.0, true, {}},
      {-256'204'779.0, true, {}},
      {std::numeric_limits<double>::infinity(), false, {}},
      {NAN_VALUE, true, {}},
      {NAN_VALUE, false, {}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.hours ? " h" : " s"));
    // Deferred in a lambda so that the conversion runs inside the assertion that expects it to
    // throw.
    auto make = [&] { return c.hours ? TimeSpan::FromHours(c.value) : TimeSpan::FromSeconds(c.value); };
    if (c.ticks)
      EXPECT_EQ(make().Ticks(), *c.ticks);
    else
      EXPECT_THROW(make(), DateTimeError);
  }
}

// The day part appears once a full day is reached: 49 hours is 2 days and 1 hour, "2.01:00:00". A
// fraction is written with seven digits, one tick being the last place.
TEST(TimeSpan, TextShowsDaysAndFractions) {
  EXPECT_EQ(TimeSpan::Zero().ToString(), "00:00:00");
  EXPECT_EQ(TimeSpan::FromHours(12).ToString(), "12:00:00");
  EXPECT_EQ(TimeSpan::FromHours(-1.5).ToString(), "-01:30:00");
  EXPECT_EQ(TimeSpan::FromHours(49).ToString(), "2.01:00:00");
  EXPECT_EQ(TimeSpan::FromSeconds(1.25).ToString(), "00:00:01.2500000");
}

TEST(DateTime, IsoTextAndCalendarChecks) {
  DateTime t = DateTime::ParseIso("2024-02-29T23:59:58.5Z");
  EXPECT_EQ(t.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(t.ToIsoString(), "2024-02-29T23:59:58.5000000Z");
  EXPECT_EQ(DateTime::ParseIso("2024-02-29T23:59:58").Kind(), DateTimeKind::Unspecified);
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01", "2024-01-01T00:00:00+01:00",
                          "2024-01-01T24:00:00Z"})
    EXPECT_THROW(DateTime::ParseIso(bad), DateTimeError) << bad;
  // The sum still fits in 64 bits but passes the last tick of 9999, so it is the calendar range
  // that refuses it, not integer overflow.
  EXPECT_THROW(DateTime::FromCivil(2024, 5, 1).Add(TimeSpan(engine::MAX_TICKS)), DateTimeError);
  EXPECT_THROW(DateTime(-1), DateTimeError);
}

TEST(Clock, OverriddenClockFollowsGameTimeWhenAsked) {
  engine::World world;
  engine::Clock clock(&world);
  DateTime start = DateTime::FromCivil(2024, 5, 1, 12, 0, 0);
  clock.SetUtc(start, true);
  world.GetTime().timeScale = 2.0f;
  // At scale 2 these 60 steps make 2 seconds, so an unscaled step is 1/60 s.
  world.Run(60);  // 2 seconds of game time
  EXPECT_EQ((clock.UtcNow() - start).Ticks(), 2 * engine::TICKS_PER_SECOND);
  // Setting the time again also drops the two seconds gathered so far; with false, steps no longer
  // move the clock, though Advance still does.
  clock.SetUtc(start, false);
  world.Run(60);
  EXPECT_EQ(clock.UtcNow(), start);
  clock.Advance(TimeSpan::FromHours(-3));
  EXPECT_EQ((start - clock.UtcNow()).TotalHours(), 3.0);
}

TEST(Clock, HostClockIsUtcAndWithoutAWorldTheHostAnswers) {
  engine::World::SetCurrent(nullptr);
  DateTime before = engine::Clock::HostUtcNow();
  DateTime now = DateTime::UtcNow();
  EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
  // Two readings may fall on the same tick, so equality is accepted.
  EXPECT_GE(now, before);
  EXPECT_GT(now, DateTime::FromCivil(2020, 1, 1));
}

}  // namespace
