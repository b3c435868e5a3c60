#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

struct BadSettingsCase {
  const char* name;
  const char* services;
  const char* message;  // part of the refusal
};

class ServiceSettingsRefused : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(ServiceSettingsRefused, BeforeTheFirstFrameNamingTheService) {
  const BadSettingsCase& c = GetParam();
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  engine::World world;
  std::string text = std::string(R"({"services": )") + c.services + "}";
  try {
    scene::LoadSceneText(world, registry, text, "bad.json");
    FAIL() << "accepted";
  } catch (const scene::SceneError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("bad.json: services.", 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceSettingsRefused,
    ::testing::Values(
        BadSettingsCase{"UnknownNotificationSetting", R"({"notifications": {"sendErrors": "x"}})", "unknown setting"},
        BadSettingsCase{"ErrorTimesNotPositive", R"({"notifications": {"sendError": {"message": "x", "times": 0}}})",
                        "times"},
        BadSettingsCase{"ErrorWithoutMessage", R"({"notifications": {"registerError": 3}})", "registerError"},
        BadSettingsCase{"ProbeAddressNotText", R"({"web": {"probeUrl": 7}})", "probeUrl"},
        BadSettingsCase{"ProbeAddressAndServer", R"({"web": {"probeUrl": "http://a/", "loopbackServer": {}}})",
                        "not both"},
        BadSettingsCase{"ServerStatusOutOfRange", R"({"web": {"loopbackServer": {"status": 99}}})", "status"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceSettings, LoopbackServerPointsTheProbeAtItself) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  engine::World world;
  scene::LoadSceneText(world, registry,
                       R"({"services": {"web": {"loopbackServer": {"status": 404}}}})",
                       "ok.json");
  EXPECT_EQ(world.Setting("probeUrl").rfind("http://127.0.0.1:", 0), 0u) << world.Setting("probeUrl");
}

}  // namespace
