// Scene data outside the documented limits (nesting, whole numbers within 32 bits, finite times
// and scales, members of an enumeration, keys and events written once) is refused at load with
// an error naming the file and the place; data at the limits loads.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/JsonText.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

using nlohmann::json;

// Builds scene texts that break one rule each and checks that loading refuses them with a message
// that names the place. Loaded does the loading: its constructor registers the types, loads the
// text and keeps the message of a SceneError, so an empty error means success. The text helpers
// wrap a fragment in an otherwise valid scene, and the BadScene tables feed one parameterized
// test, RefusedScene. The separate tests after the tables cover what a refused load can't show:
// exact limits, memory use, and how a running world deals with endless events and bad time scales.
struct Loaded {
  engine::Registry reg;
  engine::World world;
  std::string error;  // empty: the scene loaded

  // Loading happens in the constructor, so a test needs just the text. The world is not started or
  // run, which means that an error found here was raised by loading alone.
  explicit Loaded(const std::string& text) {
    scene::RegisterPlatformTypes(reg);
    reg.RegisterEnum("Enums.Mood", {{"Calm", 0}, {"Angry", 7}});
    try {
      scene::LoadSceneText(world, reg, text, "bad.json");
    } catch (const scene::SceneError& e) {
      error = e.what();
    }
  }
};

// One machine "Flow" on object "Director" with the given variables, events and states.
std::string Machine(const std::string& variables, const std::string& states = R"([ { "name": "Idle" } ])",
                    const std::string& events = R"(["GO"])") {
  // The parts are pasted in as raw JSON and not built as json values, because a json object can't
  // hold the same key twice and some cases need exactly that. The defaults declare a state Idle
  // and an event GO, so a case can vary one part and leave the rest valid.
  return R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow", "variables": )" + variables +
         R"(, "events": )" + events + R"(, "states": )" + states + " } ] } ] }";
}
// The default event GO stays declared, so an action that sends GO is refused for its bad field and
// not for an unknown event.
std::string WithAction(const std::string& action) {
  return Machine("[]", R"([ { "name": "Idle", "actions": [ )" + action + " ] } ]");
}
// The text holds a single entry, which is why the expected messages speak of timeline[0].
std::string Timeline(const std::string& entry) { return R"({ "timeline": [ )" + entry + " ] }"; }
// Nested(2, "[", "]", "") gives "[[]]". With an opening that ends in a key, such as {"a":, inner
// must be a value or the innermost object is not valid JSON.
std::string Nested(int levels, const char* open, const char* close, const std::string& inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}
// `levels` levels of objects, each the only child of the one above.
std::string ObjectChain(int levels) {
  // The names run from L1 at the top to the deepest level, whose list of children is empty. Each
  // level adds two levels of JSON nesting, an object and an array, so 1001 levels make 2 + 2 *
  // 1001 = 2004. That stays below the 2500 levels of the JSON limit, so the limit on objects is
  // the one that answers.
  std::string s = R"({ "objects": [ )";
  for (int i = 0; i < levels; ++i) s += R"({ "name": "L)" + std::to_string(i + 1) + R"(", "children": [ )";
  for (int i = 0; i < levels; ++i) s += " ] }";
  return s + " ] }";
}

struct BadScene {
  // Becomes part of the test's name through the lambda at the end of each suite, so it must be
  // letters, digits or underscores and unique within its suite.
  const char* name;
  std::string text;
  std::vector<std::string> mentions;  // besides the file name
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadScene. It prints the name alone, since a scene text here can run to hundreds of thousands of
// characters.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.name; }

// Each suite below adds its cases under its own prefix, so two suites may use the same case name,
// as Text and LongLists do with KeyWrittenTwice.
class RefusedScene : public ::testing::TestWithParam<BadScene> {};

TEST_P(RefusedScene, NamesTheFileAndThePlace) {
  const BadScene& c = GetParam();
  Loaded l(c.text);
  // Stops here when the scene loaded, since the checks below would just repeat that failure on an
  // empty message.
  ASSERT_FALSE(l.error.empty()) << "the scene was accepted";
  EXPECT_TRUE(l.error.starts_with("bad.json: ")) << l.error;
  for (const auto& m : c.mentions) EXPECT_NE(l.error.find(m), std::string::npos) << "missing \"" << m << "\" in: " << l.error;
  // The JSON library marks its own messages with this text. Finding it would mean that a library
  // error reached the user without being put in the loader's words.
  EXPECT_EQ(l.error.find("json.exception"), std::string::npos) << l.error;
}

// Has no opening brace, so a case adds "{" before it and closes the object itself, which lets it
// append further keys such as "frames".
const std::string TOUCHES = R"("frame": 1, "do": "touches", "touches": )";

INSTANTIATE_TEST_SUITE_P(
    Text, RefusedScene,
    ::testing::Values(
        BadScene{"KeyWrittenTwice", R"({ "objects": [ { "name": "A",
                   "name": "B" } ] })", {"line 2, column 20", "key \"name\" written twice"}},
        BadScene{"KeyWrittenTwiceOnceEscaped", R"({ "settings": { "frames": 1, "fr\u0061mes": 2 } })",
                 {"line 1", "key \"frames\" written twice"}},
        BadScene{"TransitionWrittenTwice", Machine("[]", R"([ { "name": "Idle", "transitions": { "GO": "Idle", "GO": "Idle" } } ])"),
                 {"key \"GO\" written twice"}},
        BadScene{"NumberBeyondADouble", Timeline("{" + TOUCHES + R"([ { "x": 1e400 } ] })"),
                 {"line 1, column 67", "1e400", "beyond the range of a double"}},
        BadScene{"WholeNumberBeyondADouble", R"({ "settings": { "frames": 1)" + std::string(400, '0') + " } }",
                 {"line 1", "beyond the range of a double"}},
        BadScene{"ArraysNestedTooDeep", Machine("[]", R"([ { "name": "Idle", "actions": )" + Nested(300000, "[", "]", "") + " } ]"),
                 {"line 1", "nested deeper than 2500 levels"}},
        BadScene{"ObjectsNestedTooDeep", ObjectChain(scene::MAX_OBJECT_NESTING + 1),
                 {"object 'L1000'", "children nested deeper than 1000 levels of objects"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The large values are chosen so that cutting them to 32 bits would give a plausible number:
// 4294967297 is 2^32 + 1 and would become frame 1, 18446744073709551615 is 2^64 - 1 and would
// become -1, and 18446744073709550176 would become -1440. The range must therefore be checked
// before the value is narrowed. Fractions and numbers written as texts are refused, not rounded or
// parsed.
INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, RefusedScene,
    ::testing::Values(
        BadScene{"TimelineFrameBeyond32Bits", Timeline(R"({ "frame": 4294967297, "do": "key", "key": "A", "down": true })"),
                 {"timeline[0]", "\"frame\" must be a whole number from 1 to 2147483647"}},
        BadScene{"TimelineFrameAFraction", Timeline(R"({ "frame": 2.5, "do": "key", "key": "A", "down": true })"),
                 {"timeline[0]", "\"frame\" must be a whole number"}},
        BadScene{"FramesToPlayBeyond32Bits", R"({ "settings": { "frames": 2147483648 } })",
                 {"settings", "\"frames\" must be a whole number from 0 to 2147483647"}},
        BadScene{"TargetFrameRateBeyond32Bits", R"({ "settings": { "targetFrameRate": 1e12 } })",
                 {"settings", "\"targetFrameRate\" must be a whole number"}},
        BadScene{"TouchIdBeyond32Bits", Timeline("{" + TOUCHES + R"([ { "id": 5e38 } ] })"),
                 {"timeline[0] (touches), touches[0]", "\"id\" must be a whole number"}},
        BadScene{"TouchTapCountAText", Timeline("{" + TOUCHES + R"([ { "tapCount": "2" } ] })"),
                 {"timeline[0] (touches), touches[0]", "\"tapCount\" must be a whole number"}},
        BadScene{"TouchesFramesAText", Timeline("{" + TOUCHES + R"([], "frames": "2" })"),
                 {"timeline[0] (touches)", "\"frames\" must be a whole number from 1"}},
        BadScene{"TouchesFramesAFraction", Timeline("{" + TOUCHES + R"([], "frames": 2.9 })"),
                 {"timeline[0] (touches)", "\"frames\" must be a whole number from 1"}},
        BadScene{"DragEndingBeyond32Bits", Timeline(R"({ "frame": 2147483647, "do": "drag", "frames": 3 })"),
                 {"timeline[0] (drag)", "would end after frame 2147483647"}},
        BadScene{"MouseDragEndingBeyond32Bits", Timeline(R"({ "frame": 2147483600, "do": "mouseDrag", "frames": 100 })"),
                 {"timeline[0] (mouseDrag)", "would end after frame 2147483647"}},
        BadScene{"IntVariableThatWrapsTo32Bits",
                 Machine(R"([ { "name": "count", "type": "int", "value": 18446744073709551615 } ])"),
                 {"variable 'count'", "outside the 32-bit range"}},
        BadScene{"AdErrorCodeBeyond32Bits", R"({ "services": { "ads": { "init": { "result": "failure", "code": 4294967805 } } } })",
                 {"services.ads.init.code: must be a whole number within 32 bits"}},
        BadScene{"StoreEntryThatWrapsTo32Bits", R"({ "services": { "store": { "entries": { "coins": 18446744073709551615 } } } })",
                 {"services.store.entries.coins: ", "32 bits"}},
        BadScene{"LocalOffsetThatWrapsTo32Bits", R"({ "services": { "clock": { "localOffsetMinutes": 18446744073709550176 } } })",
                 {"services.clock.localOffsetMinutes: "}}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts "NaN" and "Infinity" are valid for float variables, so these places need a check of
// their own. 1e300 fits a double but not a float, whose largest value is about 3.4e38, so it
// counts as not finite once narrowed. A negative time scale is finite and gets a different
// message.
INSTANTIATE_TEST_SUITE_P(
    FiniteTimes, RefusedScene,
    ::testing::Values(
        BadScene{"SettingsTimeScaleNaN", R"({ "settings": { "timeScale": "NaN" } })", {"settings", "\"timeScale\" must be a finite number"}},
        BadScene{"SettingsTimeScaleBeyondAFloat", R"({ "settings": { "timeScale": 1e300 } })", {"settings", "\"timeScale\" must be a finite number"}},
        BadScene{"SettingsTimeScaleNegative", R"({ "settings": { "timeScale": -1 } })", {"settings", "time scale of 0 or more"}},
        BadScene{"SettingsPhysicsStepInfinite", R"({ "settings": { "fixedDeltaTime": "Infinity" } })",
                 {"settings", "\"fixedDeltaTime\" must be a finite number"}},
        BadScene{"TimelineTimeScaleInfinite", Timeline(R"({ "frame": 2, "do": "timeScale", "value": "Infinity" })"),
                 {"timeline[0] (timeScale)", "\"value\" must be a finite number"}},
        BadScene{"TouchDeltaTimeNaN", Timeline("{" + TOUCHES + R"([ { "deltaTime": "NaN" } ] })"),
                 {"touches[0]", "\"deltaTime\" must be a finite number"}},
        BadScene{"DragStepBeyondAFloat", Timeline(R"({ "frame": 1, "do": "drag", "dx": 1e300 })"),
                 {"timeline[0] (drag)", "\"dx\" must be a finite number"}},
        BadScene{"TouchPositionNaN", Timeline("{" + TOUCHES + R"([ { "x": "-Infinity" } ] })"), {"touches[0]", "\"x\" must be a finite number"}},
        BadScene{"WaitTimeNaN", WithAction(R"({ "type": "Wait", "fields": { "time": "NaN" } })"),
                 {"action Wait", "field 'time'", "finite"}},
        BadScene{"SendEventDelayInfinite", WithAction(R"({ "type": "SendEvent", "fields": { "sendEvent": "GO", "delay": "Infinity" } })"),
                 {"action SendEvent", "field 'delay'", "finite"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Enums.Mood has the members 0 and 7, so 1 and 3 are refused although they lie between them:
// membership is tested, not a range. The value set by the timeline is refused at load, before
// frame 1 is played.
INSTANTIATE_TEST_SUITE_P(
    Members, RefusedScene,
    ::testing::Values(
        BadScene{"EnumVariableNumberNoMember",
                 Machine(R"([ { "name": "mood", "type": "enum", "enumType": "Enums.Mood", "value": 3 } ])"),
                 {"variable 'mood'", "3 is no member of Enums.Mood"}},
        BadScene{"EnumArrayElementNoMember",
                 Machine(R"([ { "name": "moods", "type": "array", "elementType": "enum", "enumType": "Enums.Mood", "value": [7, 1] } ])"),
                 {"variable 'moods'", "1 is no member of Enums.Mood"}},
        BadScene{"EnumSetInTheTimelineNoMember",
                 R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow",
                          "variables": [ { "name": "mood", "type": "enum", "enumType": "Enums.Mood" } ], "states": [ { "name": "Idle" } ] } ] } ],
                        "timeline": [ { "frame": 1, "do": "setVariable", "object": "Director", "machine": "Flow", "variable": "mood", "value": 8 } ] })",
                 {"timeline[0]", "variable 'mood'", "8 is no member of Enums.Mood"}},
        BadScene{"EventDeclaredTwice", Machine("[]", R"([ { "name": "Idle" } ])", R"(["GO", "STOP", "GO"])"),
                 {"machine 'Flow'", "event 'GO' declared twice"}},
        BadScene{"LogLevelInfo", WithAction(R"({ "type": "Log", "fields": { "text": "hi", "level": "info" } })"),
                 {"action Log", "field 'level'", "'info' is no log level"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A place is given by name where the item has one and by index where it doesn't, as with
// objects[1]. A child is named by itself, without its parent. Service errors give the path of keys
// down to the value, and for ad outcomes also the value that was found.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedScene,
    ::testing::Values(
        BadScene{"ObjectByItsName", R"({ "objects": [ { "name": "Rig", "colour": 1 } ] })", {"object 'Rig': unknown key \"colour\""}},
        BadScene{"ChildByItsName", R"({ "objects": [ { "name": "Rig", "children": [ { "name": "Arm", "colour": 1 } ] } ] })",
                 {"object 'Arm': unknown key \"colour\""}},
        BadScene{"UnnamedObjectByItsPlace", R"({ "objects": [ { "name": "Rig" }, { "tag": "x" } ] })", {"objects[1]", "missing \"name\""}},
        BadScene{"MachineByItsName", R"({ "objects": [ { "name": "Rig", "machines": [ { "name": "Flow", "colour": 1 } ] } ] })",
                 {"object 'Rig', machine 'Flow': unknown key \"colour\""}},
        BadScene{"VariableByItsName", Machine(R"([ { "name": "count", "type": "int", "colour": 1 } ])"),
                 {"machine 'Flow', variable 'count': unknown key \"colour\""}},
        BadScene{"AssetByItsName", R"({ "assets": [ { "type": "Material", "name": "Glow", "colour": 1 } ] })",
                 {"asset 'Glow': unknown key \"colour\""}},
        BadScene{"AdLoadOutcomeByUnitPlaceAndValue",
                 R"({ "services": { "ads": { "units": { "unit-7": { "loads": ["loaded", "load"] } } } } })",
                 {"services.ads.units.unit-7.loads[1]: ", "not \"load\""}},
        BadScene{"AdShowOutcomeByUnitPlaceAndValue", R"({ "services": { "ads": { "rewarded": { "shows": [{ "outcome": 3 }] } } } })",
                 {"services.ads.rewarded.shows[0].outcome: ", "not 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// `count` items made by `item` from their index, as a JSON list (or the members of an object).
std::string Many(int count, const std::function<std::string(int)>& item, const char* open = "[", const char* close = "]") {
  // The separator goes before each item except the first, so no comma trails and a count of 0
  // gives just the two brackets. With braces as open and close, each item must be a whole "key":
  // value pair.
  std::string s = open;
  for (int i = 0; i < count; ++i) s += (i ? ", " : "") + item(i);
  return s + close;
}
// fmt needs a literal brace doubled, so StateNamed(3) gives { "name": "S3" }.
std::string StateNamed(int i) { return fmt::format(R"({{ "name": "S{}" }})", i); }

// Names given twice are found as far down a long list as at its head.
INSTANTIATE_TEST_SUITE_P(
    LongLists, RefusedScene,
    ::testing::Values(
        BadScene{"StateDeclaredTwice", Machine("[]", Many(40, [](int i) { return StateNamed(i == 39 ? 30 : i); })),
                 {"object 'Director', machine 'Flow', state 'S30': declared twice"}},
        BadScene{"EventDeclaredTwice", Machine("[]", R"([ { "name": "Idle" } ])", Many(40, [](int i) { return fmt::format(R"("E{}")", i % 39); })),
                 {"machine 'Flow': event 'E0' declared twice"}},
        BadScene{"VariableDeclaredTwice",
                 Machine(Many(40, [](int i) { return fmt::format(R"({{ "name": "v{}", "type": "int" }})", i == 39 ? 20 : i); })),
                 {"machine 'Flow', variable 'v20': declared twice"}},
        BadScene{"KeyWrittenTwice", "{ \"settings\": " + Many(40, [](int i) { return fmt::format(R"("k{}": 1)", i == 39 ? 17 : i); }, "{", "}") + " }",
                 {"line 1, column ", "key \"k17\" written twice"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneLimits, AMachineOfManyStatesStartsAndMovesByName) {
  // Only the last state, S39, has a transition. Starting there and moving to S20 needs both names
  // to be found deep in the list.
  std::string states = Many(40, [](int i) {
    return i == 39 ? R"({ "name": "S39", "transitions": { "GO": "S20" } })" : StateNamed(i);
  });
  std::string text = R"({ "objects": [ { "name": "Director", "machines": [ { "name": "Flow", "events": ["GO"], "start": "S39",
                          "states": )" + states + R"( } ] } ],
                        "timeline": [ { "frame": 1, "do": "event", "object": "Director", "machine": "Flow", "event": "GO" } ] })";
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  std::vector<std::string> entered;
  // Set before StartUp, so that entering the start state is recorded as well as the later move.
  world.SetRecordSink([&](const engine::Record& r) {
    if (r.kind == engine::RecordKind::State) entered.push_back(r.name);
  });
  scene::LoadSceneText(world, reg, text, "long.json");
  world.StartUp();
  world.Run(1);
  EXPECT_EQ(entered, (std::vector<std::string>{"S39", "S20"}));
}

// The limit is tried with arrays and, one level further, with objects, so both kinds count. In the
// last text the escaped quotes and the pair of backslashes matter: a scan that misread either
// would lose track of where a text ends and count its brackets.
TEST(SceneLimits, JsonNestingLimitIsExactAndTextsAreNotStructure) {
  EXPECT_NO_THROW(scene::CheckJsonText(Nested(scene::MAX_JSON_NESTING, "[", "]", ""), "deep.json"));
  EXPECT_THROW(scene::CheckJsonText(Nested(scene::MAX_JSON_NESTING + 1, "{\"a\":", "}", "1"), "deep.json"),
               scene::SceneError);
  // Brackets, braces and duplicates inside texts are text.
  EXPECT_NO_THROW(scene::CheckJsonText(R"({ "a": "[[[{{\"a\": 1, \"a\": 2}", "b": "\\" })", "text.json"));
}

TEST(SceneLimits, AFolderAsSceneFileIsNamedSo) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  // A folder that exists, so the refusal is about its kind and not about a missing path.
  std::string dir = ::testing::TempDir();
  try {
    scene::LoadSceneFile(world, reg, dir);
    FAIL() << "a folder loaded";
  } catch (const scene::SceneError& e) {
    // The whole message is compared, and it starts with the path exactly as it was passed in.
    EXPECT_EQ(std::string(e.what()), dir + ": is a folder, not a scene file");
  }
}

// Heap bytes in use (the allocator's count; zero where a sanitizer replaces it).
size_t HeapInUse() { return mallinfo2().uordblks; }

// Ten fingers over 100000 frames are already 1,000,000 touches. Storing them one by one would pass
// the bound even at two bytes each, so loading has to keep a gesture as its description and work
// out each frame later.
TEST(SceneLimits, AGestureOfManyFramesTakesMemoryForItsTextOnly) {
  std::string text = R"({ "settings": { "frames": 2 }, "timeline": [
    { "frame": 1, "do": "drag", "fingers": 10, "frames": 100000, "hold": 100000, "dx": 1 },
    { "frame": 1, "do": "pinch", "frames": 100000, "lag": 100000, "step": 1 },
    { "frame": 1, "do": "mouseDrag", "frames": 100000 } ] })";
  // Taken before Loaded exists, so the growth includes the registry and the world as well as the
  // timeline. The second reading comes while l is still alive, so what it holds is counted.
  size_t before = HeapInUse();
  Loaded l(text);
  // A refused scene would use little memory and meet the bound for the wrong reason.
  ASSERT_TRUE(l.error.empty()) << l.error;
  size_t grown = HeapInUse() - before;
  EXPECT_LT(grown, 1u << 20) << "bytes taken by loading a three-line timeline";
}

// A ring of machines, each forwarding the event it gets to the next one.
json Ring(int machines) {
  json objects = json::array();
  for (int i = 0; i < machines; ++i) {
    // The remainder closes the ring: with 2 machines, M1 forwards to M0.
    json next = {{"object", "M" + std::to_string((i + 1) % machines)}, {"machine", "Ring"}};
    json forward = {{"type", "SendEvent"}, {"fields", {{"eventTarget", next}, {"sendEvent", "PING"}}}};
    // In these nested braces the JSON library makes an object of a list whose elements are all
    // pairs that begin with a text, and an array of other lists. So {{"PING", "Forward"}} is an
    // object and {"PING"} an array of one; adding or dropping a brace can change the kind. Forward
    // also leads to itself on PING: without that, the event would stop when it came back to the
    // first machine.
    objects.push_back({{"name", "M" + std::to_string(i)},
                       {"machines",
                        {{{"name", "Ring"},
                          {"events", {"PING"}},
                          {"states",
                           {{{"name", "Idle"}, {"transitions", {{"PING", "Forward"}}}},
                            {{"name", "Forward"}, {"actions", {forward}}, {"transitions", {{"PING", "Forward"}}}}}}}}}});
  }
  return {{"objects", objects}, {"timeline", {{{"frame", 1}, {"do", "event"}, {"object", "M0"}, {"machine", "Ring"}, {"event", "PING"}}}}};
}

TEST(SceneLimits, EventsForwardedAroundARingOfMachinesStopAsAnEndlessLoop) {
  // The ring of 1000 matters because at most 100 deliveries are allowed below: the loop must be
  // stopped before the event has gone round once, so waiting for a machine to be visited again
  // would not do.
  for (int machines : {2, 1000}) {
    SCOPED_TRACE(machines);
    engine::Registry reg;
    scene::RegisterPlatformTypes(reg);
    engine::World world;
    std::vector<engine::Record> records;
    world.SetRecordSink([&](const engine::Record& r) { records.push_back(r); });
    // Takes the json value directly, without passing through text.
    scene::LoadScene(world, reg, Ring(machines), "ring.json");
    world.StartUp();
    world.Run(2);
    size_t pings = 0, loops = 0;
    for (const auto& r : records) {
      // Each comparison adds 1 or 0 to its counter.
      pings += r.kind == engine::RecordKind::Event && r.name == "PING";
      loops += r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error &&
               r.text.find("events sent in an endless loop") != std::string::npos;
    }
    EXPECT_EQ(loops, 1u);
    EXPECT_LE(pings, 100u) << "deliveries before the loop was stopped";
    // Stopping the loop ends the forwarding, not the run: frame 2 is still reached.
    EXPECT_EQ(world.Frame(), 2);
  }
}

// A GameTime component with `gameTime` written as `scale`, asked to apply it at frame 1.
std::string ChangeTime(const std::string& scale) {
  // scale is pasted in as raw JSON, so a text value must bring its own quotes, as "\"NaN\"" does.
  return R"({ "objects": [ { "name": "Settings", "components": [ { "type": "GameTime", "fields": { "gameTime": )" + scale +
         R"( } } ] } ], "timeline": [ { "frame": 1, "do": "invoke", "object": "Settings", "component": "GameTime", "op": "ChangeTime" } ] })";
}

TEST(SceneLimits, TheEngineTakesOnlyAFiniteTimeScaleOfZeroOrMore) {
  // Each pair holds the value as JSON and the form in which the error message prints it.
  const std::pair<const char*, const char*> refused[] = {{"\"NaN\"", "nan"}, {"\"Infinity\"", "inf"}, {"-0.5", "-0.5"}};
  for (const auto& [scale, shown] : refused) {
    SCOPED_TRACE(scale);
    engine::Registry reg;
    // The scene uses the GameTime component, so the game's types are registered here instead of
    // the platform's.
    RegisterGameTypes(reg);
    engine::World world;
    std::vector<std::string> errors;
    world.SetRecordSink([&](const engine::Record& r) {
      if (r.kind == engine::RecordKind::Log && r.level == engine::LogLevel::Error) errors.push_back(r.text);
    });
    // Loading accepts these values in a component's field. The refusal comes later, when
    // ChangeTime is invoked at frame 1, and shows up as an error in the log and not as an
    // exception.
    scene::LoadSceneText(world, reg, ChangeTime(scale), "time.json");
    world.StartUp();
    world.Run(2);
    // The scene has no settings, so 1 is the scale from before the refused change.
    EXPECT_EQ(world.GetTime().timeScale, 1.0f);
    EXPECT_EQ(errors, std::vector<std::string>{fmt::format("time scale {} refused: it must be a finite number, 0 or more", shown)});
  }
  // Zero is the lower bound and is accepted. Both values have an exact binary form, so they
  // survive the trip through text and can be compared with ==.
  for (float scale : {0.0f, 2.5f}) {
    engine::Registry reg;
    RegisterGameTypes(reg);
    engine::World world;
    scene::LoadSceneText(world, reg, ChangeTime(fmt::format("{}", scale)), "time.json");
    world.StartUp();
    world.Run(1);
    EXPECT_EQ(world.GetTime().timeScale, scale);
  }
}

// Each limit is exact: the first text loads, the second, one step beyond, is refused.
struct Limit {
  const char* name;
  std::string at, beyond;
};

TEST(SceneLimits, EachLimitIsExact) {
  auto intVar = [](const char* v) { return Machine(std::string(R"([ { "name": "n", "type": "int", "value": )") + v + " } ]"); };
  auto moodVar = [](const char* v) {
    return Machine(std::string(R"([ { "name": "m", "type": "enum", "enumType": "Enums.Mood", "value": )") + v + " } ]");
  };
  auto frame = [](const char* f) { return Timeline(std::string(R"({ "frame": )") + f + R"(, "do": "key", "key": "A", "down": true })"); };
  auto drag = [](const char* f) { return Timeline(std::string(R"({ "frame": )") + f + R"(, "do": "drag", "frames": 1 })"); };
  auto settings = [](const char* s) { return std::string(R"({ "settings": { )") + s + " } }"; };
  // The drag rows show that a one-frame drag reaches two frames past its start: from 2147483645 it
  // ends at 2147483647, the last frame allowed, and one frame later it no longer fits. Zero is a
  // valid time scale, so the step beyond it is a small negative number.
  const Limit limits[] = {
      {"object nesting", ObjectChain(scene::MAX_OBJECT_NESTING), ObjectChain(scene::MAX_OBJECT_NESTING + 1)},
      {"int variable", intVar("2147483647"), intVar("18446744073709551615")},
      {"enum variable", moodVar("7"), moodVar("3")},
      {"timeline frame", frame("2147483647"), frame("2147483648")},
      {"last frame of a gesture", drag("2147483645"), drag("2147483646")},
      {"frames to play", settings(R"("frames": 2147483647)"), settings(R"("frames": 2147483648)")},
      {"time scale", settings(R"("timeScale": 0)"), settings(R"("timeScale": -0.001)")},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    // Comparing with an empty text, and not just testing for one, makes a failure print the
    // loader's message. Each Loaded has its own registry and world, so no row affects the next.
    EXPECT_EQ(Loaded(l.at).error, "");
    EXPECT_NE(Loaded(l.beyond).error, "");
  }
}

}  // namespace
