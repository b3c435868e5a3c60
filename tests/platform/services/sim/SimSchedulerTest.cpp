#include "services/sim/SimScheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/CapturingWorld.h"

namespace {

using services::SimThread;
using ::testing::ElementsAre;

std::vector<std::string> Errors(const testing_support::CapturingWorld& world) {
  std::vector<std::string> errors;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error) errors.push_back(r.text);
  return errors;
}

// Worker deliveries due in one frame run one after another in the order they were scheduled,
// each off the main thread and spread over the pool; a fault in one leaves the later ones to run.
TEST(SimScheduler, WorkerDeliveriesDueTogetherRunInTurnOffTheMainThread) {
  testing_support::CapturingWorld world;
  services::SimScheduler scheduler(world);
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<int> running{0}, overlapped{0};
  for (int i = 0; i < 6; ++i) {
    scheduler.Schedule({1, 0.0}, SimThread::Worker, [&, i] {
      if (running.fetch_add(1) > 0) overlapped.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // room for another to overlap
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      }
      running.fetch_sub(1);
      if (i == 1) throw std::runtime_error("delivery 1 failed");
    });
  }
  world.Run(2);

  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(overlapped.load(), 0);
  ASSERT_EQ(threads.size(), 6u);
  for (std::thread::id t : threads) EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_NE(threads[0], threads[1]);
  EXPECT_THAT(Errors(world), ElementsAre("delivery 1 failed"));
  EXPECT_EQ(scheduler.PendingCount(), 0u);
}

// Asked to, deliveries due together run at the same time: each of two waits until the other has
// started (bounded, so that a run in turn fails instead of hanging).
TEST(SimScheduler, WorkerDeliveriesRunTogetherWhenAsked) {
  testing_support::CapturingWorld world;
  services::SimScheduler scheduler(world);
  scheduler.RunWorkersTogether(true);
  std::atomic<int> started{0};
  std::atomic<int> metTheOther{0};
  for (int i = 0; i < 2; ++i) {
    scheduler.Schedule({1, 0.0}, SimThread::Worker, [&] {
      started.fetch_add(1);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (started.load() == 2) metTheOther.fetch_add(1);
    });
  }
  world.Run(2);
  EXPECT_EQ(metTheOther.load(), 2);
}

}  // namespace
