#include "PM_NotificationInit.h"

#include "engine/ErrorText.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "fsm/FsmBinding.h"
#include "services/NotificationService.h"

void PM_NotificationInit::OnEnter() {
  // The guard covers the success line, the success event and the finish: an error raised
  // while the success event is handled is reported like a refusal of the service.
  try {
    services::NotificationChannel channel;
    channel.id = "default_channel";
    channel.name = "Default Channel";
    channel.description = "Standard game notifications";
    channel.importance = services::importance::DEFAULT;
    GetWorld().Get<services::INotificationService>().RegisterChannel(channel);
    engine::Debug::Log("[PM_NotificationInit] Android: init OK");
    SendEvent(successEvent);
    Finish();
  } catch (...) {
    engine::Debug::LogError("[PM_NotificationInit] Android init failed: " + engine::ErrorText(std::current_exception()));
    SendEvent(failureEvent);
    Finish();
  }
}

void PM_NotificationInit::Bind(engine::TypeBuilder<PM_NotificationInit>& b) {
  b.Category("Notifications")
      .Summary("Registers the notification channel \"default_channel\"; run it before PM_NotificationShow.")
      .Field("successEvent", &PM_NotificationInit::successEvent)
      .Field("failureEvent", &PM_NotificationInit::failureEvent);
}
