// Editor marks in scene data: a field the editor offers only variables for refuses a fixed value
// at load; required fields and slider ranges are hints that scene data may ignore.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

// One machine "M" with an int variable "n" (5), a float "f" and a bool "b", whose only state holds
// the given action.
std::string SceneWith(const std::string& type, const std::string& fields) {
  return fmt::format(R"({{ "objects": [ {{ "name": "Director", "machines": [ {{ "name": "M",
    "variables": [ {{ "name": "n", "type": "int", "value": 5 }}, {{ "name": "f", "type": "float" }},
                   {{ "name": "b", "type": "bool" }} ],
    "events": [ "OK", "FAIL" ],
    "states": [ {{ "name": "S", "actions": [ {{ "type": "{}", "fields": {} }} ] }} ] }} ] }} ] }})",
                     type, fields);
}

struct MarkCase {
  const char* name;
  const char* type;
  const char* fields;
  const char* refusedField;  // null: the scene loads
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class EditorMarksInScenes : public ::testing::TestWithParam<MarkCase> {
 protected:
  EditorMarksInScenes() {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
  }
  engine::Registry registry;
  engine::World world;
};

TEST_P(EditorMarksInScenes, VariableOnlyIsEnforcedOtherMarksAreHints) {
  const MarkCase& c = GetParam();
  auto load = [&] { scene::LoadSceneText(world, registry, SceneWith(c.type, c.fields), "marks.json"); };
  if (!c.refusedField) {
    EXPECT_NO_THROW(load());
    return;
  }
  try {
    load();
    ADD_FAILURE() << "loaded";
  } catch (const scene::SceneError& e) {
    std::string what = e.what();
    for (const std::string& part : {std::string("marks.json"), std::string("object 'Director'"),
                                   fmt::format("field '{}'", c.refusedField), std::string("must be bound to a variable")})
      EXPECT_NE(what.find(part), std::string::npos) << what << "\n  lacks: " << part;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorMarksInScenes,
    ::testing::Values(
        MarkCase{"PowerResultFixed", "ValueDegree", R"({ "value": 2, "degree": 3, "result": 8 })", "result"},
        MarkCase{"PowerResultBound", "ValueDegree", R"({ "value": 2, "degree": 3, "result": { "var": "n" } })", nullptr},
        MarkCase{"PowerResultUnset", "ValueDegree", R"({ "value": 2, "degree": 3, "result": null })", nullptr},
        MarkCase{"TouchOutputFixed", "GetTouchInfo2", R"({ "storeX": { "var": "f" }, "storeTapCount": 1 })",
                 "storeTapCount"},
        MarkCase{"RemoteIntFixed", "PM_Nimbo_GetRemoteInt", R"({ "keyName": "lives", "storeValue": 3 })", "storeValue"},
        MarkCase{"RemoteBoolFixed", "PM_Nimbo_GetRemoteBool", R"({ "keyName": "vip", "storeValue": false })",
                 "storeValue"},
        MarkCase{"RemoteBoolBound", "PM_Nimbo_GetRemoteBool", R"({ "keyName": "vip", "storeValue": { "var": "b" } })",
                 nullptr},
        // Hints only: a value beyond the slider, an empty required field, a required field left unset.
        MarkCase{"DelayBeyondSlider", "GetTouchInfo2", R"({ "delay": 25 })", nullptr},
        MarkCase{"RequiredNameEmpty", "PM_NimboLogSimpleEvent", R"({ "eventName": "" })", nullptr},
        MarkCase{"RequiredBaseUnset", "ValueDegree", R"({ "value": null, "result": { "var": "n" } })", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A bound output does its work: the power lands in the variable.
TEST_F(EditorMarksInScenes, BoundResultReceivesThePower) {
  scene::LoadSceneText(world, registry,
                       SceneWith("ValueDegree", R"({ "value": 2, "degree": 10, "result": { "var": "n" } })"),
                       "marks.json");
  world.StartUp();
  fsm::Fsm* m = fsm::Fsm::Find(*world.FindObject("Director"), "M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FindVariable("n")->value.i, 1024);
}

}  // namespace
