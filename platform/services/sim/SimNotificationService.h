// The simulated local notification service: keeps the channels registered and the
// notifications scheduled, records every call for the transcript, and refuses calls where
// scene data or a test scripts it to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/NotificationService.h"

namespace engine {
class World;
}

namespace services {

class SimNotificationService : public INotificationService {
 public:
  struct Scheduled {
    int32_t id = 0;
    std::string channelId;
    Notification notification;
  };

  explicit SimNotificationService(engine::World& world) : world_(world) {}

  void RegisterChannel(const NotificationChannel& channel) override;
  int32_t SendNotification(const Notification& notification, const std::string& channelId) override;

  // The next `times` calls (every call when negative) raise NotificationError(message).
  void FailRegister(std::string message, int times = -1) { registerError_ = ScriptedError{std::move(message), times}; }
  void FailSend(std::string message, int times = -1) { sendError_ = ScriptedError{std::move(message), times}; }
  // Whether sending on a channel that was never registered is refused (it is by default).
  void SetRequireRegisteredChannel(bool require) { requireChannel_ = require; }
  // Scene settings: {"requireRegisteredChannel": bool, "registerError": E, "sendError": E} where E
  // is a message (every call fails), {"message": text, "times": n} or null (no failure). Keys
  // not given keep their setting, so a timeline "service" entry changes only what it names.
  // Raises engine::SettingError naming the bad setting.
  void Configure(const nlohmann::json& settings);

  // Every registration, in call order; a channel registered again keeps its latest settings.
  const std::vector<NotificationChannel>& Registrations() const { return registrations_; }
  const NotificationChannel* FindChannel(const std::string& id) const;
  const std::vector<Scheduled>& ScheduledNotifications() const { return scheduled_; }

 private:
  struct ScriptedError {
    std::string message;
    int times = -1;
  };
  static void RaiseIfScripted(std::optional<ScriptedError>& error);

  engine::World& world_;
  bool requireChannel_ = true;
  std::optional<ScriptedError> registerError_, sendError_;
  std::vector<NotificationChannel> registrations_;
  std::vector<NotificationChannel> channels_;
  std::vector<Scheduled> scheduled_;
  int32_t nextId_ = 1;
};

}  // namespace services
