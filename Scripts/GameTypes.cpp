#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent


// ---- state-machine service actions


// ---- camera and touch


// ---- device, display and feedback



void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent


  // ---- state-machine service actions


  // ---- camera and touch


  // ---- device, display and feedback


  (void)registry;
}
