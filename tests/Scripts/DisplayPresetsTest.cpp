/*
 * Drives the small settings components and the antialiasing action the way scene data does, by
 * operation and field name, and checks what reaches the engine's time, quality and material state.
 * Each test builds its own DeviceTestWorld, so settings never leak between tests. The component
 * tests call operations directly, while the antialiasing tests and one emission test load a scene
 * from JSON text and let a state machine run the actions. The last test checks that two empty
 * components leave those settings alone.
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "EmissionEnabledAndDisabled.h"
#include "FPS.h"
#include "GameTime.h"
#include "engine/Material.h"
#include "engine/Rendering.h"
#include "fsm/Fsm.h"
#include "scene/SceneLoader.h"

namespace {

// The rates go up and down, 30, 120, 60, 30, 120, so a preset that only raised or only lowered the
// rate would fail. Each call has to replace whatever the one before it left.
TEST(FPS, EachPresetSetsItsRateAndTheLastCallHolds) {
  DeviceTestWorld t;
  auto& fps = t.world.AddComponent<FPS>(t.world.CreateObject("Settings"));
  const std::pair<const char*, int> calls[] = {
      {"Set30FPS", 30}, {"Set120FPS", 120}, {"Set60FPS", 60}, {"Set30FPS", 30}, {"Set120FPS", 120}};
  for (const auto& [op, rate] : calls) {
    t.Call(fps, op);
    EXPECT_EQ(t.world.GetTime().targetFrameRate, rate) << op;
  }
}

// The component's fields are only a store: ChangeTime copies them to the engine. The test
// therefore looks at the engine before a call, after a call, and between a field change and the
// next call.
TEST(GameTime, DefaultsReachTheEngineOnlyWhenCalledAndLaterChangesAtTheNextCall) {
  DeviceTestWorld t;
  auto& gt = t.world.AddComponent<GameTime>(t.world.CreateObject("Settings"));
  t.world.StartUp();
  t.world.Step();
  EXPECT_EQ(t.world.GetTime().timeScale, 1.0f) << "creating the component changes nothing";
  EXPECT_EQ(t.world.GetTime().fixedDeltaTime, 0.02f);

  t.Set(gt, "timeStep", 0.01);  // so that the default step is seen to be applied
  t.Call(gt, "ChangeTime");
  EXPECT_EQ(t.world.GetTime().timeScale, 1.15f);
  EXPECT_EQ(t.world.GetTime().fixedDeltaTime, 0.01f);
  t.world.Step();
  // The new scale shows in the frame after the call: a frame of 1/60 s gives a deltaTime of about
  // 0.0192 s at scale 1.15. The product is rounded, hence the tolerant comparison here and exact
  // ones for copied values.
  EXPECT_FLOAT_EQ(t.world.GetTime().deltaTime, t.world.GetTime().frameTime * 1.15f);

  t.Set(gt, "gameTime", 0.5);
  t.Set(gt, "timeStep", 0.04);
  // Both fields have changed by now, yet the engine still holds the scale from the earlier call.
  EXPECT_EQ(t.world.GetTime().timeScale, 1.15f);
  t.Call(gt, "ChangeTime");
  EXPECT_EQ(t.world.GetTime().timeScale, 0.5f);
  EXPECT_EQ(t.world.GetTime().fixedDeltaTime, 0.04f);
}

TEST(GameTime, ConstructionDefaults) {
  GameTime gt;
  EXPECT_EQ(gt.gameTime, 1.15f);
  EXPECT_EQ(gt.timeStep, 0.02f);
}

// The whole keyword list is compared, so a second enable must not add a duplicate entry, and a
// disable with the keyword already gone must do nothing.
TEST(Emission, EnablingTwiceLeavesItOnAndDisablingTurnsItOff) {
  DeviceTestWorld t;
  auto& mat = t.world.CreateAsset<engine::Material>("Glow");
  auto& em = t.world.AddComponent<EmissionEnabledAndDisabled>(t.world.CreateObject("Sword"));
  // The asset is assigned by name and resolves to the same material that mat refers to, so the
  // operations' effect can be read from mat.
  t.Set(em, "mat", "Glow");

  const std::pair<const char*, std::vector<std::string>> steps[] = {
      {"EmissionPropertyEnabled", {"_EMISSION"}},
      {"EmissionPropertyEnabled", {"_EMISSION"}},
      {"EmissionPropertyDisabled", {}},
      {"EmissionPropertyDisabled", {}},
  };
  for (const auto& [op, keywords] : steps) {
    t.Call(em, op);
    EXPECT_EQ(mat.shaderKeywords, keywords) << op;
  }
}

// Through the scene's own invokers: the missing material raises the engine's null-reference
// error, which is logged; the machine and the frame loop go on.
TEST(Emission, WithoutAMaterialTheInvokerLogsTheNullReferenceError) {
  // The scene holds a material, but the component's field is never set to it, so each operation
  // runs without one.
  DeviceTestWorld t;
  scene::LoadSceneText(t.world, t.registry, R"({
    "assets": [{"type": "Material", "name": "Glow", "fields": {"shaderKeywords": ["_NORMALMAP"]}}],
    "objects": [{
      "name": "Sword",
      "components": [{"type": "EmissionEnabledAndDisabled"}],
      "machines": [{
        "name": "Fx", "events": ["GO"],
        "states": [
          {"name": "On", "actions": [
            {"type": "CallOperation", "fields": {"component": "EmissionEnabledAndDisabled", "op": "EmissionPropertyEnabled"}},
            {"type": "CallOperation", "fields": {"component": "EmissionEnabledAndDisabled", "op": "EmissionPropertyDisabled"}}],
           "transitions": {"FINISHED": "Done"}},
          {"name": "Done"}
        ]
      }]
    }],
    "timeline": [{"frame": 2, "do": "invoke", "object": "Sword", "component": "EmissionEnabledAndDisabled", "op": "EmissionPropertyEnabled"}]
  })",
                       "emission.json");
  t.world.StartUp();
  t.world.Run(3);
  auto errors = t.Logs(engine::LogLevel::Error);
  // Three failing calls, one error each: the two actions of state "On" and the timeline's invoke
  // at frame 2.
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : errors) EXPECT_NE(e.text.find("NullReferenceException"), std::string::npos) << e.text;
  // "Done" is reached only through FINISHED, so both actions must have counted as finished despite
  // their errors.
  EXPECT_EQ(fsm::Fsm::Find(*t.world.FindObject("Sword"), "Fx")->ActiveState()->name, "Done");
  EXPECT_EQ(t.world.FindAsset<engine::Material>("Glow")->shaderKeywords, std::vector<std::string>{"_NORMALMAP"});
}

// Load has to run first in each test: it fills the world and sets machine, which is null until
// then and points to an object the world owns.
class AntialiasingTest : public ::testing::Test {
 protected:
  // The argument is the JSON text of the action's "fields" object, spliced into the scene. The
  // scene starts at level 8, so a result of 0 or 4 can only come from the action, and the machine
  // waits in "Idle" until APPLY is sent.
  void Load(const std::string& field) {
    scene::LoadSceneText(t.world, t.registry, R"({
      "services": {"rendering": {"antiAliasing": 8}},
      "objects": [{"name": "Director", "machines": [{
        "name": "Quality", "events": ["APPLY", "BACK"],
        "variables": [{"name": "aa", "type": "int", "value": 4}],
        "states": [
          {"name": "Idle", "transitions": {"APPLY": "Apply"}},
          {"name": "Apply", "actions": [{"type": "SetAntialiasingLevel", "fields": )" + field + R"(}],
           "transitions": {"BACK": "Idle"}}
        ]}]}]
    })",
                         "aa.json");
    t.world.StartUp();
    machine = fsm::Fsm::Find(*t.world.FindObject("Director"), "Quality");
  }
  int Level() { return engine::QualitySettings::Of(t.world).antiAliasing; }

  DeviceTestWorld t;
  fsm::Fsm* machine = nullptr;
};

// With no fields given, the action keeps its reset value of 0, and that is written over the
// scene's 8 rather than skipped.
TEST_F(AntialiasingTest, ResetDefaultTurnsMultisamplingOff) {
  Load("{}");
  EXPECT_EQ(Level(), 8);
  machine->SendEvent("APPLY");
  EXPECT_EQ(Level(), 0);
  EXPECT_TRUE(machine->States()[1]->actions[0]->Finished()) << "done within its entry step";
}

TEST_F(AntialiasingTest, ABoundVariableIsReadAtEntryOnly) {
  Load(R"({"antialiasingLevel": {"var": "aa"}})");
  machine->SendEvent("APPLY");
  EXPECT_EQ(Level(), 4);
  // Changes the variable while "Apply" is still active; the two frames that follow would show 2 if
  // the action read it again.
  machine->FindVariable("aa")->value.i = 2;
  t.world.Run(2);
  EXPECT_EQ(Level(), 4) << "a later change waits for the next entry";
  // "Apply" has no transition for APPLY, so the machine must go back to "Idle" before it can enter
  // the state a second time.
  machine->SendEvent("BACK");
  machine->SendEvent("APPLY");
  EXPECT_EQ(Level(), 2);
}

TEST(EmptyComponents, ChangeNothingInAnyFrame) {
  for (const char* type : {"GaussianBlurController", "TEST"}) {
    DeviceTestWorld t;
    const engine::TypeInfo* info = t.registry.FindType(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_TRUE(info->fields.empty() && info->ops.empty()) << type;
    auto created = info->Create();
    auto& obj = t.world.CreateObject("Holder");
    // release() gives up the instance so that the new unique_ptr can hand it to the world, which
    // owns it from here on.
    t.world.AttachComponent(obj, std::unique_ptr<engine::Component>(dynamic_cast<engine::Component*>(created.release())));
    // A copy, because GetTime returns the live object and the values must be kept from before the
    // run.
    engine::Time before = t.world.GetTime();
    t.world.StartUp();
    t.world.Run(5);
    const engine::Time& after = t.world.GetTime();
    EXPECT_EQ(after.timeScale, before.timeScale) << type;
    EXPECT_EQ(after.fixedDeltaTime, before.fixedDeltaTime) << type;
    EXPECT_EQ(after.targetFrameRate, before.targetFrameRate) << type;
    EXPECT_EQ(t.world.GetScreen().width, 1080) << type;
    EXPECT_EQ(engine::QualitySettings::Of(t.world).antiAliasing, 0) << type;
    EXPECT_TRUE(t.world.Records().empty()) << type;
  }
}

}  // namespace
