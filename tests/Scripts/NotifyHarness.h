// A world built from scene text with every registered type, and the run's records as short
// lines ("normal: text", "error: text", "event: OK", "state: Done", "call: service.Call").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace notify_test {

class Harness {
 public:
  Harness() {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
  }

  // `beforeStart` runs between loading and the start steps (which enter the start states).
  void Load(const std::string& sceneText, const std::function<void(engine::World&)>& beforeStart = {}) {
    world = std::make_unique<engine::World>();
    world->CaptureRecords();
    scene::LoadSceneText(*world, registry, sceneText, "test scene");
    if (beforeStart) beforeStart(*world);
    world->StartUp();
  }

  fsm::Fsm& Machine(const std::string& object = "Director", const std::string& name = "Flow") const {
    engine::GameObject* o = world->FindObject(object);
    EXPECT_NE(o, nullptr) << object;
    fsm::Fsm* m = o ? fsm::Fsm::Find(*o, name) : nullptr;
    EXPECT_NE(m, nullptr) << name;
    return *m;
  }

  template <class A>
  A& ActionIn(const std::string& state, size_t index = 0) const {
    fsm::State* s = Machine().FindState(state);
    EXPECT_NE(s, nullptr) << state;
    auto* a = dynamic_cast<A*>(s->actions.at(index).get());
    EXPECT_NE(a, nullptr);
    return *a;
  }

  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    for (const auto& r : world->Records()) {
      switch (r.kind) {
        case engine::RecordKind::Log: out.push_back(std::string(engine::LevelName(r.level)) + ": " + r.text); break;
        case engine::RecordKind::Event: out.push_back("event: " + r.name); break;
        case engine::RecordKind::State: out.push_back("state: " + r.name); break;
        case engine::RecordKind::Call: out.push_back("call: " + r.name + "." + r.text); break;
        case engine::RecordKind::Inspect:
        case engine::RecordKind::Callback: break;
      }
    }
    return out;
  }

  engine::Registry registry;
  std::unique_ptr<engine::World> world;
};

}  // namespace notify_test
