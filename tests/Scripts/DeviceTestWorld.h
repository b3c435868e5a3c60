// A world with every registered type and simulated service, for the device and display tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/Binding.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "support/CapturingWorld.h"

struct DeviceTestWorld {
  engine::Registry registry;
  testing_support::CapturingWorld world;

  DeviceTestWorld() {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    world.SetRegistry(&registry);
    registry.InstallServices(world);
  }

  // Calls a public operation by its scene-data name, as a state machine or button would.
  void Call(engine::Component& c, std::string_view op, const nlohmann::json* arg = nullptr) {
    engine::Status s = engine::InvokeByName(c, op, arg, {&world, &c.gameObject(), nullptr});
    ASSERT_TRUE(s.Ok()) << s.error;
  }
  void Set(engine::Component& c, std::string_view field, const nlohmann::json& value) {
    engine::Status s = engine::SetFieldByName(c, field, value, {&world, &c.gameObject(), nullptr});
    ASSERT_TRUE(s.Ok()) << s.error;
  }

  std::vector<engine::Record> Logs(engine::LogLevel level) const {
    std::vector<engine::Record> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Log && r.level == level) out.push_back(r);
    return out;
  }
};
