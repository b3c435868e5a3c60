#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NotifyHarness.h"
#include "services/sim/SimNotificationService.h"

namespace {

using ::testing::ElementsAre;

std::string ReadScene(const std::string& name) {
  std::ifstream in(std::string(SCENES_DIR) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example scene, played unpaced as the runner plays it: the loopback probe must report
// its answer although the frames do not sleep.
TEST(NotifyScene, RegistersSchedulesAndFindsTheLoopbackServer) {
  notify_test::Harness h;
  h.Load(ReadScene("notify.json"));
  h.world->Run(420);

  EXPECT_THAT(h.world->LogLines(),
              ElementsAre("[PM_NotificationInit] Android: init OK", "[PM_NotificationShow] Android: scheduled",
                          "Подключение к интернету есть.", "Notify demo: online"));
  auto& service = dynamic_cast<services::SimNotificationService&>(h.world->Get<services::INotificationService>());
  ASSERT_EQ(service.ScheduledNotifications().size(), 1u);
  const services::Notification& n = service.ScheduledNotifications()[0].notification;
  EXPECT_EQ(n.title, "Daily reward");
  EXPECT_EQ(n.fireTime.ToIsoString(), "2024-05-01T10:30:00.0000000");
  EXPECT_EQ(n.repeatInterval->ToString(), "1.00:00:00");
}

}  // namespace
