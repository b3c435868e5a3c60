// The scene-data interface of the Nimbo actions: fields by name, kind and order, the defaults
// that construction and the reset step give, and the editor's required marks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/Registry.h"
#include "scene/PlatformTypes.h"

namespace {

// One action type and the whole field list it must show to scene data; a renamed, reordered or
// added field makes the comparison fail.
struct FieldsCase {
  const char* type;
  const char* fields;  // name: [kind, default as scene data, required]
};

// An unset field is written as null and a fixed empty text as "", so the two defaults stay
// distinct here. The cache lifetime starts at 12 hours for the integer action and at 1 hour for
// the other two.
const FieldsCase CASES[] = {
    {"PM_Nimbo_GetRemoteBool",
     R"([["keyName","fsm string",null,false],["storeValue","fsm bool",null,false],["successEvent","event",null,false],
         ["failEvent","event",null,false],["forceRefresh","fsm bool",null,false],["cacheDurationHours","fsm float",1.0,false]])"},
    {"PM_Nimbo_GetRemoteString",
     R"([["keyName","fsm string",null,false],["storeValue","fsm string",null,false],["successEvent","event",null,false],
         ["failEvent","event",null,false],["forceRefresh","fsm bool",null,false],["cacheDurationHours","fsm float",1.0,false]])"},
    {"PM_Nimbo_GetRemoteInt",
     R"([["keyName","fsm string",null,false],["storeValue","fsm int",null,false],["successEvent","event",null,false],
         ["failEvent","event",null,false],["forceRefresh","fsm bool",null,false],["cacheDurationHours","fsm float",12.0,false]])"},
    {"PM_Nimbo_Initialize", R"([["successEvent","event",null,false],["failEvent","event",null,false]])"},
    {"PM_NimboLogSimpleEvent",
     R"([["eventName","fsm string","",true],["paramName1","fsm string","",false],["paramValue1","fsm string","",false],
         ["paramName2","fsm string","",false],["paramValue2","fsm string","",false]])"},
};

TEST(NimboFields, SceneDataInterface) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  for (const FieldsCase& c : CASES) {
    SCOPED_TRACE(c.type);
    const engine::TypeInfo* type = registry.FindType(c.type);
    // The pointer is read next, so a missing type ends the whole test and the cases after it are
    // not run; the trace names the type.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, engine::TypeKind::Action);
    EXPECT_EQ(type->category, "Nimbo");
    auto action = type->Create();
    action->ResetToEditorDefaults();
    // Starting from an empty array makes a type without fields compare as [] and not as null.
    nlohmann::json actual = nlohmann::json::array();
    for (const auto& f : type->fields) {
      nlohmann::json value;
      f.write(*action, value);
      // Four values in braces become one JSON array, in the same layout as the expected text.
      // Array comparison respects order, so field order is checked too.
      actual.push_back({f.name, f.typeName, value, f.required});
    }
    EXPECT_EQ(actual, nlohmann::json::parse(c.fields));
  }
}

}  // namespace
