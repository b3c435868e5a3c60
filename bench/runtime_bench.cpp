// Costs of the frame loop and the state-machine runtime, each beside its floor measured in the
// same run; the summary at the end prints figure, floor, ratio and goal side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/Binding.h"
#include "engine/World.h"
#include "fsm/Fsm.h"

// ---------------------------------------------------------------- allocation count

namespace {
std::atomic<long> g_allocations{0};
void* Allocate(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void Release(void* p) noexcept { std::free(p); }
}  // namespace
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

// Each benchmark reports its cost per unit (component, action, routine, call) through the
// "units" counter: units handled per iteration.
void SetUnits(benchmark::State& state, double units) { state.counters["units"] = units; }

// ---------------------------------------------------------------- components

class Spinner : public engine::Component {
 public:
  uint64_t n = 0;
  void Update() override { ++n; }
  void LateUpdate() override { ++n; }
  void Tick() { ++n; }
  void Ping() { ++n; }
  static void Bind(engine::TypeBuilder<Spinner>& b) { b.Op("Tick", &Spinner::Tick).Op("Ping", &Spinner::Ping); }
};

const engine::Registry& BenchRegistry() {
  static engine::Registry* reg = [] {
    auto* r = new engine::Registry;
    r->Register<Spinner>("Spinner");
    return r;
  }();
  return *reg;
}

struct SpinnerWorld {
  explicit SpinnerWorld(int count) {
    world.SetRegistry(&BenchRegistry());
    for (int i = 0; i < count; ++i)
      spinners.push_back(&world.AddComponent<Spinner>(world.CreateObject("S" + std::to_string(i))));
    world.StartUp();
    world.Run(3);
  }
  engine::World world;
  std::vector<engine::Component*> spinners;
};

void BM_ComponentSteps(benchmark::State& state) {
  SpinnerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.world.Step();
  SetUnits(state, static_cast<double>(state.range(0)));
}

void BM_Floor_VirtualCalls(benchmark::State& state) {
  SpinnerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (engine::Component* c : w.spinners) c->Update();
    for (engine::Component* c : w.spinners) c->LateUpdate();
    benchmark::ClobberMemory();
  }
  SetUnits(state, static_cast<double>(state.range(0)));
}

// ---------------------------------------------------------------- actions

class TickAction : public fsm::Action {
 public:
  uint64_t n = 0;
  void OnUpdate() override { ++n; }
};

// `machines` machines with `actions` active actions each.
struct ActionWorld {
  ActionWorld(int machines, int actions) {
    for (int m = 0; m < machines; ++m) {
      auto& fsm = world.AddComponent<fsm::Fsm>(world.CreateObject("M" + std::to_string(m)));
      fsm::State& s = fsm.AddState("Running");
      for (int a = 0; a < actions; ++a) {
        auto act = std::make_unique<TickAction>();
        all.push_back(act.get());
        fsm.AddAction(s, std::move(act));
      }
    }
    world.StartUp();
    world.Run(3);
  }
  engine::World world;
  std::vector<fsm::Action*> all;
};

void BM_ActionTick(benchmark::State& state) {
  ActionWorld w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) w.world.Step();
  SetUnits(state, static_cast<double>(w.all.size()));
}

void BM_Floor_ActionVirtualCall(benchmark::State& state) {
  ActionWorld w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    for (fsm::Action* a : w.all) a->OnUpdate();
    benchmark::ClobberMemory();
  }
  SetUnits(state, static_cast<double>(w.all.size()));
}

// The machine's per-frame step and the action's tick as two bare virtual calls over the same
// objects: the floor of reaching an action through its machine.
void BM_Floor_MachineAndActionVirtualCalls(benchmark::State& state) {
  ActionWorld w(static_cast<int>(state.range(0)), 1);
  std::vector<fsm::Fsm*> found;
  w.world.FindComponents(found);
  std::vector<engine::Component*> machines(found.begin(), found.end());
  for (auto _ : state) {
    for (size_t i = 0; i < machines.size(); ++i) {
      machines[i]->LateUpdate();  // stands for the machine's step: an empty virtual call
      w.all[i]->OnUpdate();
    }
    benchmark::ClobberMemory();
  }
  SetUnits(state, static_cast<double>(machines.size()));
}

// ---------------------------------------------------------------- per-frame step only

// Defines the per-frame step alone: the frame loop does not call it for the late step.
class Ticker : public engine::Component {
 public:
  uint64_t n = 0;
  void Update() override { ++n; }
};

struct TickerWorld {
  explicit TickerWorld(int count) {
    for (int i = 0; i < count; ++i)
      tickers.push_back(&world.AddComponent<Ticker>(world.CreateObject("K" + std::to_string(i))));
    world.StartUp();
    world.Run(3);
  }
  engine::World world;
  std::vector<engine::Component*> tickers;
};

void BM_UpdateOnlySteps(benchmark::State& state) {
  TickerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.world.Step();
  SetUnits(state, static_cast<double>(state.range(0)));
}

void BM_Floor_OneVirtualCall(benchmark::State& state) {
  TickerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (engine::Component* c : w.tickers) c->Update();
    benchmark::ClobberMemory();
  }
  SetUnits(state, static_cast<double>(state.range(0)));
}

// ---------------------------------------------------------------- routines

engine::Routine EveryFrame(uint64_t* n) {
  for (;;) {
    co_await engine::NextFrame{};
    ++*n;
  }
}

void BM_RoutineResume(benchmark::State& state) {
  SpinnerWorld w(1);
  uint64_t n = 0;
  for (int i = 0; i < state.range(0); ++i) w.spinners[0]->StartCoroutine(EveryFrame(&n));
  w.world.Run(3);
  for (auto _ : state) w.world.Step();
  benchmark::DoNotOptimize(n);
  SetUnits(state, static_cast<double>(state.range(0)));
}

struct BareCoroutine {
  struct promise_type {
    BareCoroutine get_return_object() { return BareCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> h;
};

BareCoroutine BareLoop(uint64_t* n) {
  for (;;) {
    co_await std::suspend_always{};
    ++*n;
  }
}

void BM_Floor_CoroutineResume(benchmark::State& state) {
  uint64_t n = 0;
  std::vector<std::coroutine_handle<>> handles;
  for (int i = 0; i < state.range(0); ++i) handles.push_back(BareLoop(&n).h);
  for (auto _ : state) {
    for (auto h : handles) h.resume();
  }
  benchmark::DoNotOptimize(n);
  for (auto h : handles) h.destroy();
  SetUnits(state, static_cast<double>(state.range(0)));
}

// ---------------------------------------------------------------- events

class Idle : public fsm::Action {};

void BM_EventTransition(benchmark::State& state) {
  engine::World world;
  auto& fsm = world.AddComponent<fsm::Fsm>(world.CreateObject("Director"));
  fsm.name = "Flow";
  fsm::State& a = fsm.AddState("Ping");
  fsm::State& b = fsm.AddState("Pong");
  fsm.AddAction(a, std::make_unique<Idle>());
  fsm.AddAction(b, std::make_unique<Idle>());
  a.transitions.push_back({"FLIP", &b});
  b.transitions.push_back({"FLIP", &a});
  world.StartUp();
  for (auto _ : state) fsm.SendEvent("FLIP");
  SetUnits(state, 1);
}

// ---------------------------------------------------------------- named timers

struct TimerWorld {
  // `pending` named calls spread over 1,000 components, due between 100 s and 1,100 s.
  explicit TimerWorld(int pending) {
    world.SetRegistry(&BenchRegistry());
    for (int i = 0; i < 1000; ++i)
      spinners.push_back(&world.AddComponent<Spinner>(world.CreateObject("T" + std::to_string(i))));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> due(100.0f, 1100.0f);
    for (int i = 0; i < pending; ++i) spinners[static_cast<size_t>(i % 1000)]->Invoke("Tick", due(rng));
    world.StartUp();
  }
  engine::World world;
  std::vector<engine::Component*> spinners;
};

void BM_TimerScheduleAndCancel(benchmark::State& state) {
  TimerWorld w(static_cast<int>(state.range(0)));
  engine::Component& c = *w.spinners[0];
  for (int i = 0; i < 200000; ++i) {  // the heap reaches its steady size
    c.Invoke("Ping", 600.0f);
    c.CancelInvoke("Ping");
  }
  long before = g_allocations.load();
  for (auto _ : state) {
    c.Invoke("Ping", 600.0f);
    c.CancelInvoke("Ping");
  }
  state.counters["allocs/iter"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  SetUnits(state, 2);  // two calls per iteration
}

void BM_Floor_HashLookup(benchmark::State& state) {
  engine::StringMap<size_t> map;
  for (int i = 0; i < state.range(0); ++i) map.emplace(fmt::format("Op{:06}", i), static_cast<size_t>(i));
  std::vector<std::string> keys;
  std::mt19937 rng(11);
  for (int i = 0; i < 1024; ++i) keys.push_back(fmt::format("Op{:06}", rng() % static_cast<unsigned>(state.range(0))));
  size_t k = 0, sum = 0;
  for (auto _ : state) {
    auto it = map.find(std::string_view(keys[k++ & 1023]));
    sum += it->second;
  }
  benchmark::DoNotOptimize(sum);
  SetUnits(state, 1);
}

void BM_FrameWithPendingTimers(benchmark::State& state) {
  SpinnerWorld w(1);
  for (int i = 0; i < state.range(0); ++i) w.spinners[0]->Invoke("Tick", 1000.0f + static_cast<float>(i));
  w.world.Run(3);
  long before = g_allocations.load();
  for (auto _ : state) w.world.Step();
  state.counters["allocs/iter"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  SetUnits(state, 1);
}

}  // namespace

BENCHMARK(BM_ComponentSteps)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_VirtualCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ActionTick)->Args({1000, 1})->Args({1, 1000})->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_ActionVirtualCall)->Args({1000, 1})->Args({1, 1000})->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_MachineAndActionVirtualCalls)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_UpdateOnlySteps)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_OneVirtualCall)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RoutineResume)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_CoroutineResume)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EventTransition)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TimerScheduleAndCancel)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Floor_HashLookup)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameWithPendingTimers)->Arg(1000)->Unit(benchmark::kNanosecond);

namespace {

// Collects the cost per unit of every run, then prints each figure beside its floor.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions, the median stands for the benchmark.
      if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration && perUnit_.count(name) && medians_.count(name)) continue;
      if (r.run_type == Run::RT_Aggregate) medians_.insert(name);
      double units = r.counters.count("units") ? static_cast<double>(r.counters.at("units")) : 1.0;
      perUnit_[name] = r.GetAdjustedRealTime() / units;  // all in nanoseconds
      if (r.counters.count("allocs/iter")) allocs_[name] = r.counters.at("allocs/iter");
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    struct Line {
      const char* what;
      std::string figure, floor;
      double ratioGoal;   // 0: none
      double absGoalNs;   // 0: none
    };
    const Line lines[] = {
        {"per-frame + late per-frame, per component, 1,000", "BM_ComponentSteps/1000", "BM_Floor_VirtualCalls/1000", 2, 20},
        {"per-frame + late per-frame, per component, 10,000", "BM_ComponentSteps/10000", "BM_Floor_VirtualCalls/10000", 2, 20},
        {"active action tick, 1,000 machines x 1 action", "BM_ActionTick/1000/1", "BM_Floor_ActionVirtualCall/1000/1", 2, 0},
        {"active action tick, 1 machine x 1,000 actions", "BM_ActionTick/1/1000", "BM_Floor_ActionVirtualCall/1/1000", 2, 0},
        {"  the same 1,000 x 1 against 2 virtual calls", "BM_ActionTick/1000/1", "BM_Floor_MachineAndActionVirtualCalls/1000", 2, 0},
        {"per-frame step only (no late step called), 1,000", "BM_UpdateOnlySteps/1000", "BM_Floor_OneVirtualCall/1000", 2, 0},
        {"routine resumed (1,000 waiting)", "BM_RoutineResume/1000", "BM_Floor_CoroutineResume/1000", 2, 0},
        {"event causing a transition, by name", "BM_EventTransition", "", 0, 250},
        {"schedule or cancel a named timer, 100,000 pending", "BM_TimerScheduleAndCancel/100000", "BM_Floor_HashLookup/100000", 3, 0},
        {"frame with 1,000 pending timers, none due", "BM_FrameWithPendingTimers/1000", "", 0, 1000},
    };
    std::cout << "\n"
              << fmt::format("{:<52} {:>10} {:>10} {:>7} {:>14}\n", "measure", "ns", "floor ns", "ratio", "goal");
    for (const Line& l : lines) {
      if (!perUnit_.count(l.figure)) continue;
      double v = perUnit_[l.figure];
      std::string floor = "", ratio = "";
      bool ok = true;
      if (!l.floor.empty() && perUnit_.count(l.floor)) {
        double f = perUnit_[l.floor];
        floor = fmt::format("{:.2f}", f);
        ratio = fmt::format("{:.2f}", v / f);
        if (l.ratioGoal > 0 && v / f > l.ratioGoal) ok = false;
      }
      if (l.absGoalNs > 0 && v > l.absGoalNs) ok = false;
      std::string goal = l.ratioGoal > 0 && l.absGoalNs > 0 ? fmt::format("<={}x, <={}ns", l.ratioGoal, l.absGoalNs)
                         : l.ratioGoal > 0                  ? fmt::format("<={}x", l.ratioGoal)
                                                            : fmt::format("<={}ns", l.absGoalNs);
      std::string extra = allocs_.count(l.figure) ? fmt::format("  allocs/iter {:.4f}", allocs_[l.figure]) : "";
      std::cout << fmt::format("{:<52} {:>10.2f} {:>10} {:>7} {:>14}  {}{}\n", l.what, v, floor, ratio, goal,
                               ok ? "met" : "MISSED", extra);
    }
  }

 private:
  std::map<std::string, double> perUnit_;
  std::map<std::string, double> allocs_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
