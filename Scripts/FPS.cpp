/*
 * Writes 30, 60 or 120 into the world's shared time settings, so the last call wins for the whole
 * game.
 */
#include "FPS.h"

#include "engine/Binding.h"

void FPS::Set30FPS() { GetWorld().GetTime().targetFrameRate = 30; }
void FPS::Set60FPS() { GetWorld().GetTime().targetFrameRate = 60; }
void FPS::Set120FPS() { GetWorld().GetTime().targetFrameRate = 120; }

void FPS::Bind(engine::TypeBuilder<FPS>& b) {
  b.Summary("Sets the target frame rate to 30, 60 or 120.").Op("Set30FPS", &FPS::Set30FPS).Op("Set60FPS", &FPS::Set60FPS).Op("Set120FPS", &FPS::Set120FPS);
}
