// Bad scene data is refused before the first frame with an error naming the file, the object
// and the field; calls and sets by name report what went wrong.
#include <gtest/gtest.h>

#include <ostream>

#include <nlohmann/json.hpp>

#include "engine/Binding.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

// Scenes below are completed by wrapping `objects` and `timeline` around a small world:
// "Cam" has a Camera; "Director" has machine "Flow" with a float, a string and an int variable,
// events GO and STOP, states Idle (-> Busy on GO) and Busy.
std::string Scene(const std::string& directorStates, const std::string& timeline = "[]",
                  const std::string& extraObjects = "") {
  // The three arguments are pasted in as raw JSON. directorStates and timeline must each be a
  // whole array. extraObjects lands right behind Director's closing brace inside the "objects"
  // array, so unless it is empty it must begin with a comma, as in `, { "name": "Ads", ... }`;
  // without it the case would only test malformed JSON.
  return R"({ "objects": [
    { "name": "Cam", "components": [ { "type": "Camera" } ] },
    { "name": "Director", "machines": [ { "name": "Flow",
      "variables": [ { "name": "delay", "type": "float", "value": 1 }, { "name": "label", "type": "string" },
                     { "name": "count", "type": "int", "value": 2 } ],
      "events": ["GO", "STOP"], "start": "Idle",
      "states": )" + directorStates + R"( } ] } )" + extraObjects + R"( ],
    "timeline": )" + timeline + " }";
}

// Valid states for cases whose mistake lies elsewhere, in an extra object or in the timeline. GO
// is a declared event, Busy exists and Idle matches the "start" in Scene, so the state machine
// adds no error that could be reported first.
const std::string OK_STATES = R"([ { "name": "Idle", "transitions": { "GO": "Busy" } }, { "name": "Busy" } ])";

// Puts the action text into Idle as its only action, which is why the message for an unknown type
// can be expected to name state 'Idle' and actions[0]. The rest of the states is valid, so the
// action is the one thing wrong.
std::string WithAction(const std::string& action) {
  return R"([ { "name": "Idle", "actions": [ )" + action + R"( ], "transitions": { "GO": "Busy" } }, { "name": "Busy" } ])";
}

// One refused scene. The message is checked by fragments, not as a whole, so wording between the
// fragments may change without touching the cases.
struct BadScene {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores; GoogleTest rejects other names.
  const char* name;
  std::string text;
  std::vector<std::string> mentions;  // besides the file name
};
// GoogleTest finds this through the namespace of BadScene and uses it where it prints a parameter.
// Without it a failing or listed case would show the raw bytes of the struct.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.name; }

class BadSceneTest : public ::testing::TestWithParam<BadScene> {};

// Loads the text into a fresh registry and world, so no case can see objects or types left by
// another. No frame is run: mistakes in entries for frame 3 must already be found by the load.
TEST_P(BadSceneTest, IsRefusedWithAnErrorNamingFileObjectAndField) {
  const BadScene& c = GetParam();
  engine::Registry reg;
  // Must come before the load, since the registry handed to the loader is otherwise empty and even
  // the valid parts of a scene would name unknown types.
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  std::string error;
  try {
    scene::LoadSceneText(world, reg, c.text, "bad.json");
  } catch (const scene::SceneError& e) {
    // The text is copied because the exception is gone after the handler. An exception that is not
    // a SceneError is not caught here; it leaves the test body and GoogleTest reports the case as
    // failed.
    error = e.what();
  }
  // Stays empty when the load returns normally. This is an ASSERT since the checks below would
  // only repeat the failure for an empty text.
  ASSERT_FALSE(error.empty()) << "the scene was accepted";
  // The prefix is the name passed to LoadSceneText, followed by a colon and a space.
  EXPECT_TRUE(error.starts_with("bad.json: ")) << error;
  // The order of the fragments in the message is not checked. The whole message is printed on a
  // mismatch, so the missing part can be compared with what was said.
  for (const auto& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << "missing \"" << m << "\" in: " << error;
}

// Two key/value pairs without braces, to be spliced into a timeline entry. The text before it must
// end in a comma and the text after it must begin with one.
const std::string T_CAM = R"("object": "Cam", "component": "Camera")";

// Cases that cannot be built from Scene's valid frame write out the whole document, such as a
// wrong variable type or start state. Values are not converted to fit: "3" is refused for an int
// variable because it is a string, and 1.5 because it is not whole. An example: SetField with
// "zoom" on Camera must name 'field' as the field at fault, since that holds the bad name, and not
// 'value'. "UnknownKey" misspells "objects", and "MalformedJson" has a comma after its last
// member. The closing lambda turns the case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneTest,
    ::testing::Values(
        BadScene{"UnknownComponentType", Scene(OK_STATES, "[]", R"(, { "name": "Ads", "components": [ { "type": "Nope" } ] })"),
                 {"object 'Ads'", "components[0]", "unknown component type 'Nope'"}},
        BadScene{"UnknownActionType", Scene(WithAction(R"({ "type": "Nope" })")),
                 {"object 'Director'", "machine 'Flow'", "state 'Idle'", "actions[0]", "unknown action type 'Nope'"}},
        BadScene{"UnknownComponentField",
                 Scene(OK_STATES, "[]", R"(, { "name": "Eye", "components": [ { "type": "Camera", "fields": { "zoom": 2 } } ] })"),
                 {"object 'Eye'", "component Camera", "unknown field 'zoom' of Camera"}},
        BadScene{"UnknownActionField", Scene(WithAction(R"({ "type": "Wait", "fields": { "duration": 2 } })")),
                 {"object 'Director'", "state 'Idle'", "action Wait", "unknown field 'duration' of Wait"}},
        BadScene{"WronglyTypedComponentValue",
                 Scene(OK_STATES, "[]",
                       R"(, { "name": "Eye", "components": [ { "type": "Camera", "fields": { "orthographicSize": "big" } } ] })"),
                 {"object 'Eye'", "field 'orthographicSize'", "expected a number", "(float)"}},
        BadScene{"WronglyTypedActionValue", Scene(WithAction(R"({ "type": "Wait", "fields": { "time": true } })")),
                 {"object 'Director'", "action Wait", "field 'time'", "expected a number"}},
        BadScene{"WronglyTypedVariableValue",
                 R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow",
                      "variables": [ { "name": "count", "type": "int", "value": "3" } ], "states": [ { "name": "Idle" } ] } ] } ] })",
                 {"object 'Director'", "machine 'Flow'", "variable 'count'", "expected a whole number"}},
        BadScene{"UnknownVariableType",
                 R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow",
                      "variables": [ { "name": "count", "type": "long" } ], "states": [ { "name": "Idle" } ] } ] } ] })",
                 {"object 'Director'", "variable 'count'", "unknown variable type 'long'"}},
        BadScene{"BindingToAnUnknownVariable", Scene(WithAction(R"({ "type": "Wait", "fields": { "time": { "var": "nope" } } })")),
                 {"object 'Director'", "field 'time'", "no variable 'nope' in machine 'Flow'"}},
        BadScene{"BindingToAVariableOfAnotherType",
                 Scene(WithAction(R"({ "type": "Wait", "fields": { "time": { "var": "label" } } })")),
                 {"object 'Director'", "field 'time'", "variable 'label' is string, expected float"}},
        BadScene{"UnknownEventInATransition",
                 Scene(R"([ { "name": "Idle", "transitions": { "JUMP": "Busy" } }, { "name": "Busy" } ])"),
                 {"object 'Director'", "state 'Idle'", "transition on unknown event 'JUMP'"}},
        BadScene{"UnknownEventInAnEventField", Scene(WithAction(R"({ "type": "Wait", "fields": { "finishEvent": "JUMP" } })")),
                 {"object 'Director'", "field 'finishEvent'", "unknown event 'JUMP'"}},
        BadScene{"UnknownStateInATransition",
                 Scene(R"([ { "name": "Idle", "transitions": { "GO": "Nowhere" } }, { "name": "Busy" } ])"),
                 {"object 'Director'", "state 'Idle'", "transition to unknown state 'Nowhere'"}},
        BadScene{"UnknownStartState",
                 R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow", "start": "Nowhere",
                      "states": [ { "name": "Idle" } ] } ] } ] })",
                 {"object 'Director'", "machine 'Flow'", "unknown start state 'Nowhere'"}},
        BadScene{"UnknownObjectInAnEventTarget",
                 Scene(WithAction(
                     R"({ "type": "SendEvent", "fields": { "eventTarget": { "object": "Nobody", "machine": "Flow" }, "sendEvent": "GO" } })")),
                 {"object 'Director'", "field 'eventTarget'", "no scene object named 'Nobody'"}},
        BadScene{"UnknownOperationOfCallOperation",
                 Scene(WithAction(R"({ "type": "CallOperation", "fields": { "gameObject": "Cam", "component": "Camera", "op": "Zoom" } })")),
                 {"object 'Director'", "action CallOperation", "field 'op'", "unknown operation 'Zoom' of Camera"}},
        BadScene{"UnknownComponentOfSetField",
                 Scene(WithAction(R"({ "type": "SetField", "fields": { "component": "Lens", "field": "size", "value": 1 } })")),
                 {"object 'Director'", "action SetField", "field 'component'", "unknown component type 'Lens'"}},
        BadScene{"UnknownFieldOfSetField",
                 Scene(WithAction(R"({ "type": "SetField", "fields": { "gameObject": "Cam", "component": "Camera", "field": "zoom", "value": 1 } })")),
                 {"object 'Director'", "action SetField", "field 'field'", "unknown field 'zoom' of Camera"}},
        BadScene{"WronglyTypedValueOfSetField",
                 Scene(WithAction(R"({ "type": "SetField", "fields": { "gameObject": "Cam", "component": "Camera", "field": "orthographic", "value": 1 } })")),
                 {"object 'Director'", "action SetField", "field 'value'", "expected true or false"}},
        BadScene{"UnknownOperationInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "invoke", )" + T_CAM + R"(, "op": "Zoom" } ])"),
                 {"timeline[0]", "object 'Cam'", "unknown operation 'Zoom' of Camera"}},
        BadScene{"UnknownFieldInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "set", )" + T_CAM + R"(, "field": "zoom", "value": 1 } ])"),
                 {"timeline[0]", "object 'Cam'", "unknown field 'zoom' of Camera"}},
        BadScene{"WronglyTypedValueInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "set", )" + T_CAM + R"(, "field": "orthographicSize", "value": [1] } ])"),
                 {"timeline[0]", "object 'Cam'", "field 'orthographicSize'", "expected a number"}},
        BadScene{"UnknownEventInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "event", "object": "Director", "machine": "Flow", "event": "JUMP" } ])"),
                 {"timeline[0]", "object 'Director'", "unknown event 'JUMP' of machine 'Flow'"}},
        BadScene{"UnknownMachineInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "event", "object": "Director", "machine": "Flaw", "event": "GO" } ])"),
                 {"timeline[0]", "object 'Director'", "has no machine 'Flaw'"}},
        BadScene{"UnknownVariableInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "x", "value": 1 } ])"),
                 {"timeline[0]", "object 'Director'", "machine 'Flow' has no variable 'x'"}},
        BadScene{"WronglyTypedVariableInTheTimeline",
                 Scene(OK_STATES, R"([ { "frame": 3, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "count", "value": 1.5 } ])"),
                 {"timeline[0]", "object 'Director'", "variable 'count'", "expected a whole number"}},
        BadScene{"UnknownTimelineEntry", Scene(OK_STATES, R"([ { "frame": 3, "do": "jump" } ])"),
                 {"timeline[0]", "unknown timeline entry 'jump'"}},
        BadScene{"UnknownKey", R"({ "object": [] })", {"unknown key \"object\""}},
        BadScene{"UnknownService", R"({ "services": { "teleporter": {} } })", {"services.teleporter", "unknown service"}},
        BadScene{"MalformedJson", R"({ "objects": [ { "name": "Cam", } ] })", {"malformed JSON", "line 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets and calls by name say what went wrong instead of throwing.
class Lamp : public engine::Component {
 public:
  bool on = false;
  float power = 1.0f;
  void Toggle() { on = !on; }
  // The parameter type decides what JSON is accepted: 0.25 is turned into a float, while "dark" is
  // refused with a message that names float.
  void Dim(float p) { power = p; }
  // Empty because its case is about finding the operation, and the call must not get this far.
  void Secret() {}
  // Ties the strings used by sets and calls to the members. Secret is bound with false as its last
  // argument, and a call to it must give the same "unknown operation" message as a name that was
  // not bound at all.
  static void Bind(engine::TypeBuilder<Lamp>& b) {
    b.Field("on", &Lamp::on).Field("power", &Lamp::power).Op("Toggle", &Lamp::Toggle).Op("Dim", &Lamp::Dim)
        .Op("Secret", &Lamp::Secret, false);
  }
};

// One set or call on a Lamp together with the exact error text it must give.
struct ByNameCase {
  const char* name;
  // Chooses the function under test: true goes to InvokeByName, false to SetFieldByName. It also
  // decides whether member names an operation or a field.
  bool isCall;
  const char* member;
  // For a call, JSON null stands for "no argument", so a case cannot pass null itself as the
  // argument. For a set the value is handed over as it is.
  nlohmann::json value;
  std::string error;  // empty: it works
};
void PrintTo(const ByNameCase& c, std::ostream* os) { *os << c.name; }

class ByNameTest : public ::testing::TestWithParam<ByNameCase> {};

// Compares the complete error text, so a change of wording in the binding code shows up here. The
// lamp's fields are not looked at afterwards.
TEST_P(ByNameTest, ReportsWhatWentWrong) {
  const ByNameCase& c = GetParam();
  engine::Registry reg;
  reg.Register<Lamp>("Lamp");
  engine::World world;
  // Neither by-name function is handed the registry, so it has to be reachable through the world
  // in the context. The world gets a pointer only; reg is declared before world and therefore
  // outlives it.
  world.SetRegistry(&reg);
  auto& lamp = world.AddComponent<Lamp>(world.CreateObject("L"));
  engine::FieldContext ctx{&world, &lamp.gameObject(), nullptr};
  // The null JSON value becomes a null pointer here. That keeps Toggle without an argument apart
  // from Toggle with 1, where the pointer is set and the call is refused with "takes no argument".
  engine::Status s = c.isCall ? engine::InvokeByName(lamp, c.member, c.value.is_null() ? nullptr : &c.value, ctx)
                              : engine::SetFieldByName(lamp, c.member, c.value, ctx);
  EXPECT_EQ(s.error, c.error);
}

// A nullptr in the value column becomes JSON null. "yes" is not taken as a bool, and the message
// for a value of the wrong type adds the expected C++ type in brackets. The text for a float also
// lists the strings that stand for numbers JSON cannot write.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByNameTest,
    ::testing::Values(ByNameCase{"SetsAField", false, "power", 0.5, ""},
                      ByNameCase{"UnknownField", false, "brightness", 0.5, "unknown field 'brightness' of Lamp"},
                      ByNameCase{"WronglyTypedField", false, "on", "yes", "field 'on' of Lamp (bool): expected true or false"},
                      ByNameCase{"CallsAnOperation", true, "Toggle", nullptr, ""},
                      ByNameCase{"PassesItsArgument", true, "Dim", 0.25, ""},
                      ByNameCase{"UnknownOperation", true, "Blink", nullptr, "unknown operation 'Blink' of Lamp"},
                      ByNameCase{"PrivateOperation", true, "Secret", nullptr, "unknown operation 'Secret' of Lamp"},
                      ByNameCase{"ArgumentToAnOperationWithout", true, "Toggle", 1, "operation 'Toggle' of Lamp takes no argument"},
                      ByNameCase{"WronglyTypedArgument", true, "Dim", "dark",
                                 "argument of 'Dim' of Lamp (float): expected a number (or \"NaN\", \"Infinity\", \"-Infinity\")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
