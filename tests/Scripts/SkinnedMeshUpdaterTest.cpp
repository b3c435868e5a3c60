/*
 * Checks how a SkinnedMeshUpdater moves the mesh of one skinned renderer onto another and rebinds
 * the bones by name to transforms of its own character. SetUp builds the character with deliberate
 * namesakes and an inactive branch, plus a separate outfit whose rig lies outside it. A test fills
 * the source with SourceBones, triggers the update through Swap, a direct call or the Space key,
 * and compares the target's mesh and bone slots by pointer. Several tests need the old mesh and
 * bone list kept in the fixture to prove that nothing changed.
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "SkinnedMeshUpdater.h"
#include "engine/Mesh.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::SkinnedMeshRenderer;
using engine::Transform;

// Character (updater)                 candidate order: Character, Body, Hips, Spine, Chest, Leg,
//   Body (target renderer)              Spine, Hidden, Tail, Character
//   Hips / Spine / Chest, Hips / Leg
//   Spine                               (a later namesake)
//   Hidden (inactive) / Tail
//   Character                           (namesake of the component's own object)
// OutfitRig / <bone names of the new mesh>, outside the character
class SkinnedMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    character = &Make("Character");
    updater = &t.world.AddComponent<SkinnedMeshUpdater>(*character);
    auto& body = Make("Body", character);
    target = &t.world.AddComponent<SkinnedMeshRenderer>(body);
    // Creation order matters here: Hips and its Spine come before the second Spine, which makes
    // the nested one the first candidate.
    auto& hips = Make("Hips", character);
    Make("Chest", &Make("Spine", &hips));
    Make("Leg", &hips);
    Make("Spine", character);
    auto& hidden = Make("Hidden", character);
    Make("Tail", &hidden);
    Make("Character", character);
    // Deactivates the whole branch, so Tail can be found only by a search that includes inactive
    // objects.
    hidden.SetActive(false);

    oldMesh = &t.world.CreateAsset<engine::Mesh>("Jacket");
    newMesh = &t.world.CreateAsset<engine::Mesh>("Armor");
    material = &t.world.CreateAsset<engine::Material>("Cloth");
    target->sharedMesh = oldMesh;
    // The root bone and material are set so that a test can show that the update leaves both
    // alone.
    target->rootBone = &character->transform();
    target->sharedMaterials = {material};
    // One bone is enough to tell the old list from a rebound one, and the same list serves as the
    // reference in ExpectTargetUntouched.
    oldBones = {&t.world.FindObject("Character/Hips")->transform()};
    target->bones = oldBones;

    rig = &Make("OutfitRig");
    auto& outfit = Make("Outfit");
    source = &t.world.AddComponent<SkinnedMeshRenderer>(outfit);
    source->sharedMesh = newMesh;
    t.world.StartUp();
  }

  // Without a parent the object becomes a root, and its name is then the first part of the paths
  // used for lookups.
  GameObject& Make(const std::string& name, GameObject* parent = nullptr) { return t.world.CreateObject(name, parent); }
  // Source bones: transforms of fresh objects under the outfit's own rig.
  void SourceBones(const std::vector<std::string>& names) {
    // Empties just the list; objects made by an earlier call stay under the rig.
    source->bones.clear();
    for (const auto& n : names) source->bones.emplace_back(&Make(n, rig).transform());
  }
  void Swap(Ref<SkinnedMeshRenderer> from) {
    // The source is passed by the name of its object, so that name has to be unique in the scene,
    // as Outfit and Body are. An absent reference is passed as JSON null.
    nlohmann::json arg = from.Present() ? nlohmann::json(from->gameObject().Name()) : nlohmann::json(nullptr);
    t.Call(*updater, "UpdateMeshRenderer", &arg);
  }
  // The path must exist, since the lookup result is dereferenced without a check.
  Transform* At(const char* path) { return &t.world.FindObject(path)->transform(); }
  void ExpectTargetUntouched() {
    EXPECT_EQ(target->sharedMesh.Raw(), oldMesh);
    // Stops the helper on a size mismatch, before the loop could index past the end of the
    // target's list.
    ASSERT_EQ(target->bones.size(), oldBones.size());
    for (size_t i = 0; i < oldBones.size(); ++i) EXPECT_EQ(target->bones[i].Raw(), oldBones[i].Raw());
  }

  DeviceTestWorld t;
  GameObject* character = nullptr;
  GameObject* rig = nullptr;
  SkinnedMeshUpdater* updater = nullptr;
  SkinnedMeshRenderer* target = nullptr;
  SkinnedMeshRenderer* source = nullptr;
  engine::Mesh* oldMesh = nullptr;
  engine::Mesh* newMesh = nullptr;
  engine::Material* material = nullptr;
  std::vector<Ref<Transform>> oldBones;
};

TEST_F(SkinnedMeshTest, BindsEachSourceBoneToTheFirstSameNamedCandidate) {
  struct Row {
    const char* bone;
    const char* boundTo;  // path in the character, or nullptr for an empty slot
  };
  const Row rows[] = {
      {"Hips", "Character/Hips"},
      {"Spine", "Character/Hips/Spine"},  // the first of two namesakes in candidate order
      {"Chest", "Character/Hips/Spine/Chest"},
      {"Tail", "Character/Hidden/Tail"},  // found below an inactive object
      {"Character", "Character"},         // the component's own object comes first
      {"spine", nullptr},                 // case matters
      {"Spine ", nullptr},                // so does a trailing space
      {"Missing", nullptr},               // the source's own rig is not searched
  };
  std::vector<std::string> names;
  for (const Row& r : rows) names.emplace_back(r.bone);
  SourceBones(names);

  Swap(source);

  EXPECT_EQ(target->sharedMesh.Raw(), newMesh) << "the same mesh object, not a copy";
  // Unmatched names must not shorten the list. A skinned mesh refers to its bones by index, so
  // dropping "spine" would shift every later bone into the wrong slot.
  ASSERT_EQ(target->bones.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].boundTo)
      EXPECT_EQ(target->bones[i].Raw(), At(rows[i].boundTo)) << "bone '" << rows[i].bone << "'";
    else
      EXPECT_EQ(target->bones[i].Raw(), nullptr) << "bone '" << rows[i].bone << "'";
  }
  EXPECT_EQ(target->rootBone.Raw(), &character->transform());
  EXPECT_EQ(target->sharedMaterials.size(), 1u);
  EXPECT_EQ(target->sharedMaterials[0].Raw(), material);
  // The source still points at the Hips under its own rig, not at the character's Hips that the
  // target now uses.
  EXPECT_EQ(source->bones[0]->gameObject().Parent(), rig) << "the source is not modified";
  EXPECT_TRUE(t.Logs(engine::LogLevel::Error).empty()) << "unmatched names are no error";
}

TEST_F(SkinnedMeshTest, TheTargetEndsWithExactlyTheSourcesBoneCount) {
  // The same target is reused, so its list goes from one old bone to none, then to one, then to
  // five. Leftover slots or appended bones would show up in the count.
  for (size_t count : {size_t{0}, size_t{1}, size_t{5}}) {
    // Duplicate names are allowed: five separate source objects all resolve to the character's
    // single Leg.
    SourceBones(std::vector<std::string>(count, "Leg"));
    Swap(source);
    EXPECT_EQ(target->sharedMesh.Raw(), newMesh);
    EXPECT_EQ(target->bones.size(), count);
    for (const auto& b : target->bones) EXPECT_EQ(b.Raw(), At("Character/Hips/Leg"));
  }
}

TEST_F(SkinnedMeshTest, ASourceWithoutAMeshLeavesTheTargetWithoutOneButRebound) {
  source->sharedMesh = nullptr;
  SourceBones({"Chest"});
  Swap(source);
  EXPECT_FALSE(target->sharedMesh.Present());
  ASSERT_EQ(target->bones.size(), 1u);
  EXPECT_EQ(target->bones[0].Raw(), At("Character/Hips/Spine/Chest"));
}

TEST_F(SkinnedMeshTest, AnEmptyOrDestroyedSourceSlotBecomesAnEmptySlot) {
  SourceBones({"Hips", "Gone", "Leg"});
  // The slots are now Hips, empty, Gone, Leg. Destroying Gone next leaves slot 2 with a dead
  // reference, so slots 1 and 2 cover the two kinds of missing bone.
  source->bones.insert(source->bones.begin() + 1, nullptr);
  t.world.Destroy(*t.world.FindObject("OutfitRig/Gone"));
  Swap(source);
  EXPECT_EQ(target->sharedMesh.Raw(), newMesh);
  ASSERT_EQ(target->bones.size(), 4u);
  EXPECT_EQ(target->bones[0].Raw(), At("Character/Hips"));
  EXPECT_EQ(target->bones[1].Raw(), nullptr);
  EXPECT_EQ(target->bones[2].Raw(), nullptr);
  // Leg keeps index 3, which shows that the two missing bones before it still take up their
  // places.
  EXPECT_EQ(target->bones[3].Raw(), At("Character/Hips/Leg"));
}

TEST_F(SkinnedMeshTest, RebindingTheTargetItselfKeepsItsMeshAndFindsItsBonesByName) {
  // Source and target are the same renderer here, so the list being read is also the one being
  // replaced. Clearing it before the names were read would leave no bones instead of two.
  target->bones = {&rig->transform(), &Make("Leg", rig).transform()};
  // The first bone is the rig's own transform, and no object in the character is called OutfitRig.
  // Renamed, it resolves to Character/Hips.
  rig->SetName("Hips");
  Swap(target);
  EXPECT_EQ(target->sharedMesh.Raw(), oldMesh);
  ASSERT_EQ(target->bones.size(), 2u);
  EXPECT_EQ(target->bones[0].Raw(), At("Character/Hips"));
  EXPECT_EQ(target->bones[1].Raw(), At("Character/Hips/Leg"));
}

TEST_F(SkinnedMeshTest, NoSourceOrNoActiveTargetRaisesBeforeAnythingChanges) {
  SourceBones({"Hips", "Leg"});
  // Calls the method directly so that the exception itself reaches the check.
  EXPECT_THROW(updater->UpdateMeshRenderer(nullptr), engine::NullReferenceException);
  ExpectTargetUntouched();

  // The only renderer below the component sits on an inactive object.
  target->gameObject().SetActive(false);
  // The source is valid this time, so the exception comes from the target search, which skips
  // inactive objects.
  EXPECT_THROW(updater->UpdateMeshRenderer(source), engine::NullReferenceException);
  ExpectTargetUntouched();
}

TEST_F(SkinnedMeshTest, EachSpacePressAppliesTheOriginalOnce) {
  SourceBones({"Hips"});
  t.Set(*updater, "original", "Outfit");
  // The key is changed from a frame script, so that the press happens within the frame that Step
  // plays.
  auto press = [&](bool down) { t.world.GetInput().SetKey("Space", down); };

  t.world.Step();
  EXPECT_EQ(target->sharedMesh.Raw(), oldMesh) << "nothing without a press";

  t.world.SetFrameScript([&](engine::World&) { press(true); });
  t.world.Step();
  EXPECT_EQ(target->sharedMesh.Raw(), newMesh);

  target->sharedMesh = oldMesh;  // marks whether a held key applies it again
  t.world.Run(5);
  EXPECT_EQ(target->sharedMesh.Raw(), oldMesh) << "holding the key does not repeat the call";

  // The release needs a frame of its own; without it the key would still count as held and the
  // next press would not be new.
  t.world.SetFrameScript([&](engine::World&) { press(false); });
  t.world.Step();
  t.world.SetFrameScript([&](engine::World&) { press(true); });
  t.world.Step();
  EXPECT_EQ(target->sharedMesh.Raw(), newMesh) << "a new press applies it again";
}

TEST_F(SkinnedMeshTest, ASpacePressWithoutAnOriginalLogsTheNullReferenceError) {
  t.world.SetFrameScript([](engine::World& w) { w.GetInput().SetKey("Space", true); });
  t.world.Run(3);
  auto errors = t.Logs(engine::LogLevel::Error);
  // Three frames with the key down give one error, because the failed call is not repeated while
  // the key is held.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.find("NullReferenceException"), std::string::npos);
  ExpectTargetUntouched();
}

}  // namespace
