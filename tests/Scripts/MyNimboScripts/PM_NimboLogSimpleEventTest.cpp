/*
 * Checks that the action turns an event name and two name/value pairs into one service call and
 * one log line. An empty or unset event name stops it before the service. Otherwise the pairs with
 * a non-empty name are sent in field order, and if none is left the name-only form is used. The
 * action has nothing to wait for, so Go() runs it to its end and the recorded events can be read
 * straight afterwards.
 */
#include "MyNimboScripts/PM_NimboLogSimpleEvent.h"

#include <optional>

#include "Scripts/MyNimboScripts/NimboFixture.h"

namespace {

using L = engine::LogLevel;
using services::AnalyticsParameter;

// When sent is false, withParameters and parameters are not compared; the log line and the absence
// of service calls are what the case checks.
struct EventCase {
  const char* name;
  std::optional<std::string> eventName;  // none: the field unset
  const char* p1;
  const char* v1;
  const char* p2;
  const char* v2;
  bool sent;
  bool withParameters;
  std::vector<AnalyticsParameter> parameters;
  L level;
  std::string line;
  friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

class LogSimpleEvent : public NimboFixture, public ::testing::WithParamInterface<EventCase> {};

TEST_P(LogSimpleEvent, GathersParameters) {
  const EventCase& c = GetParam();
  auto& a = Add<PM_NimboLogSimpleEvent>("PM_NimboLogSimpleEvent");
  // Clear() makes the field unset, which differs from a fixed empty text; both must lead to the
  // same skip.
  if (c.eventName)
    a.eventName.SetFixed(*c.eventName);
  else
    a.eventName.Clear();
  a.paramName1.SetFixed(c.p1);
  a.paramValue1.SetFixed(c.v1);
  a.paramName2.SetFixed(c.p2);
  a.paramValue2.SetFixed(c.v2);
  Go();
  const auto& events = analytics->Events();
  // Must end the test on a mismatch, because events[0] is read next.
  ASSERT_EQ(events.size(), c.sent ? 1u : 0u);
  if (c.sent) {
    EXPECT_EQ(events[0].name, *c.eventName);
    // Tells the name-only form apart from a call that passes an empty parameter list.
    EXPECT_EQ(events[0].withParameters, c.withParameters);
    EXPECT_EQ(events[0].parameters, c.parameters);
  }
  EXPECT_EQ(LevelledLines(), (std::vector<std::pair<L, std::string>>{{c.level, c.line}}));
  EXPECT_TRUE(a.Finished());
  // The action was given no outcome events, so FINISHED moves the machine on, for a skipped event
  // as well.
  EXPECT_EQ(StateName(), "Done");
  EXPECT_EQ(Calls(), c.sent ? std::vector<std::string>{"LogEvent"} : std::vector<std::string>{});
}

const char* SKIPPED = "[Nimbo] Event name is empty \u2014 skipping log.";

// A pair counts by its name alone: an empty name with value "x" is dropped, while "level" with an
// empty value is sent. An event name of three blanks is not empty, so its log line has five blanks
// in a row, three from the name and one on each side.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSimpleEvent,
    ::testing::Values(
        EventCase{"EmptyNameSendsNothing", "", "level", "3", "", "", false, false, {}, L::Warning, SKIPPED},
        EventCase{"UnsetNameSendsNothing", {}, "level", "3", "", "", false, false, {}, L::Warning, SKIPPED},
        EventCase{"NoParameterNamesUseTheNameOnlyForm", "game_start", "", "x", "", "y", true, false, {}, L::Normal,
                  "[Nimbo] Sent event: game_start (no parameters)"},
        EventCase{"OnlyTheSecondPair", "level_up", "", "lost", "level", "4", true, true, {{"level", "4"}}, L::Normal,
                  "[Nimbo] Sent event: level_up with 1 parameter(s)"},
        EventCase{"EmptyValueIsSent", "level_up", "level", "", "", "", true, true, {{"level", ""}}, L::Normal,
                  "[Nimbo] Sent event: level_up with 1 parameter(s)"},
        EventCase{"EqualNamesAreBothSentInOrder", "buy", "item", "sword", "item", "shield", true, true,
                  {{"item", "sword"}, {"item", "shield"}}, L::Normal, "[Nimbo] Sent event: buy with 2 parameter(s)"},
        EventCase{"BlankNameIsSentUnchanged", "   ", "a", "1", "b", "2", true, true, {{"a", "1"}, {"b", "2"}},
                  L::Normal, "[Nimbo] Sent event:     with 2 parameter(s)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixed empty text is neither unset nor bound to a variable, so an untouched parameter name
// reads as "" and its pair is left out.
TEST_F(NimboFixture, LogSimpleEventResetGivesFixedEmptyTexts) {
  auto& a = Add<PM_NimboLogSimpleEvent>("PM_NimboLogSimpleEvent");
  for (const fsm::FsmString* f : {&a.eventName, &a.paramName1, &a.paramValue1, &a.paramName2, &a.paramValue2}) {
    EXPECT_FALSE(f->IsNone());
    EXPECT_FALSE(f->IsBound());
    EXPECT_EQ(f->Value(), "");
  }
}

// The parameters are recorded as one JSON text, an array of [name, value] pairs, so the quotes in
// the value appear escaped. The second pair is missing because its name is still empty from the
// reset step.
TEST_F(NimboFixture, LogSimpleEventRecordsParametersForTheTranscript) {
  auto& a = Add<PM_NimboLogSimpleEvent>("PM_NimboLogSimpleEvent");
  a.eventName.SetFixed("buy");
  a.paramName1.SetFixed("item");
  a.paramValue1.SetFixed("sword \"+1\"");
  Go();
  EXPECT_EQ(CallArgs("LogEvent").at(0),
            (std::vector<std::pair<std::string, std::string>>{{"name", "buy"}, {"parameters", R"([["item","sword \"+1\""]])"}}));
}

}  // namespace
