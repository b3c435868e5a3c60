#include "PlatformTypes.h"

#include "engine/Binding.h"
#include "engine/Camera.h"
#include "fsm/Fsm.h"

namespace scene {

void RegisterPlatformTypes(engine::Registry& registry) {
  registry.Register<engine::Camera>("Camera");
  registry.Register<fsm::Fsm>("Fsm");
}

}  // namespace scene
