// Skinned-mesh swap: time per swap for a skeleton of N bones and a source of N bones. The swap
// should grow linearly with N, like the floor of visiting every name once (which itself gets
// dearer per bone once the objects no longer fit the caches); a per-bone linear search, for
// contrast, grows with N squared.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "GameTypes.h"
#include "SkinnedMeshUpdater.h"
#include "engine/Mesh.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"

namespace {

// A character whose skeleton is a 4-ary tree of `bones` transforms, and a source renderer with
// the same bone names in reverse order, on its own rig.
struct Rig {
  engine::Registry registry;
  engine::World world;
  SkinnedMeshUpdater* updater = nullptr;
  engine::SkinnedMeshRenderer* target = nullptr;
  engine::SkinnedMeshRenderer* source = nullptr;

  explicit Rig(int bones) {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    world.SetRegistry(&registry);
    auto& character = world.CreateObject("Character");
    updater = &world.AddComponent<SkinnedMeshUpdater>(character);
    target = &world.AddComponent<engine::SkinnedMeshRenderer>(world.CreateObject("Body", &character));
    std::vector<engine::GameObject*> skeleton;
    auto& sourceRig = world.CreateObject("OutfitRig");
    source = &world.AddComponent<engine::SkinnedMeshRenderer>(world.CreateObject("Outfit"));
    source->sharedMesh = &world.CreateAsset<engine::Mesh>("Armor");
    for (int i = 0; i < bones; ++i) {
      std::string name = "Bone" + std::to_string(i);
      engine::GameObject* parent = i == 0 ? &character : skeleton[static_cast<size_t>((i - 1) / 4)];
      skeleton.push_back(&world.CreateObject(name, parent));
    }
    for (int i = bones - 1; i >= 0; --i)
      source->bones.emplace_back(&world.CreateObject("Bone" + std::to_string(i), &sourceRig).transform());
    world.StartUp();
  }
};

void BM_SkinnedMeshSwap(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rig.updater->UpdateMeshRenderer(rig.source);
    benchmark::DoNotOptimize(rig.target->bones.data());
  }
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_bone"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (rig.target->bones.size() != static_cast<size_t>(state.range(0)) || !rig.target->bones.back().Present())
    state.SkipWithError("bones were not bound");
}

// The floor for any swap: visiting every candidate's and every source bone's name once.
void BM_NameVisitFloor(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  std::vector<engine::Transform*> candidates;
  for (auto _ : state) {
    candidates.clear();
    rig.updater->gameObject().GetTransformsInChildren(candidates);
    size_t sum = 0;
    for (engine::Transform* t : candidates) sum += t->gameObject().Name().size();
    for (const auto& b : rig.source->bones) sum += b->gameObject().Name().size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_bone"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// For contrast: each bone looked up by a linear search of the candidates (quadratic).
void BM_LinearSearchReference(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  std::vector<engine::Transform*> candidates;
  std::vector<engine::Ref<engine::Transform>> bones;
  for (auto _ : state) {
    candidates.clear();
    rig.updater->gameObject().GetTransformsInChildren(candidates);
    bones.assign(rig.source->bones.size(), nullptr);
    for (size_t i = 0; i < rig.source->bones.size(); ++i) {
      const std::string& name = rig.source->bones[i]->gameObject().Name();
      for (engine::Transform* t : candidates)
        if (t->gameObject().Name() == name) {
          bones[i] = t;
          break;
        }
    }
    benchmark::DoNotOptimize(bones.data());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_SkinnedMeshSwap)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_NameVisitFloor)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_LinearSearchReference)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

}  // namespace

BENCHMARK_MAIN();
