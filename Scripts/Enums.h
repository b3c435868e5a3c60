// The game's shared enumerations, for the state machines' enumeration variables. Scene data
// names them qualified by the holder ("Enums.TutorialSteps") and stores members by number,
// so the numbers below are part of the scene-data interface.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Registry.h"

class Enums : public engine::Component {
 public:
  enum class AdditionalAbility : int32_t {
    None = -1,
    PowerfullHitOnTheFloor = 0,
    LongGunShot = 1,
    Invisibility = 2,
    PowerfullGunShot = 3,
    WizardsLightning = 4,
  };

  enum class SelectedCharacter : int32_t {
    GuyWithBeat = 0,
    Woodcutter = 1,
    Boxer = 2,
    Gentleman = 3,
    CyberSamurai = 4,
  };

  enum class ButtonForSubmitCharacter : int32_t {
    ActiveForSelect = 0,
    ActiveForBuying = 1,
    Unavailable = 2,
  };

  enum class SoftCoinsReward : int32_t {
    NoSoftCoinsReward = 0,
    YesSoftCoinsReward = 1,
  };

  // The digits in the character members' names are character ids, not the numbers.
  enum class AdditionalReward : int32_t {
    NoAdditionalReward = 0,
    Ability_Grenade = 1,
    Ability_Flow = 2,
    Ability_PowerfullAttack = 3,
    Ability_Way = 4,
    Character_ID_01 = 5,
    Character_ID_04 = 6,
    Character_ID_05 = 7,
    Character_ID_07 = 8,
    Character_ID_09 = 9,
  };

  enum class TutorialSteps : int32_t {
    NoTutorial = 0,
    Step1 = 1,
    Step2 = 2,
    Step3 = 3,
    Step4 = 4,
    Step5 = 5,
    Step6 = 6,
    Step7 = 7,
    Step8 = 8,
    Step9 = 9,
    Step10 = 10,
  };

  enum class TutorialStages : int32_t {
    NoTutorial = 0,
    Stage1 = 1,
    Stage2 = 2,
    Stage3 = 3,
    Stage4 = 4,
    Stage5 = 5,
    Stage6 = 6,
    Stage7 = 7,
    Stage8 = 8,
    Stage9 = 9,
  };

  static void Bind(engine::TypeBuilder<Enums>& b);
  // Registers the seven enumerations under their qualified names, members in declaration order.
  static void RegisterEnumerations(engine::Registry& registry);
};
