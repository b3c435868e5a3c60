// Applies a time scale and a fixed physics step on request. The time scale is global: it also
// scales every game-time timer and frame time of the rest of the game.
#pragma once

#include "engine/Component.h"
#include "engine/Registry.h"

class GameTime : public engine::Component {
 public:
  float gameTime = 1.15f;  // time scale; 1 is real time
  float timeStep = 0.02f;  // fixed physics step, seconds of game time

  // Reads both fields now: a later change applies at the next call.
  void ChangeTime();

  static void Bind(engine::TypeBuilder<GameTime>& b);
};
