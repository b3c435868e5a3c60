/*
 * Registers the service layer's components and state-machine actions with the engine's registry,
 * each under a text name. Register is a template over the type, so a new type needs both its
 * header among the includes and a line in the function, in the matching group. The enumerations
 * take a second route: they are registered by a call of their own next to their holder type.
 */
#include "GameTypes.h"

#include "engine/Binding.h"

// ---- advertising and consent
#include "Advertisting/MediationAdsManager.h"

// ---- state-machine service actions
#include "MyNimboScripts/PM_NimboLogSimpleEvent.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteBool.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteInt.h"
#include "MyNimboScripts/PM_Nimbo_GetRemoteString.h"
#include "MyNimboScripts/PM_Nimbo_Initialize.h"
#include "NetworkCheck.h"
#include "Notification/PM_NotificationInit.h"
#include "Notification/PM_NotificationShow.h"


// ---- camera and touch
#include "CameraOrbit.h"
#include "CameraPinchZoomAdvance.h"
#include "GetTouchInfo2.h"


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



// The names are plain text, separate from the C++ class names. Renaming a class does not change
// its registered name, while changing the text breaks scene data that still uses the old one.
void RegisterGameTypes(engine::Registry& registry) {
  // ---- advertising and consent
  registry.Register<MediationAdsManager>("MediationAdsManager");

  // ---- state-machine service actions
  registry.Register<PM_Nimbo_GetRemoteBool>("PM_Nimbo_GetRemoteBool");
  registry.Register<PM_Nimbo_GetRemoteString>("PM_Nimbo_GetRemoteString");
  registry.Register<PM_Nimbo_GetRemoteInt>("PM_Nimbo_GetRemoteInt");
  registry.Register<PM_Nimbo_Initialize>("PM_Nimbo_Initialize");
  registry.Register<PM_NimboLogSimpleEvent>("PM_NimboLogSimpleEvent");
  registry.Register<PM_NotificationInit>("PM_NotificationInit");
  registry.Register<PM_NotificationShow>("PM_NotificationShow");
  registry.Register<NetworkCheck>("NetworkCheck");


  // ---- camera and touch
  registry.Register<CameraOrbit>("CameraOrbit");
  registry.Register<CameraPinchZoomAdvance>("CameraPinchZoomAdvance");
  registry.Register<GetTouchInfo2>("GetTouchInfo2");


  // ---- device, display and feedback
  registry.Register<Enums>("Enums");
  // Registering the holder is not enough, because its Bind is empty; this call adds the
  // enumerations themselves, under names such as "Enums.TutorialSteps".
  Enums::RegisterEnumerations(registry);
  registry.Register<Vibro>("Vibro");
  registry.Register<Sharing>("Sharing");
  registry.Register<ResolutionManager>("ResolutionManager");
  registry.Register<FPS>("FPS");
  registry.Register<GameTime>("GameTime");
  registry.Register<EmissionEnabledAndDisabled>("EmissionEnabledAndDisabled");
  registry.Register<SetAntialiasingLevel>("SetAntialiasingLevel");
  // This type binds no fields or operations, so the registration provides little more than its
  // name.
  registry.Register<GaussianBlurController>("GaussianBlurController");
  registry.Register<TEST>("TEST");
  registry.Register<SkinnedMeshUpdater>("SkinnedMeshUpdater");
  registry.Register<ValueDegree>("ValueDegree");


  (void)registry;
}
