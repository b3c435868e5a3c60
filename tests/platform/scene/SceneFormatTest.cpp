// What scene data means: variable values of every type, object references by name and by
// path, and timeline entries applied at the start of their frame in the order listed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/Binding.h"
#include "fsm/Fsm.h"
#include "platform/RecordText.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

// Each test loads a scene from JSON text, then reads the effects back from components or from the
// records the world captures. SceneFormatTest registers Pointer, Probe and one enumeration first,
// because the scene text refers to them by those names. Pointer holds references that loading
// fills in. Probe appends a line to its list in each Update or Look, so a test can run some frames
// and compare the whole history, including frames that left no line.
class Pointer : public engine::Component {
 public:
  engine::Ref<engine::GameObject> first, second;
  engine::Ref<engine::Camera> camera;
  // These names are the keys the scene text uses under "fields". A path can fill either kind of
  // reference: "B/Eye" gives the GameObject for second and the Camera on it for camera.
  static void Bind(engine::TypeBuilder<Pointer>& b) {
    b.Field("first", &Pointer::first).Field("second", &Pointer::second).Field("camera", &Pointer::camera);
  }
};

// Writes what it sees each frame.
class Probe : public engine::Component {
 public:
  int level = 0;
  std::vector<std::string> seen;
  void Double() { level *= 2; }
  void Add(int n) { level += n; }
  // Touch 0 is read after TouchCount shows there is one. The key part joins two answers:
  // "downheld" on the frame of the press, "held" while it stays down, "-" when up. The mouse axis
  // follows without a space, so "-0" means button up and axis 0, not a negative number.
  std::string Input() const {
    const engine::Input& in = GetWorld().GetInput();
    std::string touch = in.TouchCount() ? fmt::format("{}@{},{}", in.GetTouch(0).fingerId, in.GetTouch(0).position.x,
                                                      in.GetTouch(0).position.y)
                                        : "-";
    return fmt::format("touch {} key {}{} mouse {}{}", touch, in.GetKeyDown("Space") ? "down" : "",
                       in.GetKey("Space") ? "held" : "-", in.GetMouseButton(0) ? "pressed" : "-", in.GetAxis("Mouse X"));
  }
  void Update() override {
    engine::World& w = GetWorld();
    seen.push_back(fmt::format("{} {} screen {} dt {} level {}", w.Frame(), Input(), w.GetScreen().width,
                               w.GetTime().deltaTime, level));
  }
  // What an operation invoked by name sees.
  void Look() { seen.push_back(fmt::format("{} look {}", GetWorld().Frame(), Input())); }
  // Op makes a method callable by its text name: the timeline's "invoke" and a machine's
  // CallOperation action both reach Look this way.
  static void Bind(engine::TypeBuilder<Probe>& b) {
    b.Field("level", &Probe::level).Op("Double", &Probe::Double).Op("Add", &Probe::Add).Op("Look", &Probe::Look);
  }
};

class SceneFormatTest : public ::testing::Test {
 protected:
  // Angry is 7 rather than 1, so an expected 7 proves that the member's value was stored and not
  // its position in the list.
  SceneFormatTest() {
    scene::RegisterPlatformTypes(reg);
    reg.Register<Pointer>("Pointer");
    reg.Register<Probe>("Probe");
    reg.RegisterEnum("Enums.Mood", {{"Calm", 0}, {"Angry", 7}});
  }
  void Load(const std::string& text) { scene::LoadSceneText(world, reg, text, "format.json"); }
  engine::Registry reg;
  testing_support::CapturingWorld world;
};

TEST_F(SceneFormatTest, VariablesHoldValuesOfEveryTypeAndMayNameLaterObjects) {
  // Hero is listed after D, so variable o has to be resolved against an object that comes later.
  // JSON has no numerals for NaN and the infinities, so they are written as texts.
  Load(R"({ "objects": [ { "name": "D", "machines": [ { "name": "M",
    "variables": [
      { "name": "b", "type": "bool", "value": true },
      { "name": "i", "type": "int", "value": -3 },
      { "name": "f", "type": "float", "value": 2.5 },
      { "name": "nan", "type": "float", "value": "NaN" },
      { "name": "inf", "type": "float", "value": "-Infinity" },
      { "name": "s", "type": "string", "value": "hi" },
      { "name": "v", "type": "vector3", "value": [1, 2, "Infinity"] },
      { "name": "o", "type": "object", "value": "Hero" },
      { "name": "none", "type": "object" },
      { "name": "e", "type": "enum", "enumType": "Enums.Mood", "value": "Angry" },
      { "name": "en", "type": "enum", "enumType": "Enums.Mood", "value": 0 },
      { "name": "ints", "type": "array", "elementType": "int", "value": [1, 2] },
      { "name": "moods", "type": "array", "elementType": "enum", "enumType": "Enums.Mood", "value": ["Angry", "Calm"] }
    ],
    "states": [ { "name": "S" } ] } ] }, { "name": "Hero" } ],
    "timeline": [ { "frame": 1, "do": "inspect", "object": "D", "machine": "M" } ] })");
  world.Run(1);
  // Enumeration values come out as numbers however they were written: "Angry" as 7, 0 as 0. An
  // object variable without a value shows null, and S is current although the machine names no
  // start state.
  EXPECT_EQ(testing_support::RecordLines(world, {engine::RecordKind::Inspect}),
            std::vector<std::string>{"1 inspect D/M state=\"S\" b=true i=-3 f=2.5 nan=\"NaN\" inf=\"-Infinity\" s=\"hi\" "
                                     "v=[1.0,2.0,\"Infinity\"] o=\"Hero\" none=null e=7 en=0 ints=[1,2] moods=[7,0]"});
}

TEST_F(SceneFormatTest, ObjectsAreReferencedByNameOrPathAndMayComeLater) {
  Load(R"({ "objects": [
    { "name": "P", "components": [ { "type": "Pointer",
        "fields": { "first": "Eye", "second": "B/Eye", "camera": "B/Eye" } } ] },
    { "name": "A", "children": [ { "name": "Eye", "components": [ { "type": "Camera" } ] } ] },
    { "name": "B", "children": [ { "name": "Eye", "components": [ { "type": "Camera" } ] } ] } ] })");
  auto* p = world.FindObject("P")->GetComponent<Pointer>();
  engine::GameObject* a = world.FindObject("A");
  engine::GameObject* b = world.FindObject("B");
  // Two objects are called Eye. The bare name takes the first one listed, under A; the path is
  // what reaches the one under B. No frame has been run, so the references are usable as soon as
  // loading returns.
  EXPECT_EQ(p->first.Raw(), a->Children()[0]);
  EXPECT_EQ(p->second.Raw(), b->Children()[0]);
  EXPECT_EQ(p->camera.Raw(), b->Children()[0]->GetComponent<engine::Camera>());
}

TEST_F(SceneFormatTest, TimelineEntriesApplyAtTheStartOfTheirFrameInTheOrderListed) {
  Load(R"({ "settings": { "frameTime": 0.5, "screen": [1000, 2000] },
    "objects": [ { "name": "P", "position": [1, 2, 3], "rotation": [0, 90, 0],
                   "components": [ { "type": "Probe" } ] } ],
    "timeline": [
      { "frame": 2, "do": "set", "object": "P", "component": "Probe", "field": "level", "value": 3 },
      { "frame": 2, "do": "invoke", "object": "P", "component": "Probe", "op": "Double" },
      { "frame": 3, "do": "invoke", "object": "P", "component": "Probe", "op": "Add", "arg": 1 },
      { "frame": 2, "do": "touches", "frames": 2, "touches": [ { "id": 3, "x": 10, "y": 20, "phase": "began" } ] },
      { "frame": 2, "do": "key", "key": "Space", "down": true },
      { "frame": 4, "do": "key", "key": "Space", "down": false },
      { "frame": 3, "do": "mouse", "button": true, "x": 1.5, "y": -2 },
      { "frame": 3, "do": "screen", "width": 800, "height": 600 },
      { "frame": 4, "do": "timeScale", "value": 0.5 },
      { "frame": 5, "do": "enable", "object": "P", "component": "Probe", "enabled": false },
      { "frame": 6, "do": "enable", "object": "P", "component": "Probe", "enabled": true },
      { "frame": 7, "do": "active", "object": "P", "active": false },
      { "frame": 1, "do": "inspect", "object": "P" },
      { "frame": 1, "do": "inspect", "object": "P", "component": "Probe" }
    ] })");
  world.Run(7);
  auto* probe = world.FindObject("P")->GetComponent<Probe>();
  // Frame 2 sets level to 3 and then doubles it to 6; the other order would give 3. The touch
  // spans frames 2 and 3, while the mouse axis falls back to 0 after one frame with the button
  // still pressed. A time scale of 0.5 turns dt 0.5 into 0.25. Frame 5 has no line because Probe
  // is disabled, frame 7 none because P is inactive.
  EXPECT_EQ(probe->seen, (std::vector<std::string>{
                             "1 touch - key - mouse -0 screen 1000 dt 0.5 level 0",
                             "2 touch 3@10,20 key downheld mouse -0 screen 1000 dt 0.5 level 6",
                             "3 touch 3@10,20 key held mouse pressed1.5 screen 800 dt 0.5 level 7",
                             "4 touch - key - mouse pressed0 screen 800 dt 0.25 level 7",
                             "6 touch - key - mouse pressed0 screen 800 dt 0.25 level 7",
                         }));
  // These entries are listed last but belong to frame 1, so they show level 0, before frame 2 sets
  // it.
  EXPECT_EQ(testing_support::RecordLines(world, {engine::RecordKind::Inspect}),
            (std::vector<std::string>{"1 inspect P position=[1.0,2.0,3.0] rotation=[0.0,90.0,0.0] activeSelf=true "
                                      "activeInHierarchy=true tag=\"Untagged\" path=\"P\"",
                                      "1 inspect P:Probe enabled=true level=0"}));
}

// Probe is disabled, so Update adds nothing and each line in seen comes from a Look, which can
// still be called by name.
TEST_F(SceneFormatTest, AFramesInputComesBeforeItsOtherEntriesWhateverTheirOrder) {
  // An event whose state invokes Look, and a direct invoke, listed before the frame's input.
  Load(R"({ "objects": [ { "name": "P", "components": [ { "type": "Probe", "enabled": false } ],
      "machines": [ { "name": "M", "events": [ "GO" ], "states": [
        { "name": "Idle", "transitions": { "GO": "Looking" } },
        { "name": "Looking", "actions": [ { "type": "CallOperation",
            "fields": { "component": "Probe", "op": "Look" } } ] } ] } ] } ],
    "timeline": [
      { "frame": 2, "do": "event", "object": "P", "machine": "M", "event": "GO" },
      { "frame": 2, "do": "invoke", "object": "P", "component": "Probe", "op": "Look" },
      { "frame": 2, "do": "touches", "touches": [ { "id": 3, "x": 10, "y": 20, "phase": "began" } ] },
      { "frame": 2, "do": "key", "key": "Space", "down": true },
      { "frame": 2, "do": "mouse", "button": true, "x": 1.5 },
      { "frame": 4, "do": "invoke", "object": "P", "component": "Probe", "op": "Look" },
      { "frame": 4, "do": "drag", "id": 7, "x": 5, "y": 6 },
      { "frame": 4, "do": "mouseDrag", "x": 2.5 }
    ] })");
  world.Run(4);
  auto* probe = world.FindObject("P")->GetComponent<Probe>();
  // Both Looks of frame 2 see that frame's input. By frame 4 the first touch has ended and the
  // drag supplies touch 7, while Space, which no entry releases, is still held.
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"2 look touch 3@10,20 key downheld mouse pressed1.5",
                                                   "2 look touch 3@10,20 key downheld mouse pressed1.5",
                                                   "4 look touch 7@5,6 key held mouse pressed2.5"}));
}

}  // namespace
