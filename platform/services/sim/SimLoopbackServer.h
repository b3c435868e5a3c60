// The loopback server a scene starts, scripted in game time: the answers of successive requests
// in turn (a status, no answer at all, or a closed connection), each after a delay of frames or
// seconds of game time counted from the frame in which the request reached the server. The
// script may change mid-run; requests already received keep their answer and delay.
//
// Scene settings ("services": {"web": {...}}), for the web requests of a run:
//   {"probeUrl": address} or {"loopbackServer": {"status", "afterFrames" | "afterSeconds"}}
//   (a server on 127.0.0.1 started with the scene, answering in turn with the statuses listed,
//   "never" or "close"; the probe address then points at it). A timeline "service" entry may
//   change the server's settings mid-run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/LoopbackHttpServer.h"
#include "io/WebRequest.h"

namespace engine {
class World;
}

namespace services {

class SimLoopbackServer final : public engine::IFrameSyncedServer {
 public:
  struct Script {
    std::vector<int> answers{200};  // a status, LoopbackHttpServer::HOLD or CLOSE; the last repeats
    int afterFrames = 0;
    double afterSeconds = 0.0;  // game time; wins when above 0
    bool Delayed() const { return afterFrames > 0 || afterSeconds > 0.0; }
  };

  SimLoopbackServer(engine::World& world, Script script);
  // Starts a server in `world`, with the per-frame step that releases delayed answers.
  static SimLoopbackServer& Install(engine::World& world, Script script);

  std::string Url() const { return server_.Url("/"); }
  const Script& GetScript() const { return script_; }
  // Applies to the requests that reach the server from now on, the answers counted afresh.
  void Change(Script script);
  engine::LoopbackHttpServer& Server() { return server_; }
  // Each request under way to this server has reached it and is held, or is answered and read.
  bool Settled(const engine::WebRequests& requests) override;

 private:
  struct Waiting {
    int index;
    int dueFrame;
    double dueTime;
    bool byTime;
  };
  // Before the frame's web poll: releases the answers due in this frame, so that the poll reads them.
  void BeforeWebPoll();
  // Takes in the requests the server received since the last time, stamped with the frame in
  // whose web poll they arrived.
  void TakeArrivals(int frame, double time);

  engine::World& world_;
  engine::LoopbackHttpServer server_;
  std::string base_;  // the server's address without a path
  Script script_;
  std::vector<Waiting> waiting_;
  int seen_ = 0;  // requests taken in
  int lastFrame_ = 0;
  double lastTime_ = 0.0;
};

}  // namespace services
