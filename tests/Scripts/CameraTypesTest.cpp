// What scene data sees of the camera and touch types: names, stored fields in order with
// their defaults and editor groups, and the operations reachable by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/Binding.h"
#include "scene/PlatformTypes.h"

namespace {

using nlohmann::json;

// Checks each type's registered description against a table row, then checks an instance built
// from that description. The fixture fills a fresh registry for every row, and the test looks the
// type up by name, compares its descriptor, creates an instance and serialises it to JSON. JSON
// objects compare without regard to key order, so field order has a test of its own that compares
// name lists. The last test pins tooltip texts. Those two plain tests register the game types
// alone, without the platform types.
struct TypeCase {
  const char* name;
  engine::TypeKind kind;
  const char* category;
  const char* help;
  // Compared as a whole object, so a field added to the type fails the test until it is listed
  // here, and so does a row entry the type no longer writes. A null entry expects JSON null to be
  // written, not the key to be left out.
  json defaults;  // every stored field
  // Holds just the fields that carry a heading, in declaration order. Fields under the same
  // heading that don't open it have an empty group and are not listed.
  std::vector<std::pair<std::string, std::string>> groups;  // field -> heading it opens
  // Compared in registration order. An empty list is a check too: it expects the type to offer no
  // public operation.
  std::vector<std::string> publicOps;
};

class CameraTypes : public ::testing::TestWithParam<TypeCase> {
 protected:
  // GoogleTest builds a new fixture object for each row, so registration starts from an empty
  // registry every time and no row sees types left by another.
  void SetUp() override {
    scene::RegisterPlatformTypes(reg);
    RegisterGameTypes(reg);
  }
  engine::Registry reg;
};

TEST_P(CameraTypes, SceneDataInterface) {
  const TypeCase& c = GetParam();
  const engine::TypeInfo* t = reg.FindType(c.name);
  // Must be an assertion that ends the test, because everything below dereferences t.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, c.kind);
  EXPECT_EQ(t->category, c.category);
  EXPECT_EQ(t->help, c.help);

  for (const auto& f : t->fields) EXPECT_TRUE(f.stored) << f.name;

  std::vector<std::pair<std::string, std::string>> groups;
  // Dropping the empty groups leaves one pair per heading. For CameraOrbit the ten fields reduce
  // to three pairs: orbitCamera, rotationSpeed and followSmoothness.
  for (const auto& f : t->fields)
    if (!f.group.empty()) groups.emplace_back(f.name, f.group);
  EXPECT_EQ(groups, c.groups);

  std::vector<std::string> ops;
  // Operations that are not public are skipped, so adding one to a type leaves this test passing.
  for (const auto& o : t->ops)
    if (o.isPublic) ops.push_back(o.name);
  EXPECT_EQ(ops, c.publicOps);

  // Defaults as a freshly placed instance has them (actions: after their reset step).
  auto instance = t->Create();
  instance->ResetToEditorDefaults();
  json written;
  engine::WriteFields(*instance, written);
  // Floating values are compared exactly. A float 0.1 merely widened to double would be about
  // 0.1000000015 and differ from the 0.1 in the table, so WriteFields has to produce the short
  // decimal value.
  EXPECT_EQ(written, c.defaults);
}

// In the defaults, a braced list made up of pairs that start with a string becomes a JSON object,
// while {0, 0} becomes the array [0, 0]. The type name doubles as the test name suffix, so it must
// be unique among the rows and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Camera, CameraTypes,
    ::testing::Values(
        TypeCase{"CameraOrbit",
                 engine::TypeKind::Component,
                 "",
                 "",
                 {{"orbitCamera", nullptr},
                  {"target", nullptr},
                  {"rotationSpeed", 5.0},
                  {"inertiaDamp", 2.0},
                  {"minHeightAngle", -20.0},
                  {"maxHeightAngle", 60.0},
                  {"invertVertical", true},
                  {"followSmoothness", 0.1},
                  {"yOffset", 1.5},
                  {"PauseRotate", false}},
                 {{"orbitCamera", "References"},
                  {"rotationSpeed", "Rotation Settings"},
                  {"followSmoothness", "Follow Settings"}},
                 {"ResetCameraPivot"}},
        TypeCase{"CameraPinchZoomAdvance",
                 engine::TypeKind::Action,
                 "Device",
                 "Advance pinch zoom the main camera (Touch zoom)",
                 {{"useMainCamera", true},
                  {"gameObject", nullptr},
                  {"perspectiveZoomSpeed", 0.5},
                  {"orthoZoomSpeed", 0.5},
                  {"minSizeClamp", 0.1},
                  {"maxSizeClamp", 179.9},
                  {"pinchZoomActive", false},
                  {"activate", false},
                  {"eventTarget", "self"},
                  {"sendExternalEvent", nullptr},
                  {"delay", nullptr},
                  {"fingerId", {0, 0}},
                  {"fingerIdCount", nullptr},
                  {"activateIfFingerCount", true}},
                 {{"useMainCamera", "Setup"},
                  {"perspectiveZoomSpeed", "Camera Zoom speed"},
                  {"minSizeClamp", "Camera FOV/Size clamp"},
                  {"pinchZoomActive", "Set Bool"},
                  {"activate", "Send Events if above bool change"},
                  {"fingerId", "Store Finger Id (x)"}},
                 {"RunPinch"}},
        TypeCase{"GetTouchInfo2",
                 engine::TypeKind::Action,
                 "Device",
                 "Gets info on a touch event.",
                 {{"fingerId", nullptr},
                  {"normalize", true},
                  {"storePosition", nullptr},
                  {"storeX", nullptr},
                  {"storeY", nullptr},
                  {"storeDeltaPosition", nullptr},
                  {"storeDeltaX", nullptr},
                  {"storeDeltaY", nullptr},
                  {"storeDeltaTime", nullptr},
                  {"storeTapCount", nullptr},
                  {"delay", nullptr},
                  {"everyFrame", true}},
                 {},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Needed beside the defaults check, which would still pass if two fields swapped places.
TEST(CameraTypesOrder, FieldsInDeclarationOrder) {
  engine::Registry reg;
  RegisterGameTypes(reg);
  // Takes every field, whatever its flags or group, so the lists below must be complete as well as
  // ordered.
  auto names = [&](const char* type) {
    std::vector<std::string> out;
    for (const auto& f : reg.FindType(type)->fields) out.push_back(f.name);
    return out;
  };
  EXPECT_EQ(names("CameraOrbit"),
            (std::vector<std::string>{"orbitCamera", "target", "rotationSpeed", "inertiaDamp", "minHeightAngle",
                                      "maxHeightAngle", "invertVertical", "followSmoothness", "yOffset",
                                      "PauseRotate"}));
  EXPECT_EQ(names("CameraPinchZoomAdvance"),
            (std::vector<std::string>{"useMainCamera", "gameObject", "perspectiveZoomSpeed", "orthoZoomSpeed",
                                      "minSizeClamp", "maxSizeClamp", "pinchZoomActive", "activate", "eventTarget",
                                      "sendExternalEvent", "delay", "fingerId", "fingerIdCount",
                                      "activateIfFingerCount"}));
  EXPECT_EQ(names("GetTouchInfo2"),
            (std::vector<std::string>{"fingerId", "normalize", "storePosition", "storeX", "storeY",
                                      "storeDeltaPosition", "storeDeltaX", "storeDeltaY", "storeDeltaTime",
                                      "storeTapCount", "delay", "everyFrame"}));
}

TEST(CameraTypesHelp, TooltipsScenesShow) {
  engine::Registry reg;
  RegisterGameTypes(reg);
  const engine::TypeInfo* touch = reg.FindType("GetTouchInfo2");
  EXPECT_EQ(touch->FindField("normalize")->tooltip,
            "If true, all screen coordinates are returned normalized (0-1), otherwise in pixels.");
  EXPECT_EQ(touch->FindField("delay")->tooltip, "Optional delay in seconds.");
  // A reverse search limited to position 0 can match nowhere but at the start, so this is a prefix
  // test: it gives 0 on a match and npos otherwise. The rest of the tooltip may change freely.
  EXPECT_EQ(touch->FindField("fingerId")->tooltip.rfind("Filter by a Finger ID.", 0), 0u);
  const engine::TypeInfo* pinch = reg.FindType("CameraPinchZoomAdvance");
  EXPECT_EQ(pinch->FindField("sendExternalEvent")->tooltip,
            "The event to send. NOTE: Events must be marked Global to send between FSMs.");
  // The trailing space belongs to the expected text, and trimming it on either side fails the
  // comparison.
  EXPECT_EQ(pinch->FindField("eventTarget")->tooltip, "Where to send the event. ");
}

}  // namespace
