// Scene settings of the notification service and the web requests:
//   "notifications": see services::SimNotificationService::Configure
//   "web": {"probeUrl": address} or {"loopbackServer": {"status", "afterFrames" | "afterSeconds"}}
//          (a server on 127.0.0.1 started with the scene, answering in turn with the statuses
//          listed, "never" or "close"; the probe address then points at it). A timeline
//          "service" entry may change the server's settings mid-run.
#pragma once

#include "engine/Registry.h"

namespace scene {
void RegisterNotificationWebServices(engine::Registry& registry);
}
