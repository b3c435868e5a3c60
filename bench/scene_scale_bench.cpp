// Costs that grow with the scene: loading N objects that refer to each other by name (beside
// parsing the same text), a leaf's world position in a chain of N (beside composing N poses),
// and the bytes an object holds once loaded. The summary prints each figure beside its floor.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Binding.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "Summary.h"

namespace {

class Counter : public engine::Component {
 public:
  int32_t value = 0;
  static void Bind(engine::TypeBuilder<Counter>& b) { b.Field("value", &Counter::value); }
};

const engine::Registry& BenchRegistry() {
  static engine::Registry* reg = [] {
    auto* r = new engine::Registry;
    scene::RegisterPlatformTypes(*r);
    r->Register<Counter>("Counter");
    return r;
  }();
  return *reg;
}

// Object i holds a counter and a two-state, three-action machine that sets the counter of
// object i + 1 by name, waits, then logs; `machines` false: the counter alone.
std::string SceneText(int count, bool machines) {
  std::string text = R"({"objects":[)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += fmt::format(R"({{"name":"Object{}","position":[{},0,0],"components":[{{"type":"Counter"}}])", i, i);
    if (machines)
      text += fmt::format(
          R"(,"machines":[{{"name":"Flow","events":["GO"],"states":[)"
          R"({{"name":"Setting","actions":[{{"type":"SetField","fields":{{"gameObject":"Object{}","component":"Counter","field":"value","value":{}}}}},)"
          R"({{"type":"Wait","fields":{{"time":1,"finishEvent":"GO"}}}}],"transitions":{{"GO":"Done"}}}},)"
          R"({{"name":"Done","actions":[{{"type":"Log","fields":{{"text":"done"}}}}]}}]}}])",
          (i + 1) % count, i);
    text += '}';
  }
  return text + "]}";
}

const std::string& CachedScene(int count, bool machines) {
  static std::map<std::pair<int, bool>, std::string> texts;
  auto& t = texts[{count, machines}];
  if (t.empty()) t = SceneText(count, machines);
  return t;
}

void BM_SceneLoad(benchmark::State& state) {
  const std::string& text = CachedScene(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    auto world = std::make_unique<engine::World>();
    scene::LoadSceneText(*world, BenchRegistry(), text, "scale.json");
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["units"] = 1;
}

// Building the world from text already parsed: the loading alone, without the parse and the
// freeing of the parsed text.
void BM_SceneBuild(benchmark::State& state) {
  const std::string& text = CachedScene(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    state.PauseTiming();
    auto data = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
    auto world = std::make_unique<engine::World>();
    state.ResumeTiming();
    scene::LoadScene(*world, BenchRegistry(), *data, "scale.json");
    state.PauseTiming();
    world.reset();
    data.reset();
    state.ResumeTiming();
  }
  state.counters["units"] = 1;
}

void BM_Floor_JsonParse(benchmark::State& state) {
  const std::string& text = CachedScene(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    auto data = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.counters["units"] = 1;
}

// What any load from text pays before it builds anything: the parse, and freeing what it made.
void BM_Floor_JsonParseAndFree(benchmark::State& state) {
  const std::string& text = CachedScene(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.counters["units"] = 1;
}

// ---------------------------------------------------------------- world transforms

struct Chain {
  explicit Chain(int length) {
    engine::GameObject* parent = nullptr;
    for (int i = 0; i < length; ++i) {
      parent = &world.CreateObject("Link" + std::to_string(i), parent);
      parent->transform().SetLocalPosition({1.0f, 0.0f, 0.0f});
      parent->transform().SetLocalRotation(engine::EulerToQuat({0.0f, 1.0f, 0.0f}));
    }
    leaf = &parent->transform();
  }
  engine::World world;
  engine::Transform* leaf;
};

// The root moves before every read, so every pose of the chain is out of date: the dearest read.
void BM_LeafPosition(benchmark::State& state) {
  Chain chain(static_cast<int>(state.range(0)));
  engine::Transform& root = chain.world.Roots()[0]->transform();
  float x = 0.0f;
  for (auto _ : state) {
    root.SetLocalPosition({x += 1.0f, 0.0f, 0.0f});
    benchmark::DoNotOptimize(chain.leaf->Position());
  }
  state.counters["units"] = 1;
}

// Nothing moves between reads: the pose kept is read.
void BM_LeafPositionKept(benchmark::State& state) {
  Chain chain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(chain.leaf->Position());
  state.counters["units"] = 1;
}

// Composing the same poses from an array: the arithmetic alone.
void BM_Floor_ComposePoses(benchmark::State& state) {
  std::vector<engine::Transform::Pose> locals(static_cast<size_t>(state.range(0)),
                                              {{1.0f, 0.0f, 0.0f}, engine::EulerToQuat({0.0f, 1.0f, 0.0f})});
  benchmark::DoNotOptimize(locals.data());
  for (auto _ : state) {
    engine::Transform::Pose pose = locals[0];
    for (size_t i = 1; i < locals.size(); ++i) {
      pose.position = pose.position + pose.rotation * locals[i].position;
      pose.rotation = pose.rotation * locals[i].rotation;
    }
    benchmark::DoNotOptimize(pose);
  }
  state.counters["units"] = 1;
}

// ---------------------------------------------------------------- bytes per object

size_t HeapInUse() { return mallinfo2().uordblks; }

// What a loaded scene of N objects holds on the heap, per object: the world and its services
// are measured empty first, the parsed text is gone once loading returns.
void BM_BytesPerObject(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  bool machines = state.range(1) != 0;
  const std::string& text = CachedScene(count, machines);
  double perObject = 0;
  for (auto _ : state) {
    auto empty = std::make_unique<engine::World>();
    scene::LoadSceneText(*empty, BenchRegistry(), "{}", "empty.json");
    auto emptyWorld = static_cast<double>(HeapInUse());
    empty.reset();
    auto world = std::make_unique<engine::World>();
    scene::LoadSceneText(*world, BenchRegistry(), text, "scale.json");
    perObject = (static_cast<double>(HeapInUse()) - emptyWorld) / count;
    world.reset();
  }
  state.counters["bytes/object"] = perObject;
  state.counters["units"] = 1;
}

}  // namespace

BENCHMARK(BM_SceneLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_JsonParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_JsonParseAndFree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeafPosition)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LeafPositionKept)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_ComposePoses)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BytesPerObject)->Args({10000, 0})->Args({10000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, [](bench::Summary& s) {
    for (int n : {1000, 10000, 100000})
      s.Ratio(fmt::format("load of {} objects vs JSON parse (ms)", n), fmt::format("BM_SceneLoad/{}", n),
              fmt::format("BM_Floor_JsonParse/{}", n), 1e-6, 2);
    s.Ratio("load of 100,000 vs 10,000 objects (ms)", "BM_SceneLoad/100000", "BM_SceneLoad/10000", 1e-6, 12);
    for (int n : {1000, 10000, 100000})
      s.Ratio(fmt::format("  load of {} vs JSON parse and free (ms)", n), fmt::format("BM_SceneLoad/{}", n),
              fmt::format("BM_Floor_JsonParseAndFree/{}", n), 1e-6, 0);
    for (int n : {1000, 10000, 100000})
      s.Ratio(fmt::format("  build of {} from parsed JSON vs parse (ms)", n), fmt::format("BM_SceneBuild/{}", n),
              fmt::format("BM_Floor_JsonParse/{}", n), 1e-6, 0);
    for (int n : {10, 100, 1000})
      s.Ratio(fmt::format("leaf position after the root moved, chain of {} (ns)", n),
              fmt::format("BM_LeafPosition/{}", n), fmt::format("BM_Floor_ComposePoses/{}", n), 1, 0);
    s.Ratio("  the same, chain of 1,000 vs 100 (ns)", "BM_LeafPosition/1000", "BM_LeafPosition/100", 1, 15);
    s.Ratio("leaf position kept, chain of 1,000 vs 100 (ns)", "BM_LeafPositionKept/1000", "BM_LeafPositionKept/100",
            1, 15);
    s.Bound("bytes per object with one component", "BM_BytesPerObject/10000/0/iterations:1", "bytes/object", 1024);
    s.Bound("bytes per object with a two-state machine", "BM_BytesPerObject/10000/1/iterations:1", "bytes/object",
            4096);
  });
}
