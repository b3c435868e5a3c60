// Delivery of a simulated service's completions: after a number of frames or seconds of game
// time, on the main thread or on a worker thread. Scheduling works from any thread; delivery
// happens at the start of a frame, and the frame waits for worker deliveries to end, so a run
// stays repeatable while its completions still run on threads of their own (a bounded pool).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
class World;
}

namespace services {

struct SimDelay {
  int frames = 0;        // used when seconds is 0
  double seconds = 0.0;  // game time
};

enum class SimThread { Main, Worker };

class SimScheduler {
 public:
  explicit SimScheduler(engine::World& world);
  ~SimScheduler();
  SimScheduler(const SimScheduler&) = delete;
  SimScheduler& operator=(const SimScheduler&) = delete;

  // Any thread. Worker deliveries due in the same frame run one after another in the order they
  // were scheduled, spread over the pool's threads (the n-th on thread n modulo the threads), so
  // that what they log repeats from run to run. A delivery that raises is logged as an error;
  // the others go on.
  void Schedule(SimDelay delay, SimThread thread, std::function<void()> work);
  // Lets worker deliveries due together run at the same time instead, as they may on a device:
  // for tests of the layer's races.
  void RunWorkersTogether(bool together);
  size_t PendingCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace services
