/*
 * Runs the simulated analytics service inside a captured world and checks both the futures it
 * hands back and the call records it leaves there. A typical test sets remote values, an outcome
 * or a latency, makes requests, steps the world until they complete, then reads values or records.
 * Remote values pass through three stages: set on the remote side, copied by a fetch, and made
 * readable by an activation. Most tests share the fixture's world, service and settable clock,
 * while those needing clean state build their own service or clear the records.
 */
#include "services/sim/SimAnalyticsService.h"

#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Registry.h"
#include "engine/World.h"
#include "fsm/Task.h"
#include "io/Clock.h"
#include "platform/RecordText.h"
#include "support/CapturingWorld.h"

namespace {

using services::DependencyStatus;
using services::Latency;
using services::SimAnalyticsService;
using Mode = SimAnalyticsService::InstanceMode;
using Op = SimAnalyticsService::Operation;

class Analytics : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the clock joins the world after the
  // service was constructed on it. A fixed start time makes the expiration tests count from a
  // known moment.
  Analytics() {
    clock = &world.Install(std::make_shared<engine::Clock>(&world));
    clock->SetUtc(engine::DateTime::FromCivil(2024, 5, 1, 12, 0, 0));
  }
  // Takes the last value of each record of the call, in call order, or an empty string when the
  // record has no values. This works because the service's result, such as "remote" or "created",
  // is recorded last.
  std::vector<std::string> Results(const char* call) const {
    std::vector<std::string> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Call && r.text == call) out.push_back(r.values.empty() ? "" : testing_support::ArgText(r.values.back().second));
    return out;
  }
  // Fetches with `expiration`, activates, and reads `key` once everything completed.
  std::string FetchAndRead(engine::TimeSpan expiration, const std::string& key = "k") {
    // Both requests are made before the world moves, so the activation has to pick up the values
    // of a fetch still under way. Two frames must be enough for both to complete at the default
    // latency.
    auto fetch = service.Fetch(expiration);
    auto activate = service.Activate();
    world.Run(2);
    EXPECT_TRUE(fetch.Done());
    EXPECT_TRUE(activate.Done());
    return service.GetValue(key).AsString();
  }

  // Declared before the service, which is built on it, and therefore destroyed after it.
  testing_support::CapturingWorld world;
  engine::Clock* clock = nullptr;
  SimAnalyticsService service{world};
};

TEST(DependencyStatus, EachValueHasItsName) {
  // The values 8 and -1 lie outside the enumeration: their name is the plain number, and that text
  // does not convert back to a status.
  const std::pair<int32_t, const char*> names[] = {{0, "Available"},      {1, "Disabled"}, {2, "Invalid"},
                                                   {3, "Missing"},        {4, "Permission"}, {5, "UpdateRequired"},
                                                   {6, "Updating"},       {7, "Other"},      {8, "8"},
                                                   {-1, "-1"}};
  for (const auto& [value, name] : names) {
    EXPECT_EQ(services::DependencyStatusName(static_cast<DependencyStatus>(value)), name);
    auto back = services::DependencyStatusFromName(name);
    EXPECT_EQ(back.has_value(), value >= 0 && value <= 7) << name;
  }
}

TEST_F(Analytics, DefaultInstanceModes) {
  struct Row {
    Mode mode;
    // One entry for each of the three instance requests; the check falls between the second and
    // the third.
    std::vector<std::string> results;  // of two requests, a passed check, one more request
  };
  const Row rows[] = {
      {Mode::Present, {"present", "present", "present"}},
      {Mode::OnFirstRequest, {"created", "present", "present"}},
      {Mode::Absent, {"none", "none", "created"}},
  };
  for (const Row& row : rows) {
    // The world is shared by the rows, so records of the previous row would otherwise be counted
    // in this one.
    world.ClearRecords();
    SimAnalyticsService s(world);
    s.SetInstanceMode(row.mode);
    s.SetLatency(Latency::Now());
    s.DefaultInstance();
    s.DefaultInstance();
    auto check = s.CheckAndFixDependencies();
    EXPECT_TRUE(check.Done());
    s.DefaultInstance();
    EXPECT_EQ(Results("DefaultInstance"), row.results);
  }
}

TEST_F(Analytics, FailedCheckLeavesTheInstanceAbsent) {
  service.SetInstanceMode(Mode::Absent);
  // Unlike the passed check in the modes above, a completed check with another status must not
  // bring the instance into being.
  service.SetOutcome(Op::Check, {.latency = Latency::Now(), .status = DependencyStatus::UpdateRequired});
  auto check = service.CheckAndFixDependencies();
  ASSERT_TRUE(check.Done());
  EXPECT_FALSE(service.DefaultInstance());
}

TEST_F(Analytics, FetchWithinTheExpirationOfTheLastSuccessfulOneStaysWithItsValues) {
  const engine::TimeSpan twelveHours = engine::TimeSpan::FromHours(12);
  // Changes the remote side alone; readers see it after a fetch that goes remote and an
  // activation.
  service.SetRemoteValue("k", "first");
  EXPECT_EQ(FetchAndRead(twelveHours), "first");
  service.SetRemoteValue("k", "second");
  clock->Advance(engine::TimeSpan::FromHours(11));
  EXPECT_EQ(FetchAndRead(twelveHours), "first");            // served from the fetched copy
  EXPECT_EQ(FetchAndRead(engine::TimeSpan::Zero()), "second");  // zero always goes remote
  service.SetRemoteValue("k", "third");
  // It is now 23 hours since the first fetch and 12 since the one with zero expiration, so the
  // copy is too old by either count.
  clock->Advance(engine::TimeSpan::FromHours(12));
  EXPECT_EQ(FetchAndRead(twelveHours), "third");            // expired: remote
  EXPECT_EQ(FetchAndRead(engine::TimeSpan::FromHours(-1)), "third");
  EXPECT_EQ(Results("Fetch"), (std::vector<std::string>{"remote", "cache", "remote", "remote", "remote"}));
  // Five fetches less the one answered from the cache.
  EXPECT_EQ(service.RemoteFetches(), 4);
}

TEST_F(Analytics, FailedFetchDoesNotCountAsTheLastFetch) {
  service.SetRemoteValue("k", "v");
  // A queued outcome is used up by one call, so the next fetch succeeds again.
  service.QueueOutcome(Op::Fetch, {.failure = "timeout"});
  auto failed = service.Fetch(engine::TimeSpan::FromHours(1));
  world.Run(1);
  ASSERT_TRUE(failed.Done());
  // No hour has passed, so had the failure counted as a fetch, this one would be answered from the
  // cache and "v" would not arrive.
  EXPECT_EQ(FetchAndRead(engine::TimeSpan::FromHours(1)), "v");
  EXPECT_EQ(Results("Fetch"), (std::vector<std::string>{"remote", "remote"}));
}

// The future is taken by value so that it lives in the coroutine's own frame. The pointer must
// outlive the wait, and its target stays empty until the future completes.
fsm::Task AwaitInto(engine::Future<bool> future, std::optional<bool>* out) {
  bool value = co_await future;
  *out = value;
}

TEST_F(Analytics, ActivateMakesFetchedValuesActiveAndSaysWhetherTheyWereNew) {
  service.SetLatency(Latency::Now());
  service.SetRemoteValue("k", "v");
  service.Fetch(engine::TimeSpan::Zero());
  EXPECT_FALSE(service.GetValue("k").HasRemoteValue());  // fetched, not yet active
  std::optional<bool> first, second;
  // The returned task is dropped and no frame is run, so the result must be there when the call
  // returns; immediate latency makes that possible.
  AwaitInto(service.Activate(), &first);
  AwaitInto(service.Activate(), &second);
  EXPECT_EQ(first, true);
  // Nothing was fetched between the two activations, so the second has nothing new to report.
  EXPECT_EQ(second, false);
  EXPECT_EQ(service.GetValue("k").AsString(), "v");
}

struct ReadCase {
  std::optional<std::string> remote;  // none: no remote value for the key
  std::optional<bool> asBool;         // none: the read fails
  std::optional<int64_t> asInt;
};

TEST_F(Analytics, ValuesReadAsTrueFalseIntegerOrText) {
  // The two readings are independent: "1" is both true and 1, while "2" is a number but not a
  // truth value. Surrounding spaces are accepted for integers (" 7 ") but not for truth values ("
  // true"). 9223372036854775808 is one more than a signed 64-bit integer can hold, so it fails
  // instead of wrapping.
  const ReadCase cases[] = {
      {"true", true, {}},     {"TRUE", true, {}},  {"1", true, 1},    {"yes", true, {}},    {"on", true, {}},
      {"false", false, {}},   {"0", false, 0},     {"No", false, {}}, {"off", false, {}},   {"2", {}, 2},
      {"maybe", {}, {}},      {"", {}, {}},        {" true", {}, {}}, {"-42", {}, -42},     {" 7 ", {}, 7},
      {"1.5", {}, {}},        {"9223372036854775808", {}, {}},        {std::nullopt, {}, {}},
  };
  service.SetLatency(Latency::Now());
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.remote.value_or("(none)"));
    // The service is shared by the rows, so a row without a value has to remove the one left by
    // the row before.
    if (c.remote)
      service.SetRemoteValue("k", *c.remote);
    else
      service.RemoveRemoteValue("k");
    service.Fetch(engine::TimeSpan::Zero());
    service.Activate();
    services::RemoteValue v = service.GetValue("k");
    // Reading as text does not fail for a missing key; it gives the same empty string as an empty
    // value.
    EXPECT_EQ(v.AsString(), c.remote.value_or(""));
    if (c.asBool)
      EXPECT_EQ(v.AsBool(), *c.asBool);
    else
      EXPECT_THROW(v.AsBool(), services::RemoteValueError);
    if (c.asInt)
      EXPECT_EQ(v.AsInt64(), *c.asInt);
    else
      EXPECT_THROW(v.AsInt64(), services::RemoteValueError);
  }
}

struct LatencyCase {
  const char* name;
  Latency latency;
  float timeScale;
  int doneAtFrame;  // -1: never
};

TEST_F(Analytics, LatenciesInFramesGameSecondsOrNever) {
  // At 60 frames a second, half a second takes 30 frames; at double speed each frame counts twice,
  // giving 15.
  const LatencyCase cases[] = {
      {"now", Latency::Now(), 1.0f, 0},
      {"three frames", Latency::Frames(3), 1.0f, 3},
      {"half a second", Latency::Seconds(0.5), 1.0f, 30},
      {"half a second, double speed", Latency::Seconds(0.5), 2.0f, 15},
      {"never", Latency::Never(), 1.0f, -1},
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each row keeps the time scale and elapsed frames of one from affecting the
    // next.
    testing_support::CapturingWorld w;
    w.GetTime().timeScale = c.timeScale;
    SimAnalyticsService s(w);
    s.SetLatency(c.latency);
    auto check = s.CheckAndFixDependencies();
    // Frame 0 stands for completion within the call itself, before any step.
    int doneAt = check.Done() ? 0 : -1;
    // The limit of 120 frames ends the row that never completes and is four times the longest
    // finite wait.
    for (int frame = 1; frame <= 120 && doneAt < 0; ++frame) {
      w.Step();
      if (check.Done()) doneAt = frame;
    }
    EXPECT_EQ(doneAt, c.doneAtFrame);
  }
}

TEST_F(Analytics, EventsAreRecordedWithTheirParametersInOrder) {
  service.LogEvent("start");
  // The same parameter name is given twice on purpose: both entries must be kept, in order, not
  // merged as in a map.
  service.LogEvent("buy", {{"item", "sword"}, {"item", "shield"}});
  ASSERT_EQ(service.Events().size(), 2u);
  EXPECT_FALSE(service.Events()[0].withParameters);
  EXPECT_EQ(service.Events()[1].parameters, (std::vector<services::AnalyticsParameter>{{"item", "sword"}, {"item", "shield"}}));
  // An event without parameters has its name as the last recorded value; otherwise the last value
  // is the list of name and value pairs.
  EXPECT_EQ(Results("LogEvent"), (std::vector<std::string>{"start", R"([["item","sword"],["item","shield"]])"}));
}

TEST_F(Analytics, SceneDataScriptsTheService) {
  // The entries under "check" are used one per call. The first gives no "after" and so takes the
  // general latency of two frames; the second completes at once and overtakes it. A status may be
  // given by name or by number.
  service.Configure(nlohmann::json::parse(R"({
    "defaultInstance": "absent",
    "remoteValues": {"music": true, "level": 12, "motd": "Hi"},
    "latency": {"frames": 2},
    "check": [{"status": "Missing"}, {"after": "now", "status": 0}],
    "fetch": {"after": {"seconds": 1.0}, "fail": "offline"}
  })"));
  EXPECT_FALSE(service.DefaultInstance());
  auto c1 = service.CheckAndFixDependencies();
  auto c2 = service.CheckAndFixDependencies();
  EXPECT_FALSE(c1.Done());
  EXPECT_TRUE(c2.Done());
  world.Run(2);
  EXPECT_TRUE(c1.Done());
  auto fetch = service.Fetch(engine::TimeSpan::Zero());
  // One second is 60 frames, so the fetch is still pending after 59.
  world.Run(59);
  EXPECT_FALSE(fetch.Done());
  world.Run(1);
  EXPECT_TRUE(fetch.Done());

  // Each text breaks one rule: a negative count, an unknown word, a status on a fetch, a remote
  // value that is an array, or an unknown setting.
  const char* bad[] = {
      R"({"latency": {"frames": -1}})", R"({"latency": "soon"})", R"({"check": {"status": "Gone"}})",
      R"({"fetch": {"status": 1}})",    R"({"defaultInstance": "maybe"})", R"({"remoteValues": {"k": [1]}})",
      R"({"colour": "red"})",
  };
  for (const char* text : bad) EXPECT_THROW(service.Configure(nlohmann::json::parse(text)), engine::FieldError) << text;
}

}  // namespace
