/*
 * Copies the two fields into the world's time settings; nothing changes until ChangeTime runs, and
 * both values are applied together.
 */
#include "GameTime.h"

#include "engine/Binding.h"

void GameTime::ChangeTime() {
  GetWorld().SetTimeScale(gameTime);
  GetWorld().GetTime().fixedDeltaTime = timeStep;
}

void GameTime::Bind(engine::TypeBuilder<GameTime>& b) {
  b.Summary("ChangeTime applies gameTime as the time scale and timeStep as the fixed physics step.")
      .Field("gameTime", &GameTime::gameTime)
      .Field("timeStep", &GameTime::timeStep)
      .Op("ChangeTime", &GameTime::ChangeTime);
}
