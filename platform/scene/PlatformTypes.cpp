#include "PlatformTypes.h"

#include "engine/Binding.h"
#include "engine/Camera.h"
#include "fsm/Fsm.h"

// ---- built-in actions


// ---- consent and ad-mediation services


// ---- analytics, remote configuration, notifications, store, web requests


// ---- input and camera pieces


// ---- haptics, share sheet, rendering



namespace scene {

void RegisterPlatformTypes(engine::Registry& registry) {
  registry.Register<engine::Camera>("Camera");
  registry.Register<fsm::Fsm>("Fsm");

  // ---- built-in actions


  // ---- consent and ad-mediation services


  // ---- analytics, remote configuration, notifications, store, web requests


  // ---- input and camera pieces


  // ---- haptics, share sheet, rendering


}

}  // namespace scene
