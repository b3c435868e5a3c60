// Haptic patterns for the game's feedback moments, one public operation per moment.
#pragma once

#include "engine/Component.h"
#include "engine/Registry.h"
#include "services/Haptics.h"

class Vibro : public engine::Component {
 public:
  void VibroButtonTap();
  void VibroKillEnemyPower();
  void VibroDamageEnemy();
  void SelectEnemy();
  void VibroKillPlayer();
  void VibroBuyOrReward();

  static void Bind(engine::TypeBuilder<Vibro>& b);

 private:
  // One request per call; whether and how it plays is the service's decision.
  void Play(services::HapticPattern pattern);
};
