/*
 * Gives the registry the name and number of each enumeration member, so that scene data can refer
 * to them. The numbers are taken from the enum members themselves, while the names are typed out
 * by hand as text. A member added to the header therefore also needs a pair here, or the registry
 * is not told of it.
 */
#include "Enums.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/Binding.h"

namespace {
// Pairs a member's text name with its number, whatever enumeration it belongs to; M("Boxer",
// SC::Boxer) gives {"Boxer", 2}.
template <class E>
std::pair<std::string, int32_t> M(const char* name, E member) {
  return {name, static_cast<int32_t>(member)};
}
}  // namespace

// Registers only the component itself; the enumerations go in separately through
// RegisterEnumerations.
void Enums::Bind(engine::TypeBuilder<Enums>& b) {
  b.Summary("Holds the game's enumerations (Enums.*) for enum variables; attached to an object it does nothing.");
}

void Enums::RegisterEnumerations(engine::Registry& registry) {
  using AA = AdditionalAbility;
  // None is -1 here, so the real abilities start at 0 and a zero value means
  // PowerfullHitOnTheFloor, not "no ability".
  registry.RegisterEnum("Enums.AdditionalAbility",
                        {M("None", AA::None), M("PowerfullHitOnTheFloor", AA::PowerfullHitOnTheFloor),
                         M("LongGunShot", AA::LongGunShot), M("Invisibility", AA::Invisibility),
                         M("PowerfullGunShot", AA::PowerfullGunShot), M("WizardsLightning", AA::WizardsLightning)});

  using SC = SelectedCharacter;
  registry.RegisterEnum("Enums.SelectedCharacter",
                        {M("GuyWithBeat", SC::GuyWithBeat), M("Woodcutter", SC::Woodcutter), M("Boxer", SC::Boxer),
                         M("Gentleman", SC::Gentleman), M("CyberSamurai", SC::CyberSamurai)});

  using BS = ButtonForSubmitCharacter;
  registry.RegisterEnum("Enums.ButtonForSubmitCharacter",
                        {M("ActiveForSelect", BS::ActiveForSelect), M("ActiveForBuying", BS::ActiveForBuying),
                         M("Unavailable", BS::Unavailable)});

  using SR = SoftCoinsReward;
  registry.RegisterEnum("Enums.SoftCoinsReward",
                        {M("NoSoftCoinsReward", SR::NoSoftCoinsReward), M("YesSoftCoinsReward", SR::YesSoftCoinsReward)});

  using AR = AdditionalReward;
  // The number follows the member's place in the enum, not the digits in its name: Character_ID_07
  // is registered as 8.
  registry.RegisterEnum(
      "Enums.AdditionalReward",
      {M("NoAdditionalReward", AR::NoAdditionalReward), M("Ability_Grenade", AR::Ability_Grenade),
       M("Ability_Flow", AR::Ability_Flow), M("Ability_PowerfullAttack", AR::Ability_PowerfullAttack),
       M("Ability_Way", AR::Ability_Way), M("Character_ID_01", AR::Character_ID_01),
       M("Character_ID_04", AR::Character_ID_04), M("Character_ID_05", AR::Character_ID_05),
       M("Character_ID_07", AR::Character_ID_07), M("Character_ID_09", AR::Character_ID_09)});

  using TS = TutorialSteps;
  // Steps and stages each have their own NoTutorial, 0 in both; the qualified enumeration name
  // keeps them apart.
  registry.RegisterEnum("Enums.TutorialSteps",
                        {M("NoTutorial", TS::NoTutorial), M("Step1", TS::Step1), M("Step2", TS::Step2),
                         M("Step3", TS::Step3), M("Step4", TS::Step4), M("Step5", TS::Step5), M("Step6", TS::Step6),
                         M("Step7", TS::Step7), M("Step8", TS::Step8), M("Step9", TS::Step9),
                         M("Step10", TS::Step10)});

  using TG = TutorialStages;
  registry.RegisterEnum("Enums.TutorialStages",
                        {M("NoTutorial", TG::NoTutorial), M("Stage1", TG::Stage1), M("Stage2", TG::Stage2),
                         M("Stage3", TG::Stage3), M("Stage4", TG::Stage4), M("Stage5", TG::Stage5),
                         M("Stage6", TG::Stage6), M("Stage7", TG::Stage7), M("Stage8", TG::Stage8),
                         M("Stage9", TG::Stage9)});
}
