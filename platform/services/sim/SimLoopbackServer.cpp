#include "SimLoopbackServer.h"

#include <algorithm>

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

}  // namespace services
