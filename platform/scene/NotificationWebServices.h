// Scene settings of the notification service, the web requests and the local clock:
//   "notifications": see services::SimNotificationService::Configure
//   "web": {"probeUrl": address} or {"loopbackServer": {"status": 200}} (a server on 127.0.0.1
//          started with the scene, status 0 holding every request unanswered; the probe
//          address then points at it)
//   "localClock": {"now": "YYYY-MM-DDThh:mm:ss"} (the local clock starts there and advances
//          with game time)
#pragma once

#include "engine/Registry.h"

namespace scene {
void RegisterNotificationWebServices(engine::Registry& registry);
}
