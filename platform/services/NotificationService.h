// The phone's local notification service: channels, and notifications scheduled on them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/DateTime.h"

namespace services {

// Importance levels of a channel, on the service's own scale.
namespace importance {
inline constexpr int NONE = 0;
inline constexpr int LOW = 2;
inline constexpr int DEFAULT = 3;  // shown and audible, not popping up over other apps
inline constexpr int HIGH = 4;
}  // namespace importance

// Lock-screen visibility, on the service's own scale.
namespace lock_screen {
inline constexpr int SECRET = -1;  // not shown on the lock screen
inline constexpr int PRIVATE = 0;  // shown, content hidden on a secure lock screen
inline constexpr int PUBLIC = 1;   // shown in full
}  // namespace lock_screen

// A channel's settings; the empty record has every text none, every flag false, every number 0.
struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  int importance = 0;
  std::string group;  // empty: none
  bool canBypassDnd = false;
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  std::vector<int64_t> vibrationPattern;  // empty: none
  int lockScreenVisibility = 0;
  bool operator==(const NotificationChannel&) const = default;
};

// One notification; the empty record has no texts, icons, group, badge number or attached data.
struct Notification {
  std::string title;
  std::string text;
  engine::DateTime fireTime;
  std::optional<engine::TimeSpan> repeatInterval;  // none: fires once
  std::string smallIcon;
  std::string largeIcon;
  std::string group;
  std::optional<int32_t> number;  // badge number
  std::string intentData;         // handed back to the game when the notification opens it
  bool operator==(const Notification&) const = default;
};

// What the service raises when it refuses a call.
class NotificationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class INotificationService {
 public:
  virtual ~INotificationService() = default;
  // Synchronous; raises NotificationError when refused.
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  // Schedules `notification` on `channelId`; returns its identifier. Raises NotificationError when refused.
  virtual int32_t SendNotification(const Notification& notification, const std::string& channelId) = 0;
};

}  // namespace services
