/*
 * Registers the "notifications" and "web" scene services and checks their settings. The
 * notification entry installs a simulated service and later hands it its settings, while "web" has
 * nothing to install and only acts when configured. Both web forms end in the world's "probeUrl"
 * setting, either given directly or taken from a local server started here. Bad settings throw
 * FieldError, to which the scene loader adds the file and service name.
 */
#include "NotificationWebServices.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/LoopbackHttpServer.h"
#include "engine/World.h"
#include "services/SimNotificationService.h"

namespace scene {

namespace {

// The object test has to come first, because iterator keys exist only for JSON objects.
void CheckKeys(const nlohmann::json& s, std::initializer_list<const char*> allowed) {
  if (!s.is_object()) throw engine::FieldError("expected an object");
  for (auto it = s.begin(); it != s.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) throw engine::FieldError("unknown setting \"" + it.key() + "\"");
  }
}

void ConfigureWeb(engine::World& world, const nlohmann::json& s) {
  CheckKeys(s, {"probeUrl", "loopbackServer"});
  if (s.contains("probeUrl") && s.contains("loopbackServer"))
    throw engine::FieldError("give either \"probeUrl\" or \"loopbackServer\", not both");
  if (s.contains("probeUrl")) {
    if (!s["probeUrl"].is_string()) throw engine::FieldError("\"probeUrl\" must be a text");
    world.SetSetting("probeUrl", s["probeUrl"].get<std::string>());
  }
  if (s.contains("loopbackServer")) {
    const nlohmann::json& server = s["loopbackServer"];
    CheckKeys(server, {"status"});
    int status = 200;
    if (server.contains("status")) {
      const nlohmann::json& st = server["status"];
      // Zero is let through beside 100 to 599, so 0, 200 and 599 pass while 99 and 600 are
      // refused.
      if (!st.is_number_integer() || (st.get<int64_t>() != 0 && (st.get<int64_t>() < 100 || st.get<int64_t>() > 599)))
        throw engine::FieldError("\"loopbackServer.status\" must be an HTTP status (100 to 599) or 0 (never answer)");
      status = st.get<int>();
    }
    // The server is handed to the world, which returns the installed one; its own Url then
    // supplies the probe address.
    auto& started = world.Install(std::make_shared<engine::LoopbackHttpServer>(status));
    world.SetSetting("probeUrl", started.Url("/"));
  }
}

}  // namespace

void RegisterNotificationWebServices(engine::Registry& registry) {
  registry.RegisterService({"notifications",
                            [](engine::World& w) {
                              w.Install<services::INotificationService>(
                                  std::make_shared<services::SimNotificationService>(w));
                            },
                            [](engine::World& w, const nlohmann::json& s, const std::string&) {
                              auto* sim = dynamic_cast<services::SimNotificationService*>(
                                  &w.Get<services::INotificationService>());
                              // The settings apply to the simulation alone, so another
                              // implementation behind the interface is refused.
                              if (!sim) throw engine::FieldError("the notification service is not the simulated one");
                              sim->Configure(s);
                            }});
  registry.RegisterService({"web", nullptr, [](engine::World& w, const nlohmann::json& s, const std::string&) {
                              ConfigureWeb(w, s);
                            }});
}

}  // namespace scene
