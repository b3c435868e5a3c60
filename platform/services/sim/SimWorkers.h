// The worker threads of a simulated service: a bounded set, started as a batch needs them and
// kept for later batches. A job that raises ends only itself: its exception is handed back to
// the caller, never left to end the process on the worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

class SimWorkers {
 public:
  static constexpr size_t MAX_THREADS = 4;
  // Starts a thread running its argument; throws (std::system_error) when none can be started.
  using Starter = std::function<std::thread(std::function<void()>)>;

  explicit SimWorkers(size_t maxThreads = MAX_THREADS, Starter start = {});
  ~SimWorkers();
  SimWorkers(const SimWorkers&) = delete;
  SimWorkers& operator=(const SimWorkers&) = delete;

  // Runs every job, up to the bound at once, and returns when all have ended: for each job, in
  // order, the exception that escaped it (null if none). Job i goes to thread i modulo the
  // threads, so jobs of one batch up to the bound each have a thread of their own. Threads that
  // cannot be started are done without; with none at all the jobs run here, one after another.
  std::vector<std::exception_ptr> RunAll(std::vector<std::function<void()>> jobs);
  // The same, one job after another: job i starts on thread i modulo the threads once job i - 1
  // has ended, so jobs keep their order while each still runs off the calling thread.
  std::vector<std::exception_ptr> RunInTurn(std::vector<std::function<void()>> jobs);
  size_t ThreadCount() const;

 private:
  struct Job {
    std::function<void()> work;
    std::exception_ptr* failure;
  };
  // Under the lock: starts threads up to `wanted` (within the bound); returns how many there are.
  size_t StartThreads(size_t wanted);
  std::vector<std::exception_ptr> Run(std::vector<std::function<void()>> jobs, bool inTurn);
  void Serve(size_t index);

  size_t maxThreads_;
  Starter start_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::deque<Job>> queues_;  // one per thread
  size_t unfinished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace services
