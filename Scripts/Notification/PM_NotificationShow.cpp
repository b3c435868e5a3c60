/*
 * Builds one notification from the action's fields and hands it to the notification service when
 * the state is entered. Times are computed from the world's clock at that moment, so later changes
 * to the fields do not affect what was scheduled. Success and failure each send their own event,
 * and both paths end in the same Finish.
 */
#include "PM_NotificationShow.h"

#include "engine/ErrorText.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "fsm/FsmBinding.h"
#include "io/Clock.h"
#include "services/NotificationService.h"

// A delay of 0 means fire at the current time, and a repeat of 0 means no repetition.
void PM_NotificationShow::Reset() {
  title = fsm::FsmString(std::string("Title"));
  text = fsm::FsmString(std::string("Text"));
  delaySeconds = fsm::FsmFloat(0.0f);
  repeatSeconds = fsm::FsmFloat(0.0f);
  successEvent = fsm::FsmEvent();
  failureEvent = fsm::FsmEvent();
}

void PM_NotificationShow::OnEnter() {
  try {
    services::Notification notification;
    notification.title = title.Value();
    notification.text = text.Value();

    engine::DateTime now = GetWorld().Get<engine::Clock>().Now();
    float delay = delaySeconds.Value();
    // A negative delay counts as none: -3 fires at now, while 90 fires a minute and a half later.
    if (delay < 0.0f) delay = 0.0f;
    notification.fireTime = now.AddSeconds(static_cast<double>(delay));

    // At 0 or below, repeatInterval is left untouched, which is how a one-off notification is
    // expressed.
    if (repeatSeconds.Value() > 0.0f)
      notification.repeatInterval = engine::TimeSpan::FromSeconds(static_cast<double>(repeatSeconds.Value()));

    // The id must match the channel that PM_NotificationInit registers.
    GetWorld().Get<services::INotificationService>().SendNotification(notification, "default_channel");
    engine::Debug::Log("[PM_NotificationShow] Android: scheduled");
    SendEvent(successEvent);
  } catch (...) {
    engine::Debug::LogError("[PM_NotificationShow] Android schedule failed: " +
                            engine::ErrorText(std::current_exception()));
    // An error raised while successEvent is being sent also lands here, so failureEvent can follow
    // it.
    SendEvent(failureEvent);
  }
  Finish();
}

void PM_NotificationShow::Bind(engine::TypeBuilder<PM_NotificationShow>& b) {
  b.Category("Notifications")
      .Summary("Schedules one local notification on \"default_channel\", after a delay, optionally repeating.")
      .Field("title", &PM_NotificationShow::title, {.required = true})
      .Field("text", &PM_NotificationShow::text, {.required = true})
      .Field("delaySeconds", &PM_NotificationShow::delaySeconds)
      .Field("repeatSeconds", &PM_NotificationShow::repeatSeconds)
      .Field("successEvent", &PM_NotificationShow::successEvent)
      .Field("failureEvent", &PM_NotificationShow::failureEvent);
}
