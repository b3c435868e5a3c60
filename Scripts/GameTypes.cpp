#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent
#include "Advertisting/MediationAdsManager.h"

// ---- state-machine service actions


// ---- camera and touch


// ---- device, display and feedback



void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent
  registry.Register<MediationAdsManager>("MediationAdsManager");

  // ---- state-machine service actions


  // ---- camera and touch


  // ---- device, display and feedback


  (void)registry;
}
