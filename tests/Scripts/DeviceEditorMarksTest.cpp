/*
 * Checks three editor flags, stored, required and hidden, on fields of the device components and
 * actions. Each row names a type and a field; the test looks both up in the registry of a new
 * DeviceTestWorld and compares the flags. No world is started, since the flags are part of the
 * type's registration.
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"

namespace {

// How the editor shows the fields that scene data and state machines reach by name.
struct MarkCase {
  const char* type;
  const char* field;
  bool stored, required, hidden;
};
// gtest finds this overload by argument lookup and uses it to show the row as type.field in its
// messages; without it the struct would appear as raw bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.type << "." << c.field; }

class EditorMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EditorMarks, FieldIsMarkedAsTheEditorShowsIt) {
  DeviceTestWorld t;
  const engine::TypeInfo* type = t.registry.FindType(GetParam().type);
  ASSERT_NE(type, nullptr);
  const engine::FieldInfo* f = type->FindField(GetParam().field);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stored, GetParam().stored);
  EXPECT_EQ(f->required, GetParam().required);
  EXPECT_EQ(f->hidden, GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(Device, EditorMarks,
                         ::testing::Values(MarkCase{"ResolutionManager", "cameraMain", true, false, false},
                                           MarkCase{"ResolutionManager", "f_PreferResolution", true, false, true},
                                           MarkCase{"SetAntialiasingLevel", "antialiasingLevel", true, true, false},
                                           MarkCase{"ValueDegree", "value", true, true, false},
                                           MarkCase{"ValueDegree", "degree", true, true, false},
                                           MarkCase{"ValueDegree", "result", true, true, false},
                                           MarkCase{"SkinnedMeshUpdater", "original", true, false, false}),
                         [](const auto& info) {
                           // Joined with an underscore because gtest does not accept a dot in test
                           // names.
                           return std::string(info.param.type) + "_" + info.param.field;
                         });

}  // namespace
