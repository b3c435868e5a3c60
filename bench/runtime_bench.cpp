// Costs of the frame loop and the state-machine runtime, each beside its floor measured in the
// same run; the summary at the end prints figure, floor, ratio and goal side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/Binding.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "Summary.h"

// ---------------------------------------------------------------- allocation count

namespace {
// Runs from program start and is not reset, so a benchmark reads it before and after its loop and
// reports the difference. Relaxed order is enough because no other data is published through the
// count.
std::atomic<long> g_allocations{0};
void* Allocate(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like running out of memory, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void Release(void* p) noexcept { std::free(p); }
}  // namespace
// The plain, array and sized forms all go through Allocate and Release, which keeps malloc paired
// with free. Over-aligned requests use the library's own aligned operators and are not counted.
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
  // Binds the method names that the timer benchmarks pass to Invoke and CancelInvoke; a rename
  // here must be made there too.
  static void Bind(engine::TypeBuilder<Spinner>& b) { b.Op("Tick", &Spinner::Tick).Op("Ping", &Spinner::Ping); }
};

const engine::Registry& BenchRegistry() {
  // Built on first use and never deleted, so the address given to SetRegistry stays valid for as
  // long as a world may use it.
  static engine::Registry* reg = [] {
    auto* r = new engine::Registry;
    r->Register<Spinner>("Spinner");
    return r;
  }();
  return *reg;
}

// One object with one Spinner for each unit of `count`. Start-up and three frames run in the
// constructor, so their cost stays out of the timed loop.
struct SpinnerWorld {
  explicit SpinnerWorld(int count) {
    world.SetRegistry(&BenchRegistry());
    for (int i = 0; i < count; ++i)
      spinners.push_back(&world.AddComponent<Spinner>(world.CreateObject("S" + std::to_string(i))));
    world.StartUp();
    world.Run(3);
  }
  engine::World world;
  // Base-class pointers, so that the floor benchmark pays for a virtual call. They are not owned
  // and hold only while `world` lives.
  std::vector<engine::Component*> spinners;
};

void BM_ComponentSteps(benchmark::State& state) {
  SpinnerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.world.Step();
  // One step covers the whole world, so the summary divides by the count: 30,000 ns per step with
  // 1,000 components is shown as 30 ns, for both per-frame calls together.
  SetUnits(state, static_cast<double>(state.range(0)));
}

void BM_Floor_VirtualCalls(benchmark::State& state) {
  SpinnerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (engine::Component* c : w.spinners) c->Update();
    for (engine::Component* c : w.spinners) c->LateUpdate();
    // Makes the compiler treat memory as read and written here, so it can't merge the increments
    // of several iterations or drop them.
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
        // The raw pointer is taken before the move, which leaves `act` empty. `all` keeps creation
        // order, and the pointers serve only while the machine keeps its actions.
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
  // The unit is one action, not one machine: arguments {1000, 1} and {1, 1000} both give 1,000
  // units, so the two shapes can be compared directly.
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
  // One action per machine makes `all` as long as `machines`, which the shared index in the loop
  // below depends on.
  ActionWorld w(static_cast<int>(state.range(0)), 1);
  std::vector<fsm::Fsm*> found;
  w.world.FindComponents(found);
  // Copied to base-class pointers so that LateUpdate is called through the component interface, as
  // a plain virtual call.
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

// Set up like SpinnerWorld but without a registry, since nothing here calls a Ticker method by
// name.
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
  // Never returns, so the number of waiting routines stays the same however many iterations are
  // timed. `n` must outlive each resumption.
  for (;;) {
    co_await engine::NextFrame{};
    ++*n;
  }
}

void BM_RoutineResume(benchmark::State& state) {
  SpinnerWorld w(1);
  uint64_t n = 0;
  // All routines belong to a single component, so its own two per-frame calls add little once the
  // step is divided by 1,000 routines.
  for (int i = 0; i < state.range(0); ++i) w.spinners[0]->StartCoroutine(EveryFrame(&n));
  // Gets the routines started before timing, so the loop measures resuming them and not creating
  // them.
  w.world.Run(3);
  for (auto _ : state) w.world.Step();
  benchmark::DoNotOptimize(n);
  SetUnits(state, static_cast<double>(state.range(0)));
}

// The least a coroutine needs to be resumed by hand. It has no destructor that frees the frame, so
// whoever takes `h` must destroy it.
struct BareCoroutine {
  struct promise_type {
    BareCoroutine get_return_object() { return BareCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // The body doesn't run at creation. The first resume only reaches the co_await and each later
    // one adds 1, so 1,000 coroutines resumed 3 times leave `n` at 2,000.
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
  // Only the handle is kept; the temporary BareCoroutine goes away without touching the frame.
  for (int i = 0; i < state.range(0); ++i) handles.push_back(BareLoop(&n).h);
  for (auto _ : state) {
    for (auto h : handles) h.resume();
  }
  benchmark::DoNotOptimize(n);
  // The loops never finish, so each frame is still suspended here and has to be freed explicitly.
  for (auto h : handles) h.destroy();
  SetUnits(state, static_cast<double>(state.range(0)));
}

// ---------------------------------------------------------------- events

class Idle : public fsm::Action {};

void BM_EventTransition(benchmark::State& state) {
  engine::World world;
  auto& fsm = world.AddComponent<fsm::Fsm>(world.CreateObject("Director"));
  fsm.name = "Flow";
  // Both references, and the pointers stored in the transitions, are used after further states and
  // actions are added, so AddState must leave existing states where they are.
  fsm::State& a = fsm.AddState("Ping");
  fsm::State& b = fsm.AddState("Pong");
  fsm.AddAction(a, std::make_unique<Idle>());
  fsm.AddAction(b, std::make_unique<Idle>());
  // Each state answers FLIP by going to the other, so the event has a matching transition
  // whichever of the two is active.
  a.transitions.push_back({"FLIP", &b});
  b.transitions.push_back({"FLIP", &a});
  world.StartUp();
  // No frame is stepped in between: the figure is what SendEvent itself costs.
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
    // A fixed seed gives the same due times in every run, so results can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> due(100.0f, 1100.0f);
    // With 100,000 pending, each of the 1,000 components holds 100 calls of "Tick".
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
    // 600 s is the middle of the 100 to 1,100 s range, so the new timer falls among the pending
    // ones and not at an end. Cancelling "Ping" by name is kept apart from the "Tick" calls the
    // same component holds.
    c.Invoke("Ping", 600.0f);
    c.CancelInvoke("Ping");
  }
  // Read after the warm-up, so that growth during set-up is not charged to the measured
  // iterations.
  long before = g_allocations.load();
  for (auto _ : state) {
    c.Invoke("Ping", 600.0f);
    c.CancelInvoke("Ping");
  }
  // Counted per iteration, that is per schedule and cancel pair, while the time is divided by the
  // 2 units: 80 ns per iteration shows as 40 ns, but 1 allocation still shows as 1.
  state.counters["allocs/iter"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  SetUnits(state, 2);  // two calls per iteration
}

void BM_Floor_HashLookup(benchmark::State& state) {
  engine::StringMap<size_t> map;
  // Padding to six digits keeps these keys equally long: 42 becomes "Op000042".
  for (int i = 0; i < state.range(0); ++i) map.emplace(fmt::format("Op{:06}", i), static_cast<size_t>(i));
  std::vector<std::string> keys;
  std::mt19937 rng(11);
  // Keys are drawn and formatted before timing. The modulo keeps each number below the map's size,
  // so every lookup finds an entry and `it->second` needs no check.
  for (int i = 0; i < 1024; ++i) keys.push_back(fmt::format("Op{:06}", rng() % static_cast<unsigned>(state.range(0))));
  size_t k = 0, sum = 0;
  for (auto _ : state) {
    // The mask wraps the index, so 1,024 goes back to 0. It works because the key count is a power
    // of two; change both together.
    auto it = map.find(std::string_view(keys[k++ & 1023]));
    sum += it->second;
  }
  benchmark::DoNotOptimize(sum);
  SetUnits(state, 1);
}

void BM_FrameWithPendingTimers(benchmark::State& state) {
  SpinnerWorld w(1);
  // The due times are one second apart, from 1,000 s to 1,999 s for 1,000 timers.
  for (int i = 0; i < state.range(0); ++i) w.spinners[0]->Invoke("Tick", 1000.0f + static_cast<float>(i));
  w.world.Run(3);
  long before = g_allocations.load();
  for (auto _ : state) w.world.Step();
  state.counters["allocs/iter"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  SetUnits(state, 1);
}

}  // namespace

// The arguments become part of the name, as in "BM_ComponentSteps/1000", which main uses to look
// up the figure. If a name or argument changes here alone, Ratio finds nothing and silently leaves
// out the line.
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
// The same size as the pending timers above, because this lookup is their floor.
BENCHMARK(BM_Floor_HashLookup)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameWithPendingTimers)->Arg(1000)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
  // The lambda runs after the last benchmark. Lines whose benchmarks were filtered out are
  // skipped, and a missed goal changes only the printed verdict, not the exit code.
  return bench::RunWithSummary(argc, argv, [](bench::Summary& s) {
    // Both goals must hold: 12 ns over a floor of 5 ns is a ratio of 2.40 and reads MISSED,
    // although 12 is below 20.
    s.Ratio("per-frame + late per-frame, per component, 1,000 (ns)", "BM_ComponentSteps/1000",
            "BM_Floor_VirtualCalls/1000", 1, 2, 20);
    s.Ratio("per-frame + late per-frame, per component, 10,000 (ns)", "BM_ComponentSteps/10000",
            "BM_Floor_VirtualCalls/10000", 1, 2, 20);
    s.Ratio("active action tick, 1,000 machines x 1 action (ns)", "BM_ActionTick/1000/1",
            "BM_Floor_ActionVirtualCall/1000/1", 1, 2);
    s.Ratio("active action tick, 1 machine x 1,000 actions (ns)", "BM_ActionTick/1/1000",
            "BM_Floor_ActionVirtualCall/1/1000", 1, 2);
    // Uses the same figure as the 1,000 x 1 line above, but its floor also includes one call per
    // machine.
    s.Ratio("  the same 1,000 x 1 against 2 virtual calls (ns)", "BM_ActionTick/1000/1",
            "BM_Floor_MachineAndActionVirtualCalls/1000", 1, 2);
    s.Ratio("per-frame step only (no late step called), 1,000 (ns)", "BM_UpdateOnlySteps/1000",
            "BM_Floor_OneVirtualCall/1000", 1, 2);
    s.Ratio("routine resumed (1,000 waiting) (ns)", "BM_RoutineResume/1000", "BM_Floor_CoroutineResume/1000", 1, 2);
    // Without a floor the ratio column stays blank and the verdict rests on the 250 ns goal alone.
    s.Ratio("event causing a transition, by name (ns)", "BM_EventTransition", "", 1, 0, 250);
    // Here only the ratio counts, at most 3 times one hash lookup. The allocation count is printed
    // after the verdict and doesn't affect it.
    s.Ratio("schedule or cancel a named timer, 100,000 pending (ns)", "BM_TimerScheduleAndCancel/100000",
            "BM_Floor_HashLookup/100000", 1, 3, 0, "allocs/iter");
    s.Ratio("frame with 1,000 pending timers, none due (ns)", "BM_FrameWithPendingTimers/1000", "", 1, 0, 1000,
            "allocs/iter");
  });
}
