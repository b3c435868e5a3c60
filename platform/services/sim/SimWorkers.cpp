/*
 * Runs batches of jobs on long-lived threads while the caller waits. Run puts each job in one
 * thread's queue; Serve takes it out, runs it with the mutex released and hands its exception back
 * through a pointer into Run's result vector. One mutex guards the queues, the count of unfinished
 * jobs and the stop flag.
 */
#include "SimWorkers.h"

#include <algorithm>

namespace services {

SimWorkers::SimWorkers(size_t maxThreads, Starter start) : maxThreads_(std::max<size_t>(maxThreads, 1)), start_(std::move(start)) {
  if (!start_) start_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  // Sized once for the bound, since Serve keeps a reference to its queue for the thread's whole
  // life.
  queues_.resize(maxThreads_);
  threads_.reserve(maxThreads_);  // adding a started thread never allocates (nor throws)
}

SimWorkers::~SimWorkers() {
  {
    // Setting the flag under the lock keeps a thread from missing it between its check and its
    // sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

size_t SimWorkers::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

size_t SimWorkers::StartThreads(size_t wanted) {
  wanted = std::min(maxThreads_, wanted);
  while (threads_.size() < wanted) {
    try {
      size_t index = threads_.size();
      threads_.push_back(start_([this, index] { Serve(index); }));
    } catch (...) {
      break;  // the threads already there take every job; a later batch tries again
    }
  }
  return threads_.size();
}

std::vector<std::exception_ptr> SimWorkers::RunAll(std::vector<std::function<void()>> jobs) {
  return Run(std::move(jobs), false);
}

std::vector<std::exception_ptr> SimWorkers::RunInTurn(std::vector<std::function<void()>> jobs) {
  return Run(std::move(jobs), true);
}

std::vector<std::exception_ptr> SimWorkers::Run(std::vector<std::function<void()>> jobs, bool inTurn) {
  // Full size from the start: workers write through pointers to these elements, so the vector must
  // not grow.
  std::vector<std::exception_ptr> failures(jobs.size());
  std::unique_lock lock(mutex_);
  size_t threads = StartThreads(jobs.size());
  if (threads == 0) {
    // Jobs run here without the lock, so one that calls ThreadCount does not deadlock.
    lock.unlock();
    for (size_t i = 0; i < jobs.size(); ++i) {
      try {
        jobs[i]();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    return failures;
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    queues_[i % threads].push_back({std::move(jobs[i]), &failures[i]});
    ++unfinished_;
    // In turn, the wait follows each job; otherwise it follows the last one only.
    if (inTurn || i + 1 == jobs.size()) {
      wake_.notify_all();
      done_.wait(lock, [this] { return unfinished_ == 0; });
    }
  }
  return failures;
}

void SimWorkers::Serve(size_t index) {
  std::unique_lock lock(mutex_);
  std::deque<Job>& queue = queues_[index];
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue.empty(); });
    if (queue.empty()) return;  // stopping, with nothing left to do
    Job job = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
      job.work();
    } catch (...) {
      failure = std::current_exception();
    }
    job.work = nullptr;  // whatever the job holds is released on this side of the hand-back
    // The result is stored under the lock, before the count can reach zero and let Run return.
    lock.lock();
    *job.failure = std::move(failure);
    if (--unfinished_ == 0) done_.notify_all();
  }
}

}  // namespace services
