// The scene-data entry of each simulated service: its key under "services", what installs it, and
// the reader of its settings (at load and, where it may change, mid-run). Each is defined beside
// its simulation.
#pragma once

#include "engine/Registry.h"

namespace services {

// "consent": see SimConsentService::Configure and Change.
engine::ServiceEntry ConsentServiceEntry();
// "ads": see SimAdMediationService::Configure and Change.
engine::ServiceEntry AdsServiceEntry();
// "analytics": see SimAnalyticsService::Configure.
engine::ServiceEntry AnalyticsServiceEntry();
// "notifications": see SimNotificationService::Configure.
engine::ServiceEntry NotificationsServiceEntry();
// "web": the probe address, or a loopback server started with the scene (see SimLoopbackServer).
engine::ServiceEntry WebServiceEntry();
// "haptics": {"supported": true|false}.
engine::ServiceEntry HapticsServiceEntry();
// "shareSheet": {"writeFiles": true|false} (default: true when the host gives an output folder).
engine::ServiceEntry ShareSheetServiceEntry();

}  // namespace services
