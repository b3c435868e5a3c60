/*
 * Plays small JSON scenes through a state machine whose states run the notification init and show
 * actions, then compares the trace, the registered channels and the scheduled notifications with
 * expected values. Action, State, Scene and InitThenShow compose the scene text; Harness::Load
 * builds a world from it and runs the start-up steps, during which the machine already walks
 * through its states, so a test can inspect the outcome as soon as Load returns. The simulated
 * notification service is the shared state: it keeps what it accepted, and the scene's services
 * block can script it to refuse calls. Load must come before any use of the world, because it
 * creates the world.
 */
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../NotifyHarness.h"
#include "Notification/PM_NotificationInit.h"
#include "Notification/PM_NotificationShow.h"
#include "engine/Binding.h"
#include "fsm/FsmBinding.h"
#include "io/Clock.h"
#include "io/DateTime.h"
#include "services/sim/SimNotificationService.h"

namespace services {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of Notification. Fields that the tests expect to be empty are folded into one word: a mismatch
// printed as "other fields set" means that one of them was filled.
void PrintTo(const Notification& n, std::ostream* os) {
  *os << "{title '" << n.title << "', text '" << n.text << "', fire " << n.fireTime.ToIsoString() << ", repeat "
      << (n.repeatInterval ? n.repeatInterval->ToString() : "none") << ", other fields "
      << (n.smallIcon.empty() && n.largeIcon.empty() && n.group.empty() && !n.number && n.intentData.empty() ? "empty"
                                                                                                              : "set")
      << "}";
}
}  // namespace services

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Raises from its entry step: stands for a fault in whatever handles an action's success event.
class ThrowOnEnter : public fsm::Action {
 public:
  void OnEnter() override { throw std::runtime_error("boom"); }
  static void Bind(engine::TypeBuilder<ThrowOnEnter>&) {}
};

// UTC reading of the scene's clock; local time runs two hours ahead of it.
constexpr const char* CLOCK = "2024-05-01T09:30:00";
// 120 minutes on top of 09:30 UTC puts the local start-up time at 11:30.
constexpr int LOCAL_OFFSET_MINUTES = 120;
// These lines have the form Harness::Trace gives a log record: level name, colon, space, text.
constexpr const char* INIT_OK = "normal: [PM_NotificationInit] Android: init OK";
constexpr const char* SCHEDULED = "normal: [PM_NotificationShow] Android: scheduled";
// A prefix only: the exception's message follows it. Join it to a string literal through
// std::string, as two char pointers cannot be added.
constexpr const char* SHOW_FAILED = "error: [PM_NotificationShow] Android schedule failed: ";

// The default is an empty object because a default-constructed json is null, and "fields" would
// then be written as null.
json Action(const std::string& type, json fields = json::object()) { return {{"type", type}, {"fields", fields}}; }

// Transitions map an event name to the name of the next state. A state without actions passes
// json::array(), again to avoid a null.
json State(const std::string& name, json actions, json transitions = json::object()) {
  return {{"name", name}, {"actions", actions}, {"transitions", transitions}};
}

// Wraps the states in one object "Director" with one machine "Flow", the names Harness::Machine
// looks up by default. The state listed first is the one entered at start-up.
std::string Scene(json states, json services = json::object()) {
  // The clock is added to whatever services the caller passes, so a test spells out only its
  // notification settings; a "clock" entry of its own would be replaced. With followGameTime the
  // reading advances as the world runs.
  services["clock"] = {{"utc", std::string(CLOCK) + "Z"}, {"followGameTime", true}, {"localOffsetMinutes", LOCAL_OFFSET_MINUTES}};
  json machine = {{"name", "Flow"}, {"events", {"OK", "FAIL", "GO"}}, {"states", states}};
  return json{{"services", services}, {"objects", {{{"name", "Director"}, {"machines", {machine}}}}}}.dump();
}

// Init, then Show with `showFields`; after a success Show waits in Idle until "GO".
std::string InitThenShow(json showFields, json services = json::object()) {
  // Written over the caller's fields, so the transitions below match whatever a case supplies.
  showFields["successEvent"] = "OK";
  showFields["failureEvent"] = "FAIL";
  // Failed listens for "GO" as Idle does, which lets a test run Show a second time after a
  // refusal.
  return Scene({State("Init", {Action("PM_NotificationInit", {{"successEvent", "OK"}, {"failureEvent", "FAIL"}})},
                      {{"OK", "Show"}, {"FAIL", "Failed"}}),
                State("Show", {Action("PM_NotificationShow", showFields)}, {{"OK", "Idle"}, {"FAIL", "Failed"}}),
                State("Idle", json::array(), {{"GO", "Show"}}), State("Failed", json::array(), {{"GO", "Show"}})},
               services);
}

class NotificationActions : public ::testing::Test {
 protected:
  // Scenes name their actions by type string, so this extra type has to be registered before a
  // test loads its scene.
  NotificationActions() { h.registry.Register<ThrowOnEnter>("ThrowOnEnter"); }
  // Call it after Load, since the world does not exist before. The cast to a reference throws
  // std::bad_cast if another implementation is installed, so a wrong set-up ends the test at once.
  services::SimNotificationService& Service() const {
    return dynamic_cast<services::SimNotificationService&>(h.world->Get<services::INotificationService>());
  }
  // The local clock at start-up: fire times count from local time, not UTC.
  static engine::DateTime Clock() {
    engine::DateTime utc = engine::DateTime::ParseIso(CLOCK);
    // Adds the offset in ticks and marks the result as local: 09:30 UTC plus 120 minutes gives
    // 11:30 of kind Local.
    return engine::DateTime(utc.Ticks() + LOCAL_OFFSET_MINUTES * engine::TICKS_PER_MINUTE, engine::DateTimeKind::Local);
  }
  notify_test::Harness h;
};

// Init's "OK" leads straight into Show within start-up, so both calls have been made when Load
// returns.
TEST_F(NotificationActions, InitRegistersTheDefaultChannelAndShowSchedulesOnIt) {
  h.Load(InitThenShow({{"title", "Daily reward"}, {"text", "Come back"}}));

  services::NotificationChannel expected;
  expected.id = "default_channel";
  expected.name = "Default Channel";
  expected.description = "Standard game notifications";
  expected.importance = services::importance::DEFAULT;
  ASSERT_EQ(Service().Registrations().size(), 1u);
  EXPECT_EQ(Service().Registrations()[0], expected);
  // The channel comparison above uses the default visibility of `expected`; this pins that default
  // down, so a changed default cannot slip through on both sides.
  EXPECT_EQ(expected.lockScreenVisibility, services::lock_screen::PRIVATE);

  ASSERT_EQ(Service().ScheduledNotifications().size(), 1u);
  EXPECT_EQ(Service().ScheduledNotifications()[0].channelId, "default_channel");
  // ElementsAre compares the whole trace, so an extra, missing or reordered line fails the test.
  // FINISHED comes last because Idle has no action to wait for.
  EXPECT_THAT(h.Trace(), ElementsAre("state: Init", "call: notifications.RegisterChannel", INIT_OK, "event: OK",
                                     "state: Show", "call: notifications.SendNotification", SCHEDULED, "event: OK",
                                     "state: Idle", "event: FINISHED"));
  EXPECT_TRUE(h.ActionIn<PM_NotificationInit>("Init").Finished());
  EXPECT_TRUE(h.ActionIn<PM_NotificationShow>("Show").Finished());

  // The transcript shows what was registered and scheduled.
  auto records = h.world->Records();
  // For a call record `text` holds the method name and `name` the service.
  auto call = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.text == "SendNotification"; });
  ASSERT_NE(call, records.end());
  // Recorded values are JSON text, hence the inner quotes around strings and the bare null for a
  // notification that does not repeat. The fire time is 11:30 because the delay is zero and the
  // local clock is used. IsSupersetOf tolerates further recorded values.
  EXPECT_THAT(call->values, ::testing::IsSupersetOf({std::pair<std::string, std::string>{"title", "\"Daily reward\""},
                                                     {"fireTime", "\"2024-05-01T11:30:00.0000000\""},
                                                     {"repeatInterval", "null"}}));
}

// Resets an action built outside any scene, so the values come from Reset alone and not from
// loaded fields.
TEST_F(NotificationActions, ShowResetGivesFixedDefaults) {
  PM_NotificationShow show;
  show.Reset();
  EXPECT_EQ(show.title.Value(), "Title");
  EXPECT_EQ(show.text.Value(), "Text");
  EXPECT_EQ(show.delaySeconds.Value(), 0.0f);
  EXPECT_EQ(show.repeatSeconds.Value(), 0.0f);
  // The texts are plain constants: neither marked as none nor bound to a variable.
  for (const fsm::FsmString* f : {&show.title, &show.text}) EXPECT_TRUE(!f->IsNone() && !f->IsBound());
  EXPECT_TRUE(show.successEvent.IsNone() && show.failureEvent.IsNone());

  const engine::TypeInfo* t = h.registry.FindType("PM_NotificationShow");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->category, "Notifications");
  EXPECT_TRUE(t->FindField("title")->required && t->FindField("text")->required);
  EXPECT_FALSE(t->FindField("delaySeconds")->required);
  EXPECT_EQ(h.registry.FindType("PM_NotificationInit")->category, "Notifications");
}

// One set of Show fields with the record it must produce.
struct RecordCase {
  const char* name;
  json fields;
  // Seconds past the local start-up clock, after a negative delay has been raised to zero.
  double fireOffsetSeconds;
  // Empty means that the notification must carry no repeat interval at all, rather than an
  // interval of zero.
  std::optional<int64_t> repeatTicks;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class NotificationRecord : public NotificationActions, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(NotificationRecord, HoldsTheTextsFireTimeAndRepeatInterval) {
  const RecordCase& c = GetParam();
  h.Load(InitThenShow(c.fields));

  ASSERT_EQ(Service().ScheduledNotifications().size(), 1u);
  const services::Notification& n = Service().ScheduledNotifications()[0].notification;
  services::Notification expected;
  // A case that leaves a text out expects the value set by Reset, which also checks that loading a
  // scene keeps the defaults of absent fields. An empty string that is present stays empty.
  expected.title = c.fields.value("title", "Title");
  expected.text = c.fields.value("text", "Text");
  expected.fireTime = Clock().AddSeconds(c.fireOffsetSeconds);
  if (c.repeatTicks) expected.repeatInterval = engine::TimeSpan(*c.repeatTicks);
  EXPECT_EQ(n, expected);  // every other field stays empty
  EXPECT_EQ(n.fireTime.Kind(), engine::DateTimeKind::Local);
  EXPECT_THAT(h.Trace(), ::testing::Contains(SCHEDULED));
}

// The delays and repeats are exactly representable as float, so storing them in the action's
// fields loses nothing. The longest repeat is 2^39 = 549755813888 seconds; at 10,000,000 ticks a
// second that makes 5,497,558,138,880,000,000 ticks, still below the int64 limit of about 9.22e18.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationRecord,
    ::testing::Values(RecordCase{"NegativeDelayFiresNow", {{"delaySeconds", -5}}, 0.0, std::nullopt},
                      RecordCase{"ZeroDelayFiresNow", {{"delaySeconds", 0}}, 0.0, std::nullopt},
                      RecordCase{"DelayAddsToTheClock", {{"delaySeconds", 90.5}}, 90.5, std::nullopt},
                      RecordCase{"RepeatOf60Seconds", {{"repeatSeconds", 60}}, 0.0, 60 * engine::TICKS_PER_SECOND},
                      RecordCase{"ZeroRepeatDoesNotRepeat", {{"repeatSeconds", 0}}, 0.0, std::nullopt},
                      RecordCase{"NegativeRepeatDoesNotRepeat", {{"repeatSeconds", -1}}, 0.0, std::nullopt},
                      RecordCase{"EmptyTextsSentUnchanged", {{"title", ""}, {"text", ""}}, 0.0, std::nullopt},
                      RecordCase{"RepeatOfMillennia", {{"repeatSeconds", 549755813888.0}}, 0.0, 5'497'558'138'880'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

// Delay and repeat values of which one cannot be turned into a date or a time span.
struct RangeCase {
  const char* name;
  float delaySeconds;
  float repeatSeconds;
  const char* typeText;  // names the type whose range was left
};

class NotificationOutOfRange : public NotificationActions, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(NotificationOutOfRange, LogsTheTypesMessageAndSendsTheFailureEvent) {
  const RangeCase& c = GetParam();
  json fields;
  // nlohmann::json dumps a NaN number as null, so the values go through engine::WriteNumber
  // instead of being assigned directly.
  engine::WriteNumber(c.delaySeconds, fields["delaySeconds"]);
  engine::WriteNumber(c.repeatSeconds, fields["repeatSeconds"]);
  h.Load(InitThenShow(fields));

  // The same arithmetic the action does, for the type's own message.
  std::string message;
  // The delay is converted first, so a bad delay decides the message even if the repeat is bad
  // too. NaN passes the clamp, since NaN < 0 is false, and reaches AddSeconds. If neither
  // conversion throws, the message stays empty and the substring check fails.
  try {
    (void)Clock().AddSeconds(static_cast<double>(c.delaySeconds < 0.0f ? 0.0f : c.delaySeconds));
    if (c.repeatSeconds > 0.0f) (void)engine::TimeSpan::FromSeconds(static_cast<double>(c.repeatSeconds));
  } catch (const engine::DateTimeError& e) {
    message = e.what();
  }
  EXPECT_THAT(message, HasSubstr(c.typeText));
  EXPECT_TRUE(Service().ScheduledNotifications().empty());
  // There is no SendNotification line: the conversion fails before the service is called, and the
  // failure still ends in a log line and the "FAIL" event.
  EXPECT_THAT(h.Trace(), ElementsAre("state: Init", "call: notifications.RegisterChannel", INIT_OK, "event: OK",
                                     "state: Show", SHOW_FAILED + message, "event: FAIL", "state: Failed",
                                     "event: FINISHED"));
  EXPECT_TRUE(h.ActionIn<PM_NotificationShow>("Show").Finished());
}

// 1e12 seconds is roughly 31,700 years, which is past the last date. As a repeat it would need
// 1e19 ticks, more than an int64 can count.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationOutOfRange,
    ::testing::Values(RangeCase{"FireTimeAfterTheLastDate", 1e12f, 0.0f, "range of dates"},
                      RangeCase{"RepeatBeyondTheTimeSpanRange", 0.0f, 1e12f, "range of time spans"},
                      RangeCase{"NaNDelay", std::numeric_limits<float>::quiet_NaN(), 0.0f, "range of dates"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first notification is scheduled during Load, the second when "GO" leads from Idle back into
// Show after some game time has passed.
TEST_F(NotificationActions, EachRunSchedulesOneMoreNotification) {
  h.Load(InitThenShow({{"delaySeconds", 10}}));
  h.world->Run(30);
  h.Machine().SendEvent("GO");

  const auto& scheduled = Service().ScheduledNotifications();
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_NE(scheduled[0].id, scheduled[1].id);
  EXPECT_EQ(scheduled[0].notification.fireTime, Clock().AddSeconds(10.0));
  // The clock reading is taken at each entry.
  EXPECT_EQ(scheduled[1].notification.fireTime, Clock().AddSeconds(10.0 + h.world->GameTime()));
  EXPECT_EQ(h.Machine().ActiveState()->name, "Idle");
}

// A services block, the choice of scene and the complete trace expected from them.
struct ServiceFailureCase {
  const char* name;
  json services;
  bool withInit;
  std::vector<std::string> expected;
};

class NotificationServiceFailure : public NotificationActions,
                                   public ::testing::WithParamInterface<ServiceFailureCase> {};

// The three cases cover a channel that was never registered, a refused registration and a refused
// send. Each must leave nothing scheduled.
TEST_P(NotificationServiceFailure, BecomesTheErrorLineAndTheFailureEvent) {
  const ServiceFailureCase& c = GetParam();
  json show = State("Show", {Action("PM_NotificationShow", {{"successEvent", "OK"}, {"failureEvent", "FAIL"}})},
                    {{"OK", "Idle"}, {"FAIL", "Failed"}});
  // Without Init the machine starts in Show directly, so no channel is registered when it sends.
  h.Load(c.withInit ? InitThenShow(json::object(), c.services)
                    : Scene({show, State("Idle", json::array()), State("Failed", json::array())}, c.services));
  EXPECT_EQ(h.Trace(), c.expected);
  EXPECT_TRUE(Service().ScheduledNotifications().empty());
}

// The call line precedes the error line in each case, since the service records a call even when
// it refuses it. After "InitRefused" the machine goes to Failed, so Show never runs and no send
// appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationServiceFailure,
    ::testing::Values(
        ServiceFailureCase{"ShowBeforeAnyInit",
                           json::object(),
                           false,
                           {"state: Show", "call: notifications.SendNotification",
                            std::string(SHOW_FAILED) + "Notification channel 'default_channel' is not registered",
                            "event: FAIL", "state: Failed", "event: FINISHED"}},
        ServiceFailureCase{"InitRefused",
                           {{"notifications", {{"registerError", "Notification service unavailable"}}}},
                           true,
                           {"state: Init", "call: notifications.RegisterChannel",
                            "error: [PM_NotificationInit] Android init failed: Notification service unavailable",
                            "event: FAIL", "state: Failed", "event: FINISHED"}},
        ServiceFailureCase{"SendRefused",
                           {{"notifications", {{"sendError", "Too many notifications"}}}},
                           true,
                           {"state: Init", "call: notifications.RegisterChannel", INIT_OK, "event: OK", "state: Show",
                            "call: notifications.SendNotification", std::string(SHOW_FAILED) + "Too many notifications",
                            "event: FAIL", "state: Failed", "event: FINISHED"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no registration on record, the channel id in the scheduled entry can only have come from
// Show itself.
TEST_F(NotificationActions, ShowBeforeInitIsSentOnTheDefaultChannelWhenTheServiceAllowsIt) {
  h.Load(Scene({State("Show", {Action("PM_NotificationShow", {{"successEvent", "OK"}})})},
               {{"notifications", {{"requireRegisteredChannel", false}}}}));
  ASSERT_EQ(Service().ScheduledNotifications().size(), 1u);
  EXPECT_EQ(Service().ScheduledNotifications()[0].channelId, "default_channel");
  EXPECT_TRUE(Service().Registrations().empty());
}

TEST_F(NotificationActions, ScriptedRefusalForOneCallOnly) {
  // An object with "times" limits the refusal: the send during Load uses up the single one, and
  // the send after "GO" is accepted.
  h.Load(InitThenShow(json::object(), {{"notifications", {{"sendError", {{"message", "busy"}, {"times", 1}}}}}}));
  EXPECT_EQ(h.Machine().ActiveState()->name, "Failed");
  EXPECT_TRUE(Service().ScheduledNotifications().empty());
  h.Machine().SendEvent("GO");
  EXPECT_EQ(Service().ScheduledNotifications().size(), 1u);
  EXPECT_EQ(h.Machine().ActiveState()->name, "Idle");
}

// Both actions share one state and leave their event fields out. The trace therefore has no "OK"
// between them, and FINISHED appears only after the second action's line.
TEST_F(NotificationActions, UnsetEventsSendNothingAndTheActionsStillFinish) {
  h.Load(Scene({State("Both", {Action("PM_NotificationInit"), Action("PM_NotificationShow")})}));
  EXPECT_THAT(h.Trace(), ElementsAre("state: Both", "call: notifications.RegisterChannel", INIT_OK,
                                     "call: notifications.SendNotification", SCHEDULED, "event: FINISHED"));
  EXPECT_TRUE(h.ActionIn<PM_NotificationInit>("Both", 0).Finished());
  EXPECT_TRUE(h.ActionIn<PM_NotificationShow>("Both", 1).Finished());
}

// An action type, the line it logs on success and the prefix of its error line.
struct HandlerFaultCase {
  const char* type;
  const char* successLine;
  const char* errorPrefix;
};

class NotificationHandlerFault : public NotificationActions, public ::testing::WithParamInterface<HandlerFaultCase> {};

// The success event is handled inside the action's own call: it enters Boom, whose action throws,
// and the exception travels back into the notification action. That action logs it as its own
// failure and sends "FAIL".
TEST_P(NotificationHandlerFault, FailureEventFollowsTheSuccessEvent) {
  const HandlerFaultCase& c = GetParam();
  // By then the machine is in Boom, so the "FAIL" transition has to be declared there; Work
  // handles only "OK".
  h.Load(Scene({State("Work", {Action(c.type, {{"successEvent", "OK"}, {"failureEvent", "FAIL"}})}, {{"OK", "Boom"}}),
                State("Boom", {Action("ThrowOnEnter")}, {{"FAIL", "Failed"}}), State("Failed", json::array())},
               {{"notifications", {{"requireRegisteredChannel", false}}}}));
  std::vector<std::string> trace = h.Trace();
  // Guards the iterator arithmetic below, which would be undefined on a shorter trace.
  ASSERT_GE(trace.size(), 2u);
  // Skips "state: Work" and the service call line, the latter being different for the two action
  // types.
  EXPECT_THAT(std::vector<std::string>(trace.begin() + 2, trace.end()),
              ElementsAre(c.successLine, "event: OK", "state: Boom", std::string(c.errorPrefix) + "boom", "event: FAIL",
                          "state: Failed", "event: FINISHED"));
  // The action must count as finished even though its state was left, and an exception passed
  // through, while it was still running.
  EXPECT_TRUE(dynamic_cast<fsm::Action&>(*h.Machine().FindState("Work")->actions[0]).Finished());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, NotificationHandlerFault,
    ::testing::Values(HandlerFaultCase{"PM_NotificationInit", INIT_OK, "error: [PM_NotificationInit] Android init failed: "},
                      HandlerFaultCase{"PM_NotificationShow", SCHEDULED, SHOW_FAILED}),
    [](const auto& info) { return std::string(info.param.type); });

}  // namespace
