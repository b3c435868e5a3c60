#include "GameTime.h"

#include "engine/Binding.h"

void GameTime::ChangeTime() {
  GetWorld().SetTimeScale(gameTime);
  GetWorld().GetTime().fixedDeltaTime = timeStep;
}

void GameTime::Bind(engine::TypeBuilder<GameTime>& b) {
  b.Field("gameTime", &GameTime::gameTime)
      .Field("timeStep", &GameTime::timeStep)
      .Op("ChangeTime", &GameTime::ChangeTime);
}
