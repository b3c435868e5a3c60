#include "GameTypes.h"

#include "engine/Binding.h"

void RegisterGameTypes(engine::Registry& registry) {
  (void)registry;
}
