#include "SimLoopbackServer.h"
#include "ServiceEntries.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "io/WebRequest.h"

namespace services {

using engine::World;
using engine::WebRequests;

SimLoopbackServer::SimLoopbackServer(World& world, Script script)
    : world_(world), server_(script.answers.empty() ? 200 : script.answers.front()),
      base_(server_.Url("")),
      script_(std::move(script)) {
  server_.SetAnswers(script_.answers, script_.Delayed());
}

SimLoopbackServer& SimLoopbackServer::Install(World& world, Script script) {
  auto piece = std::make_shared<SimLoopbackServer>(world, std::move(script));
  // First, so that an answer released in a frame is read by that frame's web poll.
  world.AddPollHook(
      [weak = std::weak_ptr<SimLoopbackServer>(piece)] {
        if (auto p = weak.lock()) p->BeforeWebPoll();
      },
      true);
  return world.Install(std::move(piece));
}

void SimLoopbackServer::Change(Script script) {
  // A request sent in this frame's web poll arrived under the old script.
  TakeArrivals(world_.Frame(), world_.GameTime());
  script_ = std::move(script);
  server_.SetAnswers(script_.answers, script_.Delayed());
}

void SimLoopbackServer::TakeArrivals(int frame, double time) {
  int arrived = server_.Sync();
  for (; seen_ < arrived; ++seen_) {
    if (!script_.Delayed()) continue;  // answered by the server at once
    if (script_.afterSeconds > 0.0)
      waiting_.push_back({seen_, 0, time + script_.afterSeconds, true});
    else
      waiting_.push_back({seen_, frame + script_.afterFrames, 0.0, false});
  }
}

void SimLoopbackServer::BeforeWebPoll() {
  int frame = world_.Frame();
  double now = world_.GameTime();
  // Requests reach the server only in a web poll, so with none under way nothing can arrive.
  WebRequests* web = world_.Find<WebRequests>();
  bool running = web && web->RunningCount() > 0;
  // However slow the machine, a request sent in one frame reaches the server in the next frame's
  // poll, and an answer the server gives is read in the poll of the frame it is given.
  if (running) web->SettleNextPoll(this);
  if (script_.Delayed() && running) TakeArrivals(lastFrame_, lastTime_);
  lastFrame_ = frame;
  lastTime_ = now;
  if (waiting_.empty()) return;
  size_t released = 0;
  for (const Waiting& w : waiting_) {
    if (w.byTime ? w.dueTime > now + engine::TIME_TOLERANCE : w.dueFrame > frame) continue;
    server_.Release(w.index);
    ++released;
  }
  if (released == 0) return;
  std::erase_if(waiting_, [&](const Waiting& w) {
    return w.byTime ? w.dueTime <= now + engine::TIME_TOLERANCE : w.dueFrame <= frame;
  });
  server_.Sync();  // the answers are written before the web poll reads
}

bool SimLoopbackServer::Settled(const WebRequests& requests) {
  size_t running = requests.RunningTo(base_);
  if (running == 0) return true;
  server_.Sync();
  // Held ones are still under way; answered ones leave the server at once.
  return running <= static_cast<size_t>(server_.HeldCount());
}

namespace {

using engine::SettingError;

int ReadAnswer(const nlohmann::json& a) {
  using engine::LoopbackHttpServer;
  if (a == "never") return LoopbackHttpServer::HOLD;
  if (a == "close") return LoopbackHttpServer::CLOSE;
  if (a.is_number_integer() && (a.get<int64_t>() == 0 || (a.get<int64_t>() >= 100 && a.get<int64_t>() <= 599)))
    return a.get<int>();
  throw SettingError("loopbackServer.status",
                     "must be an HTTP status (100 to 599), \"never\" (or 0), \"close\", or a list of them");
}

// The server's settings ("loopbackServer") over `script`: the keys given replace what they name.
SimLoopbackServer::Script ReadServer(const nlohmann::json& server, SimLoopbackServer::Script script) {
  SettingError::CheckKeys(server, {"status", "afterFrames", "afterSeconds"}, "loopbackServer");
  if (server.contains("afterFrames") && server.contains("afterSeconds"))
    throw SettingError("loopbackServer", "give either \"afterFrames\" or \"afterSeconds\", not both");
  if (server.contains("status")) {
    const nlohmann::json& st = server["status"];
    script.answers.clear();
    if (st.is_array()) {
      if (st.empty()) throw SettingError("loopbackServer.status", "must list at least one answer");
      for (const auto& a : st) script.answers.push_back(ReadAnswer(a));
    } else {
      script.answers.push_back(ReadAnswer(st));
    }
  }
  if (server.contains("afterFrames")) {
    const nlohmann::json& f = server["afterFrames"];
    if (!f.is_number_integer() || f.get<int64_t>() < 0 || f.get<int64_t>() > 1000000)
      throw SettingError("loopbackServer.afterFrames", "must be a whole number of frames, 0 or more");
    script.afterFrames = f.get<int>();
    script.afterSeconds = 0.0;
  }
  if (server.contains("afterSeconds")) {
    const nlohmann::json& t = server["afterSeconds"];
    if (!t.is_number() || !(t.get<double>() >= 0.0) || t.get<double>() > 1e9)
      throw SettingError("loopbackServer.afterSeconds", "must be 0 or more seconds of game time");
    script.afterSeconds = t.get<double>();
    script.afterFrames = 0;
  }
  return script;
}

void ConfigureWeb(engine::World& world, const nlohmann::json& s) {
  SettingError::CheckKeys(s, {"probeUrl", "loopbackServer"}, "");
  if (s.contains("probeUrl") && s.contains("loopbackServer"))
    throw SettingError("", "give either \"probeUrl\" or \"loopbackServer\", not both");
  if (s.contains("probeUrl")) {
    if (!s["probeUrl"].is_string()) throw SettingError("probeUrl", "must be a text");
    world.SetSetting("probeUrl", s["probeUrl"].get<std::string>());
  }
  if (s.contains("loopbackServer")) {
    auto& started = SimLoopbackServer::Install(world, ReadServer(s["loopbackServer"], {}));
    world.SetSetting("probeUrl", started.Url());
  }
}

// Mid-run only the scene's loopback server changes.
std::function<void(engine::World&)> ChangeWeb(engine::World& world, const nlohmann::json& s) {
  SettingError::CheckKeys(s, {"loopbackServer"}, "");
  if (!s.contains("loopbackServer")) throw SettingError("", "a change of \"web\" gives \"loopbackServer\"");
  if (!world.Find<SimLoopbackServer>())
    throw SettingError("loopbackServer",
                       "the scene starts no loopback server (\"services\": {\"web\": {\"loopbackServer\": ...}})");
  nlohmann::json server = s["loopbackServer"];
  ReadServer(server, {});
  return [server](engine::World& w) {
    auto& loopback = w.Get<SimLoopbackServer>();
    loopback.Change(ReadServer(server, loopback.GetScript()));
  };
}

}  // namespace

engine::ServiceEntry WebServiceEntry() {
  engine::ServiceEntry e;
  e.key = "web";
  e.configure = [](World& world, const nlohmann::json& s) { ConfigureWeb(world, s); };
  e.change = ChangeWeb;
  return e;
}

}  // namespace services
