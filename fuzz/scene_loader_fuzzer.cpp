// Loads each input as a scene and plays a few frames of every scene that loads. Refusals and
// faults that the runner reports are ordinary outcomes; a crash, a sanitizer report, a hang or
// runaway memory is a finding. Nothing is written to disk (the store is in memory and shares
// are kept in memory), and web requests stay on this machine.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

constexpr int FRAMES = 5;

const engine::Registry& Types() {
  static const engine::Registry* registry = [] {
    auto* r = new engine::Registry;
    scene::RegisterPlatformTypes(*r);
    RegisterGameTypes(*r);
    return r;
  }();
  return *registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  engine::World world;
  try {
    scene::LoadedScene loaded = scene::LoadSceneText(world, Types(), text, "fuzz.json");
    world.StartUp();
    world.Run(loaded.frames < FRAMES ? loaded.frames : FRAMES);
  } catch (const std::exception&) {
    // Refused at load, or stopped with a message at the runner's edge.
  }
  return 0;
}
