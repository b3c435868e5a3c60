#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent


// ---- state-machine service actions


// ---- camera and touch
#include "CameraOrbit.h"
#include "CameraPinchZoomAdvance.h"
#include "GetTouchInfo2.h"


// ---- device, display and feedback



void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent


  // ---- state-machine service actions


  // ---- camera and touch
  registry.Register<CameraOrbit>("CameraOrbit");
  registry.Register<CameraPinchZoomAdvance>("CameraPinchZoomAdvance");
  registry.Register<GetTouchInfo2>("GetTouchInfo2");


  // ---- device, display and feedback


  (void)registry;
}
