// The platform's own registered types: cameras, state machines, built-in actions, services.
#pragma once

#include "engine/Registry.h"

namespace scene {
void RegisterPlatformTypes(engine::Registry& registry);
}
