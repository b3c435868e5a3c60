/*
 * Maps each game moment to a fixed haptic pattern and sends it to the haptics service. The public
 * methods differ only in the pattern they choose; all go through Play.
 */
#include "Vibro.h"

#include "engine/Binding.h"

using services::HapticPattern;

void Vibro::VibroButtonTap() { Play(HapticPattern::RigidImpact); }
void Vibro::VibroKillEnemyPower() { Play(HapticPattern::SoftImpact); }
void Vibro::VibroDamageEnemy() { Play(HapticPattern::LightImpact); }
void Vibro::SelectEnemy() { Play(HapticPattern::Selection); }
void Vibro::VibroKillPlayer() { Play(HapticPattern::HeavyImpact); }
void Vibro::VibroBuyOrReward() { Play(HapticPattern::Success); }

// The service is looked up on every call, so the component holds no reference to it.
void Vibro::Play(HapticPattern pattern) { GetWorld().Get<services::IHaptics>().Play(pattern); }

void Vibro::Bind(engine::TypeBuilder<Vibro>& b) {
  b.Summary("Plays one predefined haptic pattern per game moment.")
      .Op("VibroButtonTap", &Vibro::VibroButtonTap)
      .Op("VibroKillEnemyPower", &Vibro::VibroKillEnemyPower)
      .Op("VibroDamageEnemy", &Vibro::VibroDamageEnemy)
      .Op("SelectEnemy", &Vibro::SelectEnemy)
      .Op("VibroKillPlayer", &Vibro::VibroKillPlayer)
      .Op("VibroBuyOrReward", &Vibro::VibroBuyOrReward);
}
