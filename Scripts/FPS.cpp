/*
 * Writes a fixed target frame rate into the world's time settings; the presets share that one
 * setting, so the last call wins.
 */
#include "FPS.h"

#include "engine/Binding.h"

void FPS::Set30FPS() { GetWorld().GetTime().targetFrameRate = 30; }
void FPS::Set60FPS() { GetWorld().GetTime().targetFrameRate = 60; }
void FPS::Set120FPS() { GetWorld().GetTime().targetFrameRate = 120; }

void FPS::Bind(engine::TypeBuilder<FPS>& b) {
  b.Op("Set30FPS", &FPS::Set30FPS).Op("Set60FPS", &FPS::Set60FPS).Op("Set120FPS", &FPS::Set120FPS);
}
