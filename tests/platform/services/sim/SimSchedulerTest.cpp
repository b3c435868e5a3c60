#include "services/sim/SimScheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/CapturingWorld.h"

namespace {

using services::SimThread;
using ::testing::ElementsAre;

// Serial deliveries due in one frame run one after another on one pool thread, in the order they
// were scheduled, and a fault in one leaves the later ones to run; worker deliveries due beside
// them still get a thread each.
TEST(SimScheduler, SerialDeliveriesDueTogetherRunInOrderOnOneWorker) {
  testing_support::CapturingWorld world;
  services::SimScheduler scheduler(world);
  std::mutex mutex;
  std::vector<int> serialOrder;
  std::vector<std::thread::id> serialThreads, workerThreads;
  auto serial = [&](int i) {
    scheduler.Schedule({1, 0.0}, SimThread::Serial, [&, i] {
      std::lock_guard lock(mutex);
      serialOrder.push_back(i);
      serialThreads.push_back(std::this_thread::get_id());
      if (i == 1) throw std::runtime_error("serial 1 failed");
    });
  };
  auto worker = [&] {
    scheduler.Schedule({1, 0.0}, SimThread::Worker, [&] {
      std::lock_guard lock(mutex);
      workerThreads.push_back(std::this_thread::get_id());
    });
  };
  worker();
  serial(0);
  serial(1);
  worker();
  serial(2);
  serial(3);
  world.Run(2);

  EXPECT_THAT(serialOrder, ElementsAre(0, 1, 2, 3));
  ASSERT_EQ(serialThreads.size(), 4u);
  for (std::thread::id t : serialThreads) EXPECT_EQ(t, serialThreads[0]);
  EXPECT_NE(serialThreads[0], std::this_thread::get_id());
  ASSERT_EQ(workerThreads.size(), 2u);
  EXPECT_NE(workerThreads[0], workerThreads[1]);
  EXPECT_NE(workerThreads[0], serialThreads[0]);
  EXPECT_NE(workerThreads[1], serialThreads[0]);
  std::vector<std::string> errors;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error) errors.push_back(r.text);
  EXPECT_THAT(errors, ElementsAre("serial 1 failed"));
  EXPECT_EQ(scheduler.PendingCount(), 0u);
}

}  // namespace
