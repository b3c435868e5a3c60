// What an inspect entry of the timeline writes into the transcript: an object, a component,
// a state machine, one action, an asset, or the engine's screen, time and quality settings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/World.h"
#include "fsm/Fsm.h"

namespace scene {

using Inspection = std::function<void(engine::World&)>;

Inspection InspectObject(engine::GameObject& object);
Inspection InspectComponent(engine::Component& component);
Inspection InspectMachine(fsm::Fsm& machine);
Inspection InspectAction(fsm::Fsm& machine, const fsm::State& state, size_t index);
Inspection InspectAsset(engine::Bindable& asset, std::string name);
Inspection InspectEngine();

}  // namespace scene
