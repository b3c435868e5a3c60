/*
 * Tells a world's time in one of two modes. With utc_ set, it is that instant plus, when
 * following, the game time passed since it was set; without it, it is the host's clock plus
 * hostShift_. Scene settings are first checked in full and turned into a function, which then
 * changes the clock, so a rejected setting leaves the clock untouched.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Binding.h"
#include "engine/World.h"

namespace engine {

namespace {
constexpr int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;  // 1970-01-01 in ticks
}

DateTime Clock::HostUtcNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A tick is 100 ns, so 1 ms, or 1,000,000 ns, gives 10,000 ticks.
  int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return DateTime(UNIX_EPOCH_TICKS + ticks, DateTimeKind::Utc);
}

// The offset is the one in force at the given instant, so daylight saving follows that date and
// not today's. An offset of 7200 s becomes 72,000,000,000 ticks; a failed conversion counts as
// UTC.
TimeSpan Clock::HostLocalOffset(DateTime utc) {
  std::time_t t = static_cast<std::time_t>((utc.Ticks() - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND);
  std::tm local{};
  if (!localtime_r(&t, &local)) return TimeSpan::Zero();
  return TimeSpan(static_cast<int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND);
}

double Clock::GameTime() const { return world_ ? world_->GetTime().time : 0.0; }

DateTime Clock::UtcNow() const {
  if (!utc_) return HostUtcNow().Add(TimeSpan(hostShift_));
  DateTime t(*utc_, DateTimeKind::Utc);
  // Set at game time 10 and read at 25, the clock stands 15 s past the set instant.
  if (followGameTime_) t = t.Add(TimeSpan::FromSeconds(GameTime() - setAtGameTime_));
  return t;
}

TimeSpan Clock::LocalOffset() const { return localOffset_ ? *localOffset_ : HostLocalOffset(UtcNow()); }

DateTime Clock::Now() const {
  // Read once, so that the offset and the time it is added to belong to the same instant.
  DateTime utc = UtcNow();
  TimeSpan offset = localOffset_ ? *localOffset_ : HostLocalOffset(utc);
  return DateTime(utc.Add(offset).Ticks(), DateTimeKind::Local);
}

void Clock::SetUtc(DateTime utc, bool followGameTime) {
  utc_ = utc.Ticks();
  followGameTime_ = followGameTime;
  setAtGameTime_ = GameTime();
}

// setAtGameTime_ stays as it is, so game time already passed still counts: set to 12:00 and
// following for 30 s, a clock advanced by a minute reads 12:01:30.
void Clock::Advance(TimeSpan span) {
  if (utc_)
    utc_ = DateTime(*utc_).Add(span).Ticks();
  else
    hostShift_ += span.Ticks();
}

void Clock::UseHostTime() {
  utc_.reset();
  hostShift_ = 0;
  localOffset_.reset();
}

const Clock& CurrentClock() {
  static const Clock host;
  if (World* w = World::Current())
    if (const Clock* c = w->Find<Clock>()) return *c;
  return host;
}

namespace {

// Scene settings over the clock as it is: a key not given keeps its setting.
std::function<void(Clock&)> ReadClockSettings(const nlohmann::json& s) {
  if (!s.is_object()) throw SettingError("", "expected an object");
  // Unknown keys are refused, so a misspelt setting is reported rather than ignored.
  for (auto it = s.begin(); it != s.end(); ++it)
    if (it.key() != "utc" && it.key() != "followGameTime" && it.key() != "localOffsetMinutes" && it.key() != "host")
      throw SettingError(it.key(), "unknown setting (utc, followGameTime, localOffsetMinutes, host)");
  bool host = false;
  if (s.contains("host")) {
    if (!s["host"].is_boolean()) throw SettingError("host", "expected true or false");
    host = s["host"].get<bool>();
    if (host && (s.contains("utc") || s.contains("followGameTime")))
      throw SettingError("host", "the host's clock takes neither utc nor followGameTime");
  }
  std::optional<bool> follow;
  if (s.contains("followGameTime")) {
    if (!s["followGameTime"].is_boolean()) throw SettingError("followGameTime", "expected true or false");
    follow = s["followGameTime"].get<bool>();
  }
  std::optional<DateTime> utc;
  if (s.contains("utc")) {
    if (!s["utc"].is_string()) throw SettingError("utc", "expected a text such as \"2024-05-01T12:00:00Z\"");
    try {
      utc = DateTime::ParseIso(s["utc"].get<std::string>());
    } catch (const DateTimeError& err) {
      throw SettingError("utc", err.what());
    }
  }
  std::optional<TimeSpan> offset;
  if (s.contains("localOffsetMinutes")) {
    std::optional<int64_t> minutes = WholeNumber(s["localOffsetMinutes"]);
    if (!minutes || *minutes < -24 * 60 || *minutes > 24 * 60)
      throw SettingError("localOffsetMinutes", "expected whole minutes within a day either way");
    offset = TimeSpan(*minutes * TICKS_PER_MINUTE);
  }
  // Holds copies of the parsed values, so it can run after the JSON is gone. followGameTime alone
  // sets an overridden clock anew at its present reading: one set to 12:00 that has followed for
  // 90 s stops at 12:01:30 rather than falling back to 12:00. On a host clock it changes nothing.
  return [host, utc, follow, offset](Clock& clock) {
    if (host)
      clock.UseHostTime();
    else if (utc)
      clock.SetUtc(*utc, follow.value_or(clock.FollowsGameTime()));
    else if (follow && clock.Overridden())
      clock.SetUtc(clock.UtcNow(), *follow);  // from where it stands now
    // Comes last because UseHostTime clears the local offset, which would lose one given together
    // with "host".
    if (offset) clock.SetLocalOffset(*offset);
  };
}

}  // namespace

ServiceEntry ClockServiceEntry() {
  ServiceEntry e;
  e.key = "clock";
  // A run's clock stands at a fixed instant unless the scene asks for another one or the host's.
  e.install = [](World& world) {
    auto clock = std::make_shared<Clock>(&world);
    clock->SetUtc(DateTime::ParseIso(DEFAULT_CLOCK_START));
    clock->SetLocalOffset(TimeSpan::Zero());
    world.Install<Clock>(std::move(clock));
  };
  e.configure = [](World& world, const nlohmann::json& s) { ReadClockSettings(s)(world.Get<Clock>()); };
  // Settings are read here and applied by the returned function, so a bad entry throws before
  // there is anything to apply.
  e.change = [](World&, const nlohmann::json& s) -> std::function<void(World&)> {
    auto apply = ReadClockSettings(s);
    return [apply](World& world) { apply(world.Get<Clock>()); };
  };
  return e;
}

}  // namespace engine
