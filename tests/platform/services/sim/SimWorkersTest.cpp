#include "services/sim/SimWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

namespace {

using services::SimWorkers;

// A starter that starts `allowed` threads, then fails as a host out of processes does.
SimWorkers::Starter FailingAfter(int allowed) {
  auto started = std::make_shared<int>(0);
  return [started, allowed](std::function<void()> body) {
    if (*started >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++*started;
    return std::thread(std::move(body));
  };
}

// However many threads could be started, every job runs once, a job's fault comes back as its
// own result, and the pool ends without leaving a thread waiting (the test would hang).
TEST(SimWorkers, ThreadsThatCannotStartLeaveTheJobsToTheOthers) {
  const struct {
    int startable;
    size_t threads;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {100, SimWorkers::MAX_THREADS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startable);
    std::atomic<int> ran = 0;
    std::atomic<int> onCaller = 0;
    const auto caller = std::this_thread::get_id();
    {
      SimWorkers workers(SimWorkers::MAX_THREADS, FailingAfter(c.startable));
      for (int batch = 0; batch < 2; ++batch) {
        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < 40; ++i)
          jobs.push_back([&, i] {
            ++ran;
            if (std::this_thread::get_id() == caller) ++onCaller;
            if (i % 10 == 3) throw std::runtime_error("job " + std::to_string(i));
          });
        auto failures = workers.RunAll(std::move(jobs));
        ASSERT_EQ(failures.size(), 40u);
        for (size_t i = 0; i < failures.size(); ++i) {
          if (i % 10 != 3) {
            EXPECT_FALSE(failures[i]) << i;
            continue;
          }
          ASSERT_TRUE(failures[i]) << i;
          try {
            std::rethrow_exception(failures[i]);
          } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "job " + std::to_string(i));
          }
        }
      }
      EXPECT_EQ(workers.ThreadCount(), c.threads);
    }
    EXPECT_EQ(ran, 80);
    EXPECT_EQ(onCaller, c.startable == 0 ? 80 : 0);
  }
}

}  // namespace
