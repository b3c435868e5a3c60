// What an inspect entry prints: objects with their flags and paths, components by name with
// their enabled flag and read-only state, every action's finished flag, one action in full,
// and the engine's settings; and read-only values refused wherever scene data would set them.
#include <gtest/gtest.h>

#include <ostream>

#include "GameTypes.h"
#include "platform/RecordText.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

// Base of all the tests here. The framework builds a new fixture for each test and each parameter
// case, so no scene, record or registration carries over from one to the next.
class InspectScene : public ::testing::Test {
 protected:
  // Types are registered before a test body runs, so a body can load a scene at once.
  InspectScene() {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
  }
  // Loads the text, starts the world, runs the given number of frames and returns only the inspect
  // records, one printed line each. The frame count has to reach the last inspect entry of the
  // timeline, or its line is absent from the result. A scene that is refused throws out of here
  // and fails the test.
  std::vector<std::string> Play(const std::string& text, int frames) {
    scene::LoadSceneText(world, registry, text, "inspect.json");
    world.StartUp();
    world.Run(frames);
    return testing_support::RecordLines(world, {engine::RecordKind::Inspect});
  }
  // Declared before the world, so it is built first and destroyed after it.
  engine::Registry registry;
  testing_support::CapturingWorld world;
};

// Both cameras have the same name, so only the full path "B/Eye" tells which one a reference
// means. Four entries in one frame cover the four forms of inspection: an object, a component, a
// machine and a single action.
TEST_F(InspectScene, ObjectsPrintTheirFlagsTagAndPathAndReferencesPrintAsPaths) {
  // Two cameras named "Eye" under different parents; the second parent is inactive.
  auto lines = Play(R"({ "objects": [
      { "name": "A", "children": [ { "name": "Eye", "components": [ { "type": "Camera" } ] } ] },
      { "name": "B", "active": false, "children": [ { "name": "Eye", "tag": "MainCamera",
          "components": [ { "type": "Camera" } ] } ] },
      { "name": "Res", "machines": [ { "name": "M",
          "variables": [ { "name": "seen", "type": "object", "value": "B/Eye" } ], "states": [ { "name": "S" },
            { "name": "Tell", "actions": [ { "type": "SendEvent",
                "fields": { "eventTarget": { "object": "B/Eye", "machine": "X" }, "sendEvent": null } } ] } ] } ],
        "components": [ { "type": "ResolutionManager", "enabled": false, "fields": { "cameraMain": "B/Eye" } } ] } ],
    "timeline": [
      { "frame": 1, "do": "inspect", "object": "B/Eye" },
      { "frame": 1, "do": "inspect", "object": "Res", "component": "ResolutionManager" },
      { "frame": 1, "do": "inspect", "object": "Res", "machine": "M" },
      { "frame": 1, "do": "inspect", "object": "Res", "machine": "M", "state": "Tell", "action": 0 } ] })",
                    1);
  ASSERT_EQ(lines.size(), 4u);
  // The object's own flag stays true while its parent B is inactive, which is why the two active
  // values differ.
  EXPECT_EQ(lines[0], "1 inspect B/Eye position=[0.0,0.0,0.0] rotation=[0.0,0.0,0.0] activeSelf=true "
                      "activeInHierarchy=false tag=\"MainCamera\" path=\"B/Eye\"");
  // Cuts the line before the first field this test doesn't care about, so the check covers the
  // enabled flag and the reference only.
  EXPECT_EQ(lines[1].substr(0, lines[1].find(" f_PreferResolution")),
            "1 inspect Res:ResolutionManager enabled=false cameraMain=\"B/Eye\"");
  // Actions are grouped under their state's name, and state "S", which has none, doesn't appear in
  // the group.
  EXPECT_EQ(lines[2], "1 inspect Res/M state=\"S\" seen=\"B/Eye\" "
                      "actions={\"Tell\":[{\"type\":\"SendEvent\",\"finished\":false}]}");
  // "Tell" is never entered, yet its action can be inspected by state and index. The keys of the
  // target print in alphabetical order, machine before object, although the scene writes them the
  // other way round.
  EXPECT_EQ(lines[3].substr(0, lines[3].find(" sendEvent")),
            "1 inspect Res/M/Tell[0] type=\"SendEvent\" finished=false eventTarget={\"machine\":\"X\",\"object\":\"B/Eye\"}");
}

// The two changes in frame 2 stand before that frame's inspect entry, so its line must already
// show them. Frame 1 gives the values from the settings for comparison.
TEST_F(InspectScene, AnEntryWithoutObjectPrintsTheEnginesScreenTimeAndQuality) {
  auto lines = Play(R"({ "settings": { "frameTime": 0.5, "timeScale": 2, "fixedDeltaTime": 0.25,
                                       "targetFrameRate": 30, "screen": [800, 600] },
    "services": { "rendering": { "antiAliasing": 4 } },
    "timeline": [ { "frame": 1, "do": "inspect" },
                  { "frame": 2, "do": "timeScale", "value": 0.5 },
                  { "frame": 2, "do": "screen", "width": 640, "height": 480 },
                  { "frame": 2, "do": "inspect" } ] })",
                    2);
  // Whole lines are compared, so this also checks that a new time scale (2.0 to 0.5) and screen
  // size leave the frame time, the fixed step, the target rate and the antialiasing as they were.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1 inspect (engine) width=800 height=600 fullScreen=true timeScale=2.0 frameTime=0.5 "
                       "fixedDeltaTime=0.25 targetFrameRate=30 antiAliasing=4",
                       "2 inspect (engine) width=640 height=480 fullScreen=true timeScale=0.5 frameTime=0.5 "
                       "fixedDeltaTime=0.25 targetFrameRate=30 antiAliasing=4"}));
}

// LEAVE is sent in frame 1 ahead of the inspect entry, so the first line already shows "Away"
// while the answer is still due. Frame 8 leaves ample room for the three frames of latency, and
// the wait of 100 keeps the action in "Away" unfinished in both lines.
TEST_F(InspectScene, AnAsyncBodyFinishingAfterItsStateWasLeftShowsItsActionFinished) {
  // The fetch answers three frames after the request; the state is left at frame 1.
  auto lines = Play(R"({ "services": { "analytics": { "defaultInstance": "present", "latency": { "frames": 3 },
                                                      "remoteValues": { "level": 7 } } },
    "objects": [ { "name": "D", "machines": [ { "name": "M", "events": [ "LEAVE" ],
      "variables": [ { "name": "level", "type": "int" } ],
      "states": [
        { "name": "Fetch", "actions": [ { "type": "PM_Nimbo_GetRemoteInt",
            "fields": { "keyName": "level", "storeValue": { "var": "level" } } } ], "transitions": { "LEAVE": "Away" } },
        { "name": "Away", "actions": [ { "type": "Wait", "fields": { "time": 100 } } ] } ] } ] } ],
    "timeline": [
      { "frame": 1, "do": "event", "object": "D", "machine": "M", "event": "LEAVE" },
      { "frame": 1, "do": "inspect", "object": "D", "machine": "M" },
      { "frame": 8, "do": "inspect", "object": "D", "machine": "M" } ] })",
                    8);
  // Between the two lines the active state stays the same. What changes is the variable, from 0 to
  // 7, and the finished flag of the action in the state that was left, so the late answer still
  // did its work.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1 inspect D/M state=\"Away\" level=0 actions={\"Fetch\":[{\"type\":\"PM_Nimbo_GetRemoteInt\","
                       "\"finished\":false}],\"Away\":[{\"type\":\"Wait\",\"finished\":false}]}",
                       "8 inspect D/M state=\"Away\" level=7 actions={\"Fetch\":[{\"type\":\"PM_Nimbo_GetRemoteInt\","
                       "\"finished\":true}],\"Away\":[{\"type\":\"Wait\",\"finished\":false}]}"}));
}

// The private state each component or action keeps, read at a chosen frame.
struct PrivateState {
  // Also becomes the last part of the test's name, so it must be unique within the suite and hold
  // only characters allowed in a C++ identifier.
  const char* name;
  std::string scene;  // objects, services and timeline of a scene with frameTime 0.5
  // At least the frame of the last inspect entry in the scene.
  int frames;
  std::vector<std::string> expected;  // each found, in order, in the inspect lines
};
// The test framework finds this overload by argument lookup and prints the case's name in its
// output. Without it the struct would be shown as raw bytes.
void PrintTo(const PrivateState& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because InspectScene already derives from Test.
// TestWithParam would bring in a second Test base.
class PrivateStateTest : public InspectScene, public ::testing::WithParamInterface<PrivateState> {};

// Checks fragments instead of whole lines, so a case can name just the state it is about and skip
// the fields in between.
TEST_P(PrivateStateTest, IsPrintedByInspection) {
  const PrivateState& c = GetParam();
  // The case's text is pasted in behind the settings, so it must be a list of JSON members without
  // outer braces and without settings of its own.
  auto lines = Play(R"({ "settings": { "frameTime": 0.5 }, )" + c.scene + "}", c.frames);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  size_t at = 0;
  for (const auto& e : c.expected) {
    // Each search begins where the last match ended, which ties equal fragments to different
    // readings. In the camera case "currentRotationX=10.0" occurs in frames 2 and 3, and the
    // second one is looked for only after "3 inspect" has been found.
    size_t found = all.find(e, at);
    // Must stop the test on a miss, because the next line would otherwise add to npos and wrap the
    // offset round.
    ASSERT_NE(found, std::string::npos) << "missing \"" << e << "\" after offset " << at << " in:\n" << all;
    at = found + e.size();
  }
}

// Frames last 0.5 s, which sets the inspect frames. For the ads, initialising ends at frame 3, the
// first load starts near frame 5 and fails near 6, and the reload 2 s later starts near 10 and
// fails near 11: one attempt at frame 8, two at 13. The rig turns 2 x 5 = 10 degrees. The touch
// timer reads 1.0 of its delay of 2 at frame 3. Neighbouring string literals without a comma
// between them form one fragment, so they must match without a gap.
INSTANTIATE_TEST_SUITE_P(
    Parts, PrivateStateTest,
    ::testing::Values(
        // Initialised at 1.5 s, the first loads 1 s later; every interstitial load fails after
        // 0.5 s, and each failure leaves one reload pending, counted (the first after 2 s).
        PrivateState{"AdsRetryState",
                     R"("services": { "consent": { "status": "notRequired", "delivery": "inline" },
                        "ads": { "init": { "result": "success", "afterFrames": 3 },
                                 "interstitial": { "loads": [ "failed" ], "loadSeconds": 0.5 } } },
                      "objects": [ { "name": "Ads", "components": [ { "type": "MediationAdsManager",
                          "fields": { "FsmName": "Flow" } } ],
                        "machines": [ { "name": "Flow", "states": [ { "name": "S" } ] } ] } ],
                      "timeline": [ { "frame": 1, "do": "inspect", "object": "Ads", "component": "MediationAdsManager" },
                                    { "frame": 8, "do": "inspect", "object": "Ads", "component": "MediationAdsManager" },
                                    { "frame": 13, "do": "inspect", "object": "Ads", "component": "MediationAdsManager" } ])",
                     13,
                     {"1 inspect Ads:MediationAdsManager enabled=true", "fsm=\"Ads/Flow\" interstitialAd=null "
                      "rewardedVideoAd=null isAdsEnabled=false _retryInterstitialAttempt=0",
                      "8 inspect Ads:MediationAdsManager", "interstitialAd=\"interstitial0001\" "
                      "rewardedVideoAd=\"rewardedvideo001\" isAdsEnabled=true _retryInterstitialAttempt=1 "
                      "_retryRewardedAttempt=0 _retryInterstitialScheduled=true _retryRewardedScheduled=false "
                      "_isLoadingInterstitial=false _isLoadingRewarded=false",
                      "13 inspect", "_retryInterstitialAttempt=2 _retryRewardedAttempt=0 "
                      "_retryInterstitialScheduled=true"}},
        // One frame of mouse movement turns the rig 10 degrees at once (damping 2 x 0.5 s); a
        // pause is remembered for the next frame.
        PrivateState{"CameraRigAnglesSpeedsAndFollowPoint",
                     R"("objects": [ { "name": "Target", "position": [4, 0, 2] },
                        { "name": "Pivot", "components": [ { "type": "CameraOrbit", "fields": { "orbitCamera": "Pivot/Cam",
                            "target": "Target", "rotationSpeed": 5, "inertiaDamp": 2 } } ],
                          "children": [ { "name": "Cam", "components": [ { "type": "Camera" } ] } ] } ],
                      "timeline": [ { "frame": 1, "do": "mouse", "button": true, "x": 2 },
                                    { "frame": 2, "do": "mouse", "button": false },
                                    { "frame": 2, "do": "inspect", "object": "Pivot", "component": "CameraOrbit" },
                                    { "frame": 2, "do": "set", "object": "Pivot", "component": "CameraOrbit",
                                      "field": "PauseRotate", "value": true },
                                    { "frame": 3, "do": "inspect", "object": "Pivot", "component": "CameraOrbit" } ])",
                     3,
                     {"2 inspect Pivot:CameraOrbit", "currentRotationX=10.0 currentRotationY=0.0 velocityX=10.0 "
                      "velocityY=0.0 currentTargetPosition=[4.0,0.0,2.0] wasPausedLastFrame=false",
                      "3 inspect Pivot:CameraOrbit", "currentRotationX=10.0", "wasPausedLastFrame=true"}},
        // The size recorded at creation stays when the screen changes.
        PrivateState{"ResolutionManagerStartUpSize",
                     R"("objects": [ { "name": "R", "components": [ { "type": "ResolutionManager" } ] } ],
                      "timeline": [ { "frame": 1, "do": "screen", "width": 720, "height": 1280 },
                                    { "frame": 2, "do": "inspect", "object": "R", "component": "ResolutionManager" } ])",
                     2, {"2 inspect R:ResolutionManager enabled=true", "f_WidthDefaulMaxResoultion=1080.0 "
                                                                       "f_HeightDefaultMaxResolution=1920.0"}},
        // Two fingers down at once: the finger rule takes the slot count; the event went.
        PrivateState{"PinchGestureState",
                     R"("objects": [ { "name": "Cam", "tag": "MainCamera", "components": [ { "type": "Camera" } ] },
                        { "name": "D", "machines": [ { "name": "Zoom", "events": [ "PINCHED" ], "states": [
                          { "name": "Pinch", "actions": [ { "type": "CameraPinchZoomAdvance",
                              "fields": { "activate": true, "sendExternalEvent": "PINCHED" } } ] } ] } ] } ],
                      "timeline": [ { "frame": 1, "do": "pinch", "x": 500, "y": 500, "step": 10, "frames": 3 },
                                    { "frame": 3, "do": "inspect", "object": "D", "machine": "Zoom",
                                      "state": "Pinch", "action": 0 },
                                    { "frame": 7, "do": "inspect", "object": "D", "machine": "Zoom",
                                      "state": "Pinch", "action": 0 } ])",
                     7,
                     {"3 inspect D/Zoom/Pinch[0] type=\"CameraPinchZoomAdvance\" finished=false useMainCamera=true",
                      "fingerIdCountRule=2 tCount=2 temp=true temp2=true tInt=2",
                      "7 inspect D/Zoom/Pinch[0]", "tCount=0 temp=false temp2=false tInt=2"}},
        // The screen size taken at entry, and the delay's timer.
        PrivateState{"TouchInfoScreenSizeAndTimer",
                     R"("objects": [ { "name": "D", "machines": [ { "name": "Touch", "states": [
                          { "name": "Read", "actions": [ { "type": "GetTouchInfo2", "fields": { "delay": 2 } } ] } ] } ] } ],
                      "timeline": [ { "frame": 1, "do": "screen", "width": 720, "height": 1280 },
                                    { "frame": 3, "do": "inspect", "object": "D", "machine": "Touch",
                                      "state": "Read", "action": 0 } ])",
                     3, {"3 inspect D/Touch/Read[0] type=\"GetTouchInfo2\" finished=false",
                         "screenWidth=1080.0 screenHeight=1920.0 timer=1.0 delayOver=false"}}),
    [](const ::testing::TestParamInfo<PrivateState>& info) { return std::string(info.param.name); });

// Scene data may not set a read-only inspection value, wherever it tries.
struct ReadOnlySet {
  const char* name;
  // The objects are the elements of an array without its brackets, while the timeline is a
  // complete array, "[]" when a case doesn't need one.
  std::string objects, timeline;
  // Pieces the error must contain, in whatever order.
  std::vector<std::string> mentions;
};
void PrintTo(const ReadOnlySet& c, std::ostream* os) { *os << c.name; }

class ReadOnlySetTest : public InspectScene, public ::testing::WithParamInterface<ReadOnlySet> {};

// Only loads the scene and never starts the world, so the refusal has to come at load time, even
// for a timeline entry set for frame 1 or an action that would run later.
TEST_P(ReadOnlySetTest, IsRefusedWithAnErrorNamingFileObjectAndField) {
  const ReadOnlySet& c = GetParam();
  // Stays empty when the load throws nothing, which is how acceptance is recognised below.
  std::string error;
  try {
    scene::LoadSceneText(world, registry, R"({ "objects": [ )" + c.objects + R"( ], "timeline": )" + c.timeline + "}",
                         "inspect.json");
  } catch (const scene::SceneError& e) {
    // Just SceneError is caught. An exception of another type leaves the body and fails the test
    // by itself.
    error = e.what();
  }
  // Ends the test on acceptance, since looking for the pieces in an empty text would only add
  // noise.
  ASSERT_FALSE(error.empty()) << "the scene was accepted";
  for (const auto& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << "missing \"" << m << "\" in: " << error;
}

// A plain component that sets no fields, so in the two cases using it the refusal can come only
// from the timeline entry or the action.
const std::string ADS = R"({ "name": "Ads", "components": [ { "type": "MediationAdsManager" } ] })";

// One case for each place that can write a value: a component's fields, an action's fields, a
// timeline "set" entry and a SetField action. The values given are ordinary numbers and booleans,
// so it is the field that is refused. For SetField the error names object 'D', which holds the
// action, and not its target 'Ads'. For the timeline it names the entry by an index that starts at
// 0.
INSTANTIATE_TEST_SUITE_P(
    Everywhere, ReadOnlySetTest,
    ::testing::Values(
        ReadOnlySet{"ComponentFields",
                    R"({ "name": "Ads", "components": [ { "type": "MediationAdsManager",
                         "fields": { "_retryRewardedAttempt": 3 } } ] })",
                    "[]",
                    {"inspect.json: ", "object 'Ads'", "field '_retryRewardedAttempt'",
                     "read-only inspection value of MediationAdsManager"}},
        ReadOnlySet{"ActionFields",
                    R"({ "name": "D", "machines": [ { "name": "M", "states": [ { "name": "S", "actions": [
                         { "type": "CameraPinchZoomAdvance", "fields": { "tInt": 3 } } ] } ] } ] })",
                    "[]", {"inspect.json: ", "object 'D'", "field 'tInt'", "read-only inspection value"}},
        ReadOnlySet{"TimelineSet", ADS,
                    R"([ { "frame": 1, "do": "set", "object": "Ads", "component": "MediationAdsManager",
                           "field": "isAdsEnabled", "value": true } ])",
                    {"inspect.json: timeline[0] (set), object 'Ads'", "field 'isAdsEnabled'", "read-only"}},
        ReadOnlySet{"SetFieldAction",
                    ADS + R"(, { "name": "D", "machines": [ { "name": "M", "states": [ { "name": "S", "actions": [
                         { "type": "SetField", "fields": { "gameObject": "Ads", "component": "MediationAdsManager",
                           "field": "_isLoadingRewarded", "value": true } } ] } ] } ] })",
                    "[]", {"inspect.json: ", "object 'D'", "'_isLoadingRewarded'", "read-only"}}),
    [](const ::testing::TestParamInfo<ReadOnlySet>& info) { return std::string(info.param.name); });

}  // namespace
