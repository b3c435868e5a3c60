#include "SimScheduler.h"

#include <algorithm>

#include "SimWorkers.h"
#include "engine/World.h"

namespace services {

namespace {
constexpr double TIME_EPSILON = 1e-9;
}

struct SimScheduler::State {
  struct Item {
    int dueFrame;     // -1: timed by game time
    double dueTime;
    uint64_t seq;
    SimThread thread;
    std::function<void()> work;
  };

  engine::World* world;
  std::thread::id mainThread = std::this_thread::get_id();
  mutable std::mutex mutex;
  int nowFrame = 0;  // the main thread's clock as of its last look, for schedules from other threads
  double nowTime = 0.0;
  uint64_t seq = 0;
  std::vector<Item> items;
  SimWorkers workers;
  bool together = false;  // main thread only

  void Run(std::function<void()>& work) {
    try {
      work();
    } catch (...) {
      world->LogException(std::current_exception());
    }
  }

  // Workers due together run in turn (or at once, if asked); a fault in one is logged here, on
  // the main thread, once the batch has ended.
  void RunWorkers(std::vector<Item>& batch) {
    std::vector<std::function<void()>> jobs;
    jobs.reserve(batch.size());
    for (Item& item : batch) jobs.push_back(std::move(item.work));
    batch.clear();
    for (const std::exception_ptr& failure :
         together ? workers.RunAll(std::move(jobs)) : workers.RunInTurn(std::move(jobs)))
      if (failure) world->LogException(failure);
  }

  void Poll() {
    // Work delivered here may schedule more; what falls due at once runs in this frame too.
    for (;;) {
      std::vector<Item> due;
      {
        std::lock_guard lock(mutex);
        nowFrame = world->GetTime().frameCount;
        nowTime = world->GetTime().time;
        for (size_t i = 0; i < items.size();) {
          const Item& it = items[i];
          bool isDue = it.dueFrame >= 0 ? it.dueFrame <= nowFrame : it.dueTime <= nowTime + TIME_EPSILON;
          if (isDue) {
            due.push_back(std::move(items[i]));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
          } else {
            ++i;
          }
        }
      }
      if (due.empty()) return;
      std::sort(due.begin(), due.end(), [](const Item& a, const Item& b) { return a.seq < b.seq; });
      std::vector<Item> workers;
      for (Item& item : due) {
        if (item.thread == SimThread::Worker) {
          workers.push_back(std::move(item));
          continue;
        }
        if (!workers.empty()) RunWorkers(workers);
        Run(item.work);
      }
      if (!workers.empty()) RunWorkers(workers);
    }
  }
};

SimScheduler::SimScheduler(engine::World& world) : state_(std::make_shared<State>()) {
  state_->world = &world;
  std::weak_ptr<State> weak = state_;
  world.AddPollHook([weak] {
    if (auto s = weak.lock()) s->Poll();
  });
}

SimScheduler::~SimScheduler() = default;

void SimScheduler::Schedule(SimDelay delay, SimThread thread, std::function<void()> work) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (std::this_thread::get_id() == s.mainThread) {
    s.nowFrame = s.world->GetTime().frameCount;
    s.nowTime = s.world->GetTime().time;
  }
  State::Item item{-1, 0.0, s.seq++, thread, std::move(work)};
  if (delay.seconds > 0.0)
    item.dueTime = s.nowTime + delay.seconds;
  else
    item.dueFrame = s.nowFrame + std::max(delay.frames, 0);
  s.items.push_back(std::move(item));
}

void SimScheduler::RunWorkersTogether(bool together) { state_->together = together; }

size_t SimScheduler::PendingCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->items.size();
}

}  // namespace services
