/*
 * Takes channel registrations and notification sends, keeps them in memory and records each call
 * with the world, whether it succeeds or is refused. Both calls follow one path: the arguments are
 * gathered, a scripted error or a failed check may throw, the record is written, and only then
 * does the stored state change. Scene settings and timeline changes both go through Configure,
 * which sets the scripted errors and the channel rule that those calls consult.
 */
#include "SimNotificationService.h"
#include "ServiceEntries.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Format.h"
#include "engine/Registry.h"
#include "engine/World.h"

namespace services {

namespace {

constexpr const char* SERVICE = "notifications";

}  // namespace

// Counts a scripted error down and throws it. With times at 2, the first call leaves 1 and throws,
// the second reaches 0, clears the error and throws, and the third passes. A negative count is
// never lowered, so it fails every call; a count of 0 fails none.
void SimNotificationService::RaiseIfScripted(std::optional<ScriptedError>& error) {
  if (!error || error->times == 0) return;
  // Copied first because reset() below destroys the stored message before the throw uses it.
  std::string message = error->message;
  if (error->times > 0 && --error->times == 0) error.reset();
  throw NotificationError(message);
}

void SimNotificationService::RegisterChannel(const NotificationChannel& channel) {
  engine::CallArgs args = {{"id", channel.id},
                           {"name", channel.name},
                           {"description", channel.description},
                           {"importance", channel.importance},
                           {"group", channel.group},
                           {"canBypassDnd", channel.canBypassDnd},
                           {"canShowBadge", channel.canShowBadge},
                           {"enableLights", channel.enableLights},
                           {"enableVibration", channel.enableVibration},
                           {"vibrationPattern", engine::CallArg::Json(nlohmann::json(channel.vibrationPattern).dump())},
                           {"lockScreenVisibility", channel.lockScreenVisibility}};
  try {
    RaiseIfScripted(registerError_);
    if (channel.id.empty()) throw NotificationError("A channel needs an identifier");
  } catch (const NotificationError& e) {
    // The refused call is recorded with its error before the exception goes on to the caller, and
    // neither channel list has been touched.
    args.emplace_back("error", e.what());
    world_.RecordCall(SERVICE, "RegisterChannel", std::move(args));
    throw;
  }
  world_.RecordCall(SERVICE, "RegisterChannel", std::move(args));
  registrations_.push_back(channel);
  // registrations_ keeps repeats while channels_ holds one entry per id: registering "a" twice
  // gives two registrations and one channel with the later settings.
  auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.id == channel.id; });
  if (it == channels_.end())
    channels_.push_back(channel);
  else
    *it = channel;
}

int32_t SimNotificationService::SendNotification(const Notification& n, const std::string& channelId) {
  engine::CallArgs args = {
      {"channel", channelId},
      {"title", n.title},
      {"text", n.text},
      {"fireTime", n.fireTime.ToIsoString()},
      {"repeatInterval", n.repeatInterval ? engine::CallArg(n.repeatInterval->ToString()) : engine::CallArg(std::nullopt)},
      {"smallIcon", n.smallIcon},
      {"largeIcon", n.largeIcon},
      {"group", n.group},
      {"number", n.number},
      {"intentData", n.intentData}};
  try {
    // The scripted error comes before the channel check, so a send on an unregistered channel
    // still uses up one of its counted failures.
    RaiseIfScripted(sendError_);
    if (requireChannel_ && !FindChannel(channelId))
      throw NotificationError(fmt::format("Notification channel '{}' is not registered", channelId));
  } catch (const NotificationError& e) {
    args.emplace_back("error", e.what());
    world_.RecordCall(SERVICE, "SendNotification", std::move(args));
    throw;
  }
  // Taken only after the checks pass, so a refused send uses no id: a success, a refusal and a
  // success give 1 and 2.
  int32_t id = nextId_++;
  args.emplace_back("id", id);
  world_.RecordCall(SERVICE, "SendNotification", std::move(args));
  scheduled_.push_back(Scheduled{id, channelId, n});
  return id;
}

// The pointer refers into channels_, so registering a new channel may invalidate it, and
// registering the same id again changes what it points to.
const NotificationChannel* SimNotificationService::FindChannel(const std::string& id) const {
  auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.id == id; });
  return it == channels_.end() ? nullptr : &*it;
}

void SimNotificationService::Configure(const nlohmann::json& s) {
  if (!s.is_object()) throw engine::SettingError("", "expected an object");
  auto readError = [](const nlohmann::json& e, const std::string& key) -> ScriptedError {
    if (e.is_string()) return ScriptedError{e.get<std::string>(), -1};
    if (!e.is_object() || !e.contains("message") || !e["message"].is_string())
      throw engine::SettingError(key, "must be a message or {\"message\": text, \"times\": n}");
    for (auto it = e.begin(); it != e.end(); ++it)
      if (it.key() != "message" && it.key() != "times")
        throw engine::SettingError(key + "." + it.key(), "unknown setting");
    int times = -1;
    if (e.contains("times")) {
      // Checked as 64-bit before the narrowing to int below, so a huge number is refused rather
      // than wrapped.
      if (!e["times"].is_number_integer() || e["times"].get<int64_t>() < 1 || e["times"].get<int64_t>() > 1'000'000)
        throw engine::SettingError(key + ".times", "must be a whole number of calls above 0");
      times = e["times"].get<int>();
    }
    return ScriptedError{e["message"].get<std::string>(), times};
  };
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& key = it.key();
    if (key == "requireRegisteredChannel") {
      if (!it->is_boolean()) throw engine::SettingError(key, "must be true or false");
      requireChannel_ = it->get<bool>();
    } else if (key == "registerError") {
      // null clears a scripted error, including one with failures left; a new value restarts the
      // count.
      registerError_ = it->is_null() ? std::nullopt : std::optional(readError(*it, key));
    } else if (key == "sendError") {
      sendError_ = it->is_null() ? std::nullopt : std::optional(readError(*it, key));
    } else {
      throw engine::SettingError(key, "unknown setting");
    }
  }
}

namespace {
SimNotificationService& Simulated(engine::World& world) {
  auto* sim = dynamic_cast<SimNotificationService*>(&world.Get<INotificationService>());
  if (!sim) throw engine::FieldError("the notification service is not the simulated one");
  return *sim;
}
}  // namespace

engine::ServiceEntry NotificationsServiceEntry() {
  engine::ServiceEntry e;
  e.key = "notifications";
  e.install = [](engine::World& world) {
    world.Install<INotificationService>(std::make_shared<SimNotificationService>(world));
  };
  e.configure = [](engine::World& world, const nlohmann::json& s) { Simulated(world).Configure(s); };
  e.change = [](engine::World& world, const nlohmann::json& s) -> std::function<void(engine::World&)> {
    // Configure applies keys as it meets them, so a bad key found late would leave earlier ones in
    // force. Trying the whole object here makes it throw before the live service is touched.
    SimNotificationService(world).Configure(s);  // checked on a scratch copy
    // The settings are captured by value because the returned function runs later, when the
    // caller's object may be gone.
    return [s](engine::World& w) { Simulated(w).Configure(s); };
  };
  return e;
}

}  // namespace services
