// Lookups by name and path stay the first match in scene order while objects and assets are
// created, renamed, reparented and destroyed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/World.h"

namespace {

using engine::GameObject;

// Members initialize in declaration order, so world must stay first and the objects are created as
// rig, first, second, other. Both Pivots join rig in that same order, so creation order and
// sibling order agree until a case changes one of them.
struct Scene {
  engine::World world;
  GameObject& rig = world.CreateObject("Rig");
  GameObject& first = world.CreateObject("Pivot", &rig);
  GameObject& second = world.CreateObject("Pivot", &rig);
  GameObject& other = world.CreateObject("Other");
};

struct LookupCase {
  const char* what;
  std::function<void(Scene&)> change;
  const char* lookup;
  // A function rather than a pointer, because the case table is built before the test has a Scene
  // whose objects could be named.
  std::function<GameObject*(Scene&)> expected;
};

class NameLookupTest : public testing::TestWithParam<LookupCase> {};

// The same FindObject call takes a bare name, which searches the whole world, or a path with
// slashes, which starts at a root and goes down one level per part.
TEST_P(NameLookupTest, FindsTheFirstMatchInSceneOrder) {
  Scene s;
  GetParam().change(s);
  EXPECT_EQ(s.world.FindObject(GetParam().lookup), GetParam().expected(s));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NameLookupTest,
    testing::Values(
        LookupCase{"creation order", [](Scene&) {}, "Pivot", [](Scene& s) { return &s.first; }},
        LookupCase{"renamed away", [](Scene& s) { s.first.SetName("Spare"); }, "Pivot", [](Scene& s) { return &s.second; }},
        LookupCase{"found by its new name", [](Scene& s) { s.first.SetName("Spare"); }, "Spare",
                   [](Scene& s) { return &s.first; }},
        // A later rename does not make an object come later: creation order decides.
        LookupCase{"renamed back", [](Scene& s) { s.first.SetName("Spare"); s.first.SetName("Pivot"); }, "Pivot",
                   [](Scene& s) { return &s.first; }},
        LookupCase{"a later object renamed to an earlier name", [](Scene& s) { s.other.SetName("Rig"); }, "Rig",
                   [](Scene& s) { return &s.rig; }},
        LookupCase{"destroyed", [](Scene& s) { s.world.Destroy(s.first); }, "Pivot", [](Scene& s) { return &s.second; }},
        LookupCase{"destroyed with its parent", [](Scene& s) { s.world.Destroy(s.rig); }, "Pivot",
                   [](Scene&) { return nullptr; }},
        LookupCase{"path", [](Scene&) {}, "Rig/Pivot", [](Scene& s) { return &s.first; }},
        LookupCase{"path, first renamed", [](Scene& s) { s.first.SetName("Spare"); }, "Rig/Pivot",
                   [](Scene& s) { return &s.second; }},
        LookupCase{"path after leaving the parent", [](Scene& s) { s.first.SetParent(&s.other); }, "Rig/Pivot",
                   [](Scene& s) { return &s.second; }},
        LookupCase{"path under the new parent", [](Scene& s) { s.first.SetParent(&s.other); }, "Other/Pivot",
                   [](Scene& s) { return &s.first; }},
        // Among siblings the order of joining the parent counts, not creation.
        LookupCase{"path, siblings in the order they joined",
                   [](Scene& s) {
                     // Leaving and rejoining puts first at the end of rig's children: first,
                     // second becomes second alone, then second, first. The path therefore gives
                     // second, although first is still the older object.
                     s.first.SetParent(&s.other);
                     s.first.SetParent(&s.rig);
                   },
                   "Rig/Pivot", [](Scene& s) { return &s.second; }},
        LookupCase{"path below a destroyed object", [](Scene& s) { s.world.Destroy(s.first); }, "Rig/Pivot",
                   [](Scene& s) { return &s.second; }},
        LookupCase{"path from a root only", [](Scene&) {}, "Pivot/Rig", [](Scene&) { return nullptr; }},
        LookupCase{"a root renamed", [](Scene& s) { s.rig.SetName("Crane"); }, "Crane/Pivot",
                   [](Scene& s) { return &s.first; }}),
    [](const testing::TestParamInfo<LookupCase>& info) {
      // gtest accepts only letters, digits and underscores in a parameter name and requires each
      // name to be unique. "path, first renamed" becomes "pathfirstrenamed", so two descriptions
      // must differ in more than spaces or punctuation.
      std::string name;
      // The cast in the loop matters because isalnum is undefined for negative char values other
      // than EOF.
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// Only the first match at each level is followed, as before: "A/B" with the first A lacking B
// finds nothing, though a later A has one.
TEST(NameLookup, APathFollowsTheFirstMatchAtEachLevel) {
  engine::World world;
  world.CreateObject("A");
  GameObject& later = world.CreateObject("A");
  world.CreateObject("B", &later);
  EXPECT_EQ(world.FindObject("A/B"), nullptr);
}

// Many objects of one name under one parent, and many of that name elsewhere.
TEST(NameLookup, ManyOfOneNameResolveToTheFirstSibling) {
  engine::World world;
  GameObject& pool = world.CreateObject("Pool");
  // Sixty siblings with other names join pool before its bullets, so the wanted child is far from
  // the front of the list.
  for (int i = 0; i < 60; ++i) world.CreateObject("Shell" + std::to_string(i), &pool);
  std::vector<GameObject*> bullets;
  // These fifty Bullets are older than those in pool, so picking the oldest Bullet in the world
  // and ignoring the parent would give the wrong object.
  for (int i = 0; i < 50; ++i) world.CreateObject("Bullet", &world.CreateObject("Gun" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) bullets.push_back(&world.CreateObject("Bullet", &pool));
  // Going to the root and back changes the sibling order to bullets 0, 2, 1 while the creation
  // order stays 0, 1, 2. The two orders now disagree on which bullet follows bullet 0.
  bullets[1]->SetParent(nullptr);
  bullets[1]->SetParent(&pool);
  EXPECT_EQ(world.FindObject("Pool/Bullet"), bullets[0]);
  world.Destroy(*bullets[0]);
  // Bullet 2 is expected because bullet 1 rejoined after it; by creation order the answer would be
  // bullet 1.
  EXPECT_EQ(world.FindObject("Pool/Bullet"), bullets[2]);
  // Gun7 has a single child, its own Bullet, so the path must still end there in spite of the
  // changes in pool.
  EXPECT_EQ(world.FindObject("Gun7/Bullet"), world.FindObject("Gun7")->Children()[0]);
}

TEST(NameLookup, AssetsByTheirCurrentNameAndType) {
  engine::World world;
  // Both assets carry the same name and type, so only their creation order tells them apart.
  auto& red = world.CreateAsset<engine::Material>("Paint");
  auto& blue = world.CreateAsset<engine::Material>("Paint");
  EXPECT_EQ(world.FindAsset<engine::Material>("Paint"), &red);
  red.SetName("Rust");
  EXPECT_EQ(world.FindAsset<engine::Material>("Paint"), &blue);
  EXPECT_EQ(world.FindAsset<engine::Material>("Rust"), &red);
  // Taking the old name back puts red ahead of blue again, as it was created first; the time of
  // the rename does not count.
  red.SetName("Paint");
  EXPECT_EQ(world.FindAsset<engine::Material>("Paint"), &red);
  world.Destroy(red);
  EXPECT_EQ(world.FindAsset<engine::Material>("Paint"), &blue);
}

}  // namespace
