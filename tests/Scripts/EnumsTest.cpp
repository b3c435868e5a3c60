/*
 * Pins the game's enumerations to fixed numbers, seen from three sides: the registry that scene
 * data looks names up in, the C++ types themselves, and state machine variables declared in a
 * scene. The first test walks the table below, the second checks a few values at compile time, and
 * the last two load scenes to show that names and numbers are resolved, or refused, while loading.
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "Enums.h"
#include "fsm/Fsm.h"
#include "scene/SceneLoader.h"

namespace {

using Members = std::vector<std::pair<std::string, int32_t>>;

struct EnumCase {
  const char* name;
  Members members;  // declaration order
};

// The numbers are written out because scene data may hold an enumeration value as a plain number,
// so renumbering a member would change what such data means. They cannot be worked out from the
// names: Character_ID_01 is 5 and Character_ID_04 is 6.
const EnumCase ENUM_CASES[] = {
    {"Enums.AdditionalAbility",
     {{"None", -1}, {"PowerfullHitOnTheFloor", 0}, {"LongGunShot", 1}, {"Invisibility", 2}, {"PowerfullGunShot", 3},
      {"WizardsLightning", 4}}},
    {"Enums.SelectedCharacter",
     {{"GuyWithBeat", 0}, {"Woodcutter", 1}, {"Boxer", 2}, {"Gentleman", 3}, {"CyberSamurai", 4}}},
    {"Enums.ButtonForSubmitCharacter", {{"ActiveForSelect", 0}, {"ActiveForBuying", 1}, {"Unavailable", 2}}},
    {"Enums.SoftCoinsReward", {{"NoSoftCoinsReward", 0}, {"YesSoftCoinsReward", 1}}},
    {"Enums.AdditionalReward",
     {{"NoAdditionalReward", 0}, {"Ability_Grenade", 1}, {"Ability_Flow", 2}, {"Ability_PowerfullAttack", 3},
      {"Ability_Way", 4}, {"Character_ID_01", 5}, {"Character_ID_04", 6}, {"Character_ID_05", 7},
      {"Character_ID_07", 8}, {"Character_ID_09", 9}}},
    {"Enums.TutorialSteps",
     {{"NoTutorial", 0}, {"Step1", 1}, {"Step2", 2}, {"Step3", 3}, {"Step4", 4}, {"Step5", 5}, {"Step6", 6},
      {"Step7", 7}, {"Step8", 8}, {"Step9", 9}, {"Step10", 10}}},
    {"Enums.TutorialStages",
     {{"NoTutorial", 0}, {"Stage1", 1}, {"Stage2", 2}, {"Stage3", 3}, {"Stage4", 4}, {"Stage5", 5}, {"Stage6", 6},
      {"Stage7", 7}, {"Stage8", 8}, {"Stage9", 9}}},
};

TEST(Enums, EveryEnumerationIsRegisteredByQualifiedNameWithItsNumbersInOrder) {
  DeviceTestWorld t;
  for (const auto& c : ENUM_CASES) {
    const engine::EnumInfo* e = t.registry.FindEnum(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->members, c.members) << c.name;
  }
  EXPECT_EQ(t.registry.FindEnum("AdditionalAbility"), nullptr) << "the holder's name is part of the type name";
}

// These checks run in the compiler, so a wrong number stops the build instead of failing a test;
// SUCCEED only records that the test was reached.
TEST(Enums, NestedTypesCarryTheSameNumbers) {
  static_assert(static_cast<int32_t>(Enums::AdditionalAbility::None) == -1);
  static_assert(static_cast<int32_t>(Enums::AdditionalReward::Character_ID_01) == 5);
  static_assert(std::is_same_v<std::underlying_type_t<Enums::TutorialStages>, int32_t>);
  SUCCEED();
}

// A value may be given as a member name or as a number. "Character_ID_01" is stored as 5 and
// "None" as -1, while the step's 10 is taken as it stands.
TEST(Enums, StateMachineEnumerationVariablesTakeTheTypesByName) {
  DeviceTestWorld t;
  scene::LoadSceneText(t.world, t.registry, R"({
    "objects": [{
      "name": "Menu",
      "components": [{"type": "Enums"}],
      "machines": [{
        "name": "Shop",
        "variables": [
          {"name": "reward", "type": "enum", "enumType": "Enums.AdditionalReward", "value": "Character_ID_01"},
          {"name": "ability", "type": "enum", "enumType": "Enums.AdditionalAbility", "value": "None"},
          {"name": "step", "type": "enum", "enumType": "Enums.TutorialSteps", "value": 10}
        ],
        "states": [{"name": "Idle"}]
      }]
    }]
  })",
                       "enums.json");
  t.world.StartUp();
  t.world.Run(3);
  fsm::Fsm* shop = fsm::Fsm::Find(*t.world.FindObject("Menu"), "Shop");
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->FindVariable("reward")->value.i, 5);
  EXPECT_EQ(shop->FindVariable("ability")->value.i, -1);
  EXPECT_EQ(shop->FindVariable("step")->value.i, 10);
  EXPECT_TRUE(t.world.LogLines().empty());
}

// The first scene names a known type with a member it lacks, the second an unknown type with a
// plausible value of 0, so each reaches a different check. StartUp is never called: loading alone
// must throw.
TEST(Enums, UnknownMemberOrTypeIsRefusedBeforeTheFirstFrame) {
  const char* scenes[] = {
      R"({"objects": [{"name": "M", "machines": [{"name": "F", "states": [{"name": "S"}],
          "variables": [{"name": "r", "type": "enum", "enumType": "Enums.AdditionalReward", "value": "Character_ID_02"}]}]}]})",
      R"({"objects": [{"name": "M", "machines": [{"name": "F", "states": [{"name": "S"}],
          "variables": [{"name": "r", "type": "enum", "enumType": "Enums.Rewards", "value": 0}]}]}]})",
  };
  for (const char* text : scenes) {
    DeviceTestWorld t;
    EXPECT_THROW(scene::LoadSceneText(t.world, t.registry, text, "bad.json"), scene::SceneError) << text;
  }
}

}  // namespace
