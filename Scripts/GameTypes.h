// Lists every type of the game's service layer for scene data.
#pragma once

#include "engine/Registry.h"

void RegisterGameTypes(engine::Registry& registry);
