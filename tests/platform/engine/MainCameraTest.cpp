// The main camera: the first enabled camera, in scene order, on an active object tagged
// "MainCamera", whatever was tagged, activated, disabled or destroyed since it was last asked for.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/Camera.h"
#include "engine/World.h"

namespace {

// Objects A, B and C, created in that order, each with a camera.
struct Cameras {
  // Creation order sets the scene order the cases rely on: A before B before C. No object is
  // tagged yet, so there is no main camera at first.
  Cameras() {
    for (const char* name : {"A", "B", "C"}) world.AddComponent<engine::Camera>(world.CreateObject(name));
  }
  // Dereferences the lookup, so the name must belong to an object the world can still find.
  engine::GameObject& Object(const char* name) { return *world.FindObject(name); }
  void Tag(const char* name) { Object(name).SetTag("MainCamera"); }
  // Gives the owner's name, or "none" for a null result, so each case can state its expectation as
  // plain text.
  std::string Main() {
    engine::Camera* main = engine::Camera::Main(world);
    return main ? main->gameObject().Name() : "none";
  }
  engine::World world;
};

// A case sets up the scene, lets the main camera be asked for, makes one more change and names the
// owner expected afterwards.
struct MainCase {
  const char* name;
  std::function<void(Cameras&)> before;  // then the main camera is asked for once
  std::function<void(Cameras&)> change;
  const char* main;
};
void PrintTo(const MainCase& c, std::ostream* os) { *os << c.name; }

class MainCameraTest : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainCameraTest, IsTheFirstQualifyingCameraInSceneOrderAfterAChange) {
  const MainCase& c = GetParam();
  Cameras f;
  c.before(f);
  (void)f.Main();
  // The query just before this matters: an answer kept from it would now be out of date, and the
  // next check would show it.
  c.change(f);
  EXPECT_EQ(f.Main(), c.main);
}

// Scene order decides, not tagging order: with C tagged first and B later, B wins. In
// ParentDeactivated, A is a child of C and both are tagged, so deactivating C rules out both and
// leaves "none".
INSTANTIATE_TEST_SUITE_P(
    Changes, MainCameraTest,
    ::testing::Values(
        MainCase{"NoneTagged", [](Cameras&) {}, [](Cameras&) {}, "none"},
        MainCase{"TaggedLaterButEarlierInTheScene", [](Cameras& f) { f.Tag("C"); },
                 [](Cameras& f) { f.Tag("B"); }, "B"},
        MainCase{"Untagged", [](Cameras& f) { f.Tag("A"); f.Tag("B"); },
                 [](Cameras& f) { f.Object("A").SetTag("Untagged"); }, "B"},
        MainCase{"TaggedOtherwise", [](Cameras& f) { f.Tag("A"); f.Tag("B"); },
                 [](Cameras& f) { f.Object("A").SetTag("Player"); }, "B"},
        MainCase{"Deactivated", [](Cameras& f) { f.Tag("A"); f.Tag("B"); },
                 [](Cameras& f) { f.Object("A").SetActive(false); }, "B"},
        MainCase{"ParentDeactivated", [](Cameras& f) { f.Tag("C"); f.Object("A").SetParent(&f.Object("C")); },
                 [](Cameras& f) { f.Tag("A"); f.Object("C").SetActive(false); }, "none"},
        MainCase{"Reactivated", [](Cameras& f) { f.Tag("A"); f.Tag("B"); f.Object("A").SetActive(false); },
                 [](Cameras& f) { f.Object("A").SetActive(true); }, "A"},
        MainCase{"CameraDisabled", [](Cameras& f) { f.Tag("A"); f.Tag("B"); },
                 [](Cameras& f) { f.Object("A").GetComponent<engine::Camera>()->SetEnabled(false); }, "B"},
        MainCase{"Destroyed", [](Cameras& f) { f.Tag("A"); f.Tag("B"); },
                 [](Cameras& f) { f.world.Destroy(f.Object("A")); }, "B"},
        MainCase{"TaggedAfterItWasDestroyed", [](Cameras& f) { f.Tag("B"); },
                 [](Cameras& f) {
                   // The reference is taken before the destruction because Object() finds by name
                   // and could not be relied on afterwards.
                   engine::GameObject& a = f.Object("A");
                   f.world.Destroy(a);
                   // Tagging a destroyed object must not bring it back into the choice: A comes
                   // before B in the scene, yet B stays the main camera.
                   a.SetTag("MainCamera");
                 },
                 "B"},
        MainCase{"CreatedAfterwards", [](Cameras& f) { f.Tag("B"); },
                 [](Cameras& f) {
                   // D comes last in the scene, after the tagged B, so tagging it alone would not
                   // make it the main camera.
                   auto& d = f.world.CreateObject("D");
                   f.world.AddComponent<engine::Camera>(d);
                   d.SetTag("MainCamera");
                   // With B gone, and A and C never tagged, D is the only camera left that
                   // qualifies.
                   f.world.Destroy(f.Object("B"));
                 },
                 "D"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
