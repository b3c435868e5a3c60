#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent


// ---- state-machine service actions


// ---- camera and touch


// ---- device, display and feedback
#include "EmissionEnabledAndDisabled.h"
#include "Enums.h"
#include "FPS.h"
#include "GameTime.h"
#include "GaussianBlurController.h"
#include "ResolutionManager.h"
#include "SetAntialiasingLevel.h"
#include "Sharing.h"
#include "SkinnedMeshUpdater.h"
#include "TEST.h"
#include "ValueDegree.h"
#include "Vibro.h"



void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent


  // ---- state-machine service actions


  // ---- camera and touch


  // ---- device, display and feedback
  registry.Register<Enums>("Enums");
  Enums::RegisterEnumerations(registry);
  registry.Register<Vibro>("Vibro");
  registry.Register<Sharing>("Sharing");
  registry.Register<ResolutionManager>("ResolutionManager");
  registry.Register<FPS>("FPS");
  registry.Register<GameTime>("GameTime");
  registry.Register<EmissionEnabledAndDisabled>("EmissionEnabledAndDisabled");
  registry.Register<SetAntialiasingLevel>("SetAntialiasingLevel");
  registry.Register<GaussianBlurController>("GaussianBlurController");
  registry.Register<TEST>("TEST");
  registry.Register<SkinnedMeshUpdater>("SkinnedMeshUpdater");
  registry.Register<ValueDegree>("ValueDegree");


  (void)registry;
}
