#include "PlatformTypes.h"

#include "engine/Binding.h"
#include "engine/Camera.h"
#include "fsm/Fsm.h"

// ---- built-in actions
#include "BuiltinActions.h"


// ---- consent and ad-mediation services
#include "services/sim/ServiceEntries.h"

// ---- analytics, remote configuration, notifications, store, web requests
#include "io/Clock.h"
#include "io/KeyValueStore.h"


// ---- input and camera pieces
#include "Mover.h"


// ---- haptics, share sheet, rendering
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "services/RenderingService.h"



namespace scene {

void RegisterPlatformTypes(engine::Registry& registry) {
  registry.Register<engine::Camera>("Camera");
  registry.Register<fsm::Fsm>("Fsm");

  // ---- built-in actions
  registry.Register<CallOperation>("CallOperation");
  registry.Register<SetField>("SetField");
  registry.Register<SendEventAction>("SendEvent");
  registry.Register<Wait>("Wait");
  registry.Register<LogLine>("Log");


  // ---- consent and ad-mediation services
  registry.RegisterService(services::ConsentServiceEntry());
  registry.RegisterService(services::AdsServiceEntry());

  // ---- analytics, remote configuration, notifications, store, web requests
  registry.RegisterService(engine::ClockServiceEntry());
  registry.RegisterService(engine::StoreServiceEntry());
  registry.RegisterService(services::AnalyticsServiceEntry());
  registry.RegisterService(services::NotificationsServiceEntry());
  registry.RegisterService(services::WebServiceEntry());


  // ---- input and camera pieces
  registry.Register<Mover>("Mover");


  // ---- haptics, share sheet, rendering
  registry.Register<engine::Material>("Material");
  registry.Register<engine::Mesh>("Mesh");
  registry.Register<engine::SkinnedMeshRenderer>("SkinnedMeshRenderer");
  registry.RegisterService(services::RenderingServiceEntry());
  registry.RegisterService(services::HapticsServiceEntry());
  registry.RegisterService(services::ShareSheetServiceEntry());


}

}  // namespace scene
