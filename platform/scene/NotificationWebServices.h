// Scene settings of the notification service and the web requests:
//   "notifications": see services::SimNotificationService::Configure
//   "web": {"probeUrl": address} or {"loopbackServer": {"status": 200}} (a server on 127.0.0.1
//          started with the scene, status 0 holding every request unanswered; the probe
//          address then points at it)
#pragma once

#include "engine/Registry.h"

namespace scene {
void RegisterNotificationWebServices(engine::Registry& registry);
}
