/*
 * Builds one analytics event from the text fields and sends it on entry. OnEnter checks the event
 * name first, then gathers the named parameters, sends, logs and finishes within the same call.
 * Without an event name it only warns and finishes, so the state machine can go on.
 */
#include "PM_NimboLogSimpleEvent.h"

#include <vector>

#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "fsm/FsmBinding.h"
#include "services/AnalyticsService.h"

namespace {
// A field counts as empty when it is set to none or holds no text; none is tested first, before
// the value is read.
bool Empty(const fsm::FsmString& field) { return field.IsNone() || field.Value().empty(); }
}  // namespace

// Every field starts as empty text, so an action left as it is sends nothing.
void PM_NimboLogSimpleEvent::Reset() {
  eventName = fsm::FsmString(std::string());
  paramName1 = fsm::FsmString(std::string());
  paramValue1 = fsm::FsmString(std::string());
  paramName2 = fsm::FsmString(std::string());
  paramValue2 = fsm::FsmString(std::string());
}

void PM_NimboLogSimpleEvent::OnEnter() {
  if (Empty(eventName)) {
    engine::Debug::LogWarning("[Nimbo] Event name is empty \u2014 skipping log.");
    Finish();
    return;
  }
  const std::string name = eventName.Value();
  // Each pair on its own: an empty name drops its pair; equal names are both sent, in order.
  std::vector<services::AnalyticsParameter> parameters;
  // Only the name decides: a named parameter with an empty value is still sent.
  if (!Empty(paramName1)) parameters.push_back({paramName1.Value(), paramValue1.Value()});
  if (!Empty(paramName2)) parameters.push_back({paramName2.Value(), paramValue2.Value()});

  services::IAnalyticsService& service = GetWorld().Get<services::IAnalyticsService>();
  // An event without parameters uses the call that takes the name alone.
  if (parameters.empty())
    service.LogEvent(name);
  else
    service.LogEvent(name, parameters);
  engine::Debug::Log("[Nimbo] Sent event: " + name + " " +
                     (parameters.empty() ? std::string("(no parameters)")
                                         : "with " + engine::FormatInt(static_cast<int64_t>(parameters.size())) +
                                               " parameter(s)"));
  Finish();
}

void PM_NimboLogSimpleEvent::Bind(engine::TypeBuilder<PM_NimboLogSimpleEvent>& b) {
  b.Category("Nimbo")
      .Summary("Sends an analytics event with up to two text parameters.")
      .Field("eventName", &PM_NimboLogSimpleEvent::eventName, {.required = true})
      .Field("paramName1", &PM_NimboLogSimpleEvent::paramName1)
      .Field("paramValue1", &PM_NimboLogSimpleEvent::paramValue1)
      .Field("paramName2", &PM_NimboLogSimpleEvent::paramName2)
      .Field("paramValue2", &PM_NimboLogSimpleEvent::paramValue2);
}
