#include "PlatformTypes.h"

#include "engine/Binding.h"
#include "engine/Camera.h"
#include "fsm/Fsm.h"

// ---- built-in actions
#include "BuiltinActions.h"


// ---- consent and ad-mediation services
#include "services/sim/SimAdMediationService.h"
#include "services/sim/SimConsentService.h"

// ---- analytics, remote configuration, notifications, store, web requests
#include "io/Clock.h"
#include "io/KeyValueStore.h"
#include "services/sim/SimAnalyticsService.h"
#include "NotificationWebServices.h"


// ---- input and camera pieces
#include "Mover.h"


// ---- haptics, share sheet, rendering
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "services/RenderingService.h"
#include "services/sim/SimHaptics.h"
#include "services/sim/SimShareSheet.h"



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
  registry.RegisterService({"consent", [](engine::World& w) { services::SimConsentService::Install(w); },
                            [](engine::World& w, const nlohmann::json& settings, const std::string&) {
                              w.Get<services::SimConsentService>().Configure(settings);
                            },
                            [](engine::World&, const nlohmann::json& settings) {
                              services::SimConsentService::ReadScript(settings, {});
                              return [settings](engine::World& w) { w.Get<services::SimConsentService>().Change(settings); };
                            }});
  registry.RegisterService({"ads", [](engine::World& w) { services::SimAdMediationService::Install(w); },
                            [](engine::World& w, const nlohmann::json& settings, const std::string&) {
                              w.Get<services::SimAdMediationService>().Configure(settings);
                            },
                            [](engine::World&, const nlohmann::json& settings) {
                              services::SimAdMediationService::ReadScript(settings, {});
                              return [settings](engine::World& w) {
                                w.Get<services::SimAdMediationService>().Change(settings);
                              };
                            }});

  // ---- analytics, remote configuration, notifications, store, web requests
  registry.RegisterService(engine::ClockService());
  registry.RegisterService(engine::StoreService());
  registry.RegisterService(services::AnalyticsService());
  RegisterNotificationWebServices(registry);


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
