/*
 * Plays a whole scene file for the number of frames it asks for, then checks what is left behind:
 * the requests the simulated services noted, the world's end state and the records captured on the
 * way. The checks rest on that single run, so they describe the state after the last frame. Only
 * the records still show what changed in between.
 */
#include <gtest/gtest.h>

#include "GameTypes.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Rendering.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "services/sim/SimHaptics.h"
#include "services/sim/SimShareSheet.h"
#include "support/CapturingWorld.h"

namespace {

using services::HapticPattern;

TEST(DeviceScene, PlaysEveryDeviceAndDisplayPieceInTurn) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  testing_support::CapturingWorld world;
  // Both registrations come first because the loader gets the registry to build the scene's
  // objects from.
  scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, SCENES_DIR "/device.json");
  world.StartUp();
  world.Run(loaded.frames);

  // A cast to a reference throws std::bad_cast when the world holds another implementation, so a
  // wrong service ends the test here.
  auto& haptics = dynamic_cast<services::SimHaptics&>(world.Get<services::IHaptics>());
  EXPECT_EQ(haptics.Requests(),
            (std::vector<HapticPattern>{HapticPattern::RigidImpact, HapticPattern::Selection, HapticPattern::LightImpact,
                                        HapticPattern::SoftImpact, HapticPattern::Success, HapticPattern::HeavyImpact}));

  auto& sheet = dynamic_cast<services::SimShareSheet&>(world.Get<services::IShareSheet>());
  // Asserted rather than expected, because the lines below index both entries.
  ASSERT_EQ(sheet.Shares().size(), 2u);
  EXPECT_EQ(sheet.Shares()[0].text, "My knight earned 1024 coins!");
  EXPECT_EQ(sheet.Shares()[0].width, 720);
  EXPECT_EQ(sheet.Shares()[0].height, 1600);
  EXPECT_EQ(sheet.Shares()[1].text, "");
  EXPECT_EQ(sheet.Shares()[1].width, 1080);

  EXPECT_EQ(world.GetScreen().width, 1080);
  EXPECT_EQ(world.GetScreen().height, 2400);
  EXPECT_EQ(world.FindObject("Main Camera")->GetComponent<engine::Camera>()->orthographicSize, 800.0f);
  EXPECT_EQ(world.GetTime().targetFrameRate, 30);
  EXPECT_EQ(world.GetTime().timeScale, 1.0f);
  EXPECT_EQ(engine::QualitySettings::Of(world).antiAliasing, 4);
  EXPECT_EQ(world.FindAsset<engine::Material>("SwordGlow")->shaderKeywords, std::vector<std::string>{"_NORMALMAP"});

  auto* body = world.FindObject("Knight/Body")->GetComponent<engine::SkinnedMeshRenderer>();
  EXPECT_EQ(body->sharedMesh->Name(), "ArmorBody");
  ASSERT_EQ(body->bones.size(), 6u);
  EXPECT_EQ(body->bones[3].Raw(), &world.FindObject("Knight/Hips/CapeRoot/Cape")->transform());
  EXPECT_FALSE(body->bones[4].Present());

  fsm::Fsm* game = fsm::Fsm::Find(*world.FindObject("Director"), "Game");
  EXPECT_EQ(game->ActiveState()->name, "Defeat");
  EXPECT_EQ(game->FindVariable("coins")->value.i, 1024);
  EXPECT_EQ(game->FindVariable("overflow")->value.i, -7);

  // The timeline inspects the material asset while the sword glows and after.
  std::vector<std::string> keywords;
  // Values are compared as printed text, in record order: the added keyword appears in the middle
  // reading and is gone in the last.
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Inspect && r.object == "SwordGlow")
      for (const auto& [k, v] : r.values)
        if (k == "shaderKeywords") keywords.push_back(v);
  EXPECT_EQ(keywords, (std::vector<std::string>{R"(["_NORMALMAP"])", R"(["_NORMALMAP","_EMISSION"])", R"(["_NORMALMAP"])"}));

  std::vector<std::string> errors;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error) errors.push_back(r.text);
  // 2 to the power 31 is 2147483648, one more than a 32-bit int can hold. Any other error in the
  // run fails the count.
  ASSERT_EQ(errors.size(), 1u) << "only the power that overflows";
  EXPECT_NE(errors[0].find("2 to the power 31"), std::string::npos);
}

}  // namespace
