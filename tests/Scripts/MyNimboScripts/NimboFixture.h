// A world with the registered types and services, a clock set to a known instant, and one state
// machine "Remote" on object "Nimbo": Idle --GO--> Run --OK--> Done, Run --FAIL--> Failed,
// Run --FINISHED--> Done, and GO from every state back to Run, LEAVE from Run to Idle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "io/Clock.h"
#include "io/KeyValueStore.h"
#include "platform/RecordText.h"
#include "scene/PlatformTypes.h"
#include "services/sim/SimAnalyticsService.h"
#include "support/CapturingWorld.h"

class NimboFixture : public ::testing::Test {
 public:
  NimboFixture() {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    world.SetRegistry(&registry);
    registry.InstallServices(world);
    analytics = dynamic_cast<services::SimAnalyticsService*>(&world.Get<services::IAnalyticsService>());
    store = &world.Get<engine::KeyValueStore>();
    clock = &world.Get<engine::Clock>();
    clock->SetUtc(NOW);
    analytics->SetLatency(services::Latency::Now());

    object = &world.CreateObject("Nimbo");
    machine = &world.AddComponent<fsm::Fsm>(*object);
    machine->name = "Remote";
    for (const char* e : {"GO", "OK", "FAIL", "LEAVE"}) machine->AddEvent(e);
    machine->AddVariable("flag", fsm::VarType::Bool);
    machine->AddVariable("text", fsm::VarType::String);
    machine->AddVariable("number", fsm::VarType::Int);
    machine->AddVariable("key", fsm::VarType::String);
    idle = &machine->AddState("Idle");
    run = &machine->AddState("Run");
    done = &machine->AddState("Done");
    failed = &machine->AddState("Failed");
    idle->transitions = {{"GO", run}};
    run->transitions = {{"OK", done}, {"FAIL", failed}, {fsm::FINISHED_EVENT, done}, {"LEAVE", idle}, {"GO", run}};
    done->transitions = {{"GO", run}, {"FAIL", failed}};
    failed->transitions = {{"GO", run}};
  }

  // An action as scene data creates it: construction, then the editor's reset step.
  template <class A>
  A& Add(const char* typeName, fsm::State& state) {
    std::unique_ptr<engine::Bindable> created = registry.FindType(typeName)->Create();
    created->ResetToEditorDefaults();
    A* action = dynamic_cast<A*>(created.get());
    created.release();
    machine->AddAction(state, std::unique_ptr<fsm::Action>(action));
    return *action;
  }
  template <class A>
  A& Add(const char* typeName) {
    return Add<A>(typeName, *run);
  }

  fsm::Variable& Var(const char* name) { return *machine->FindVariable(name); }

  // Starts the world (the machine waits in Idle), then enters Run.
  void Go() {
    world.StartUp();
    machine->SendEvent("GO");
  }
  std::string StateName() const { return machine->ActiveState() ? machine->ActiveState()->name : ""; }

  std::vector<std::string> Lines() const { return world.LogLines(); }
  std::vector<std::pair<engine::LogLevel, std::string>> LevelledLines() const {
    std::vector<std::pair<engine::LogLevel, std::string>> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Log) out.emplace_back(r.level, r.text);
    return out;
  }
  // The calls the analytics service received, by name.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Call && r.name == "analytics") out.push_back(r.text);
    return out;
  }
  std::vector<std::vector<std::pair<std::string, std::string>>> CallArgs(const std::string& call) const {
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Call && r.name == "analytics" && r.text == call) {
        auto& args = out.emplace_back();
        for (const auto& [k, v] : r.values) args.emplace_back(k, testing_support::ArgText(v));
      }
    return out;
  }
  // The outcome events delivered to the machine (the GO, LEAVE and FINISHED sends left out).
  std::vector<std::string> Outcomes() const {
    std::vector<std::string> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Event && r.name != "GO" && r.name != "LEAVE" && r.name != fsm::FINISHED_EVENT)
        out.push_back(r.name);
    return out;
  }

  // 2024-05-01 12:00:00 UTC.
  inline static const engine::DateTime NOW = engine::DateTime::FromCivil(2024, 5, 1, 12, 0, 0);
  static std::string TimeText(engine::DateTime t) { return std::to_string(t.ToBinary()); }
  static std::string HoursAgo(double hours) {
    return TimeText(NOW.Add(engine::TimeSpan(static_cast<int64_t>(-hours * engine::TICKS_PER_HOUR))));
  }

  engine::Registry registry;
  testing_support::CapturingWorld world;
  services::SimAnalyticsService* analytics = nullptr;
  engine::KeyValueStore* store = nullptr;
  engine::Clock* clock = nullptr;
  engine::GameObject* object = nullptr;
  fsm::Fsm* machine = nullptr;
  fsm::State *idle = nullptr, *run = nullptr, *done = nullptr, *failed = nullptr;
};

// Throws from its entry step: a fault raised while an outcome event is handled.
class ThrowOnEnter : public fsm::Action {
 public:
  void OnEnter() override { throw std::runtime_error("boom"); }
};
