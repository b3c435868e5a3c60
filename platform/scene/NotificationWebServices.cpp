/*
 * Registers two named entries, "notifications" and "web", whose functions read JSON settings and
 * throw engine::FieldError on a bad one. Settings given with the scene are applied at once. A
 * change is instead checked when it is read and handed back as a function that applies it later,
 * to the world it is called with. The web entry works through the world's "probeUrl" setting,
 * filled either with a given address or with that of a loopback server started here. The same
 * server reader serves start and change, differing only in the script it starts from.
 */
#include "NotificationWebServices.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "services/sim/SimLoopbackServer.h"
#include "engine/World.h"
#include "services/sim/SimNotificationService.h"

namespace scene {

namespace {

// The first key outside the list throws, so a misspelt setting stops the reading instead of being
// ignored.
void CheckKeys(const nlohmann::json& s, std::initializer_list<const char*> allowed) {
  if (!s.is_object()) throw engine::FieldError("expected an object");
  for (auto it = s.begin(); it != s.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) throw engine::FieldError("unknown setting \"" + it.key() + "\"");
  }
}

int ReadAnswer(const nlohmann::json& a) {
  using engine::LoopbackHttpServer;
  if (a == "never") return LoopbackHttpServer::HOLD;
  if (a == "close") return LoopbackHttpServer::CLOSE;
  // Only JSON integers pass: 404 is taken, while 404.0 and "404" are refused. An unsigned value
  // too large for int64_t turns negative in get and so falls outside the range.
  if (a.is_number_integer() && (a.get<int64_t>() == 0 || (a.get<int64_t>() >= 100 && a.get<int64_t>() <= 599)))
    return a.get<int>();
  throw engine::FieldError(
      "\"loopbackServer.status\" must be an HTTP status (100 to 599), \"never\" (or 0), \"close\", or a list of them");
}

// The server's settings over `script`: the keys given replace what they name.
services::SimLoopbackServer::Script ReadServer(const nlohmann::json& server,
                                                  services::SimLoopbackServer::Script script) {
  CheckKeys(server, {"status", "afterFrames", "afterSeconds"});
  if (server.contains("afterFrames") && server.contains("afterSeconds"))
    throw engine::FieldError("give either \"afterFrames\" or \"afterSeconds\", not both");
  if (server.contains("status")) {
    const nlohmann::json& st = server["status"];
    // A given status replaces the whole list: with answers 200, 500 in the script, "status": 404
    // leaves 404 alone. An error further on loses nothing, as `script` is this function's own
    // copy.
    script.answers.clear();
    if (st.is_array()) {
      if (st.empty()) throw engine::FieldError("\"loopbackServer.status\" must list at least one answer");
      for (const auto& a : st) script.answers.push_back(ReadAnswer(a));
    } else {
      script.answers.push_back(ReadAnswer(st));
    }
  }
  if (server.contains("afterFrames")) {
    const nlohmann::json& f = server["afterFrames"];
    if (!f.is_number_integer() || f.get<int64_t>() < 0 || f.get<int64_t>() > 1000000)
      throw engine::FieldError("\"loopbackServer.afterFrames\" must be a whole number of frames, 0 or more");
    script.afterFrames = f.get<int>();
    // Setting one delay zeroes the other, so a script that waited 2 seconds and is changed to 5
    // frames does not keep both.
    script.afterSeconds = 0.0;
  }
  if (server.contains("afterSeconds")) {
    const nlohmann::json& t = server["afterSeconds"];
    // Written as a negated >= so that NaN, for which every comparison is false, is refused too.
    if (!t.is_number() || !(t.get<double>() >= 0.0) || t.get<double>() > 1e9)
      throw engine::FieldError("\"loopbackServer.afterSeconds\" must be 0 or more seconds of game time");
    script.afterSeconds = t.get<double>();
    script.afterFrames = 0;
  }
  return script;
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
    // The empty script supplies the defaults for keys not given. The address is known only once
    // the server is installed, so "probeUrl" is set after it.
    auto& started = services::SimLoopbackServer::Install(world, ReadServer(s["loopbackServer"], {}));
    world.SetSetting("probeUrl", started.Url());
  }
}

// Mid-run only the scene's loopback server changes.
std::function<void(engine::World&)> ChangeWeb(engine::World& world, const nlohmann::json& s) {
  CheckKeys(s, {"loopbackServer"});
  if (!s.contains("loopbackServer")) throw engine::FieldError("a change of \"web\" gives \"loopbackServer\"");
  if (!world.Find<services::SimLoopbackServer>())
    throw engine::FieldError("the scene starts no loopback server (\"services\": {\"web\": {\"loopbackServer\": ...}})");
  // A copy, because the returned function keeps it and may run after the caller's JSON is gone.
  nlohmann::json server = s["loopbackServer"];
  // A trial run whose result is dropped: a bad value throws now, not in the middle of the run.
  ReadServer(server, {});
  return [server](engine::World& w) {
    auto& loopback = w.Get<services::SimLoopbackServer>();
    // Merged with the script in force at that moment, not the one at load: after a change to
    // "afterFrames": 3, a later {"status": 500} still waits 3 frames.
    loopback.Change(ReadServer(server, loopback.GetScript()));
  };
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
                              // The world hands out the interface, and Configure is called on the
                              // simulated class, so another implementation installed in its place
                              // is reported here.
                              if (!sim) throw engine::FieldError("the notification service is not the simulated one");
                              sim->Configure(s);
                            },
                            [](engine::World& w, const nlohmann::json& s) -> std::function<void(engine::World&)> {
                              services::SimNotificationService(w).Configure(s);  // checked on a scratch copy
                              // The settings are captured by value and the service is looked up
                              // anew in the world passed in, so nothing from the time of the check
                              // has to stay alive.
                              return [s](engine::World& world) {
                                auto* sim = dynamic_cast<services::SimNotificationService*>(
                                    &world.Get<services::INotificationService>());
                                if (!sim) throw engine::FieldError("the notification service is not the simulated one");
                                sim->Configure(s);
                              };
                            }});
  // No install function: a server exists only if ConfigureWeb was asked for one, which is why
  // ChangeWeb looks for it first.
  registry.RegisterService({"web", nullptr,
                            [](engine::World& w, const nlohmann::json& s, const std::string&) { ConfigureWeb(w, s); },
                            ChangeWeb});
}

}  // namespace scene
