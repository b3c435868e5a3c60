#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent


// ---- state-machine service actions
#include "NetworkCheck.h"
#include "Notification/PM_NotificationInit.h"
#include "Notification/PM_NotificationShow.h"


// ---- camera and touch


// ---- device, display and feedback



void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent


  // ---- state-machine service actions
  registry.Register<PM_NotificationInit>("PM_NotificationInit");
  registry.Register<PM_NotificationShow>("PM_NotificationShow");
  registry.Register<NetworkCheck>("NetworkCheck");


  // ---- camera and touch


  // ---- device, display and feedback


  (void)registry;
}
