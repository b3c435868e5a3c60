// Per-frame cost of the camera and touch pieces: the rig's late step, one pinch frame and one
// touch-information read with ten touches. Each reports the heap allocations it made per
// iteration ("allocs"), counted by the replaced global operator new below; all should be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "CameraOrbit.h"
#include "CameraPinchZoomAdvance.h"
#include "GameTypes.h"
#include "GetTouchInfo2.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// GCC flags malloc/free inside replaced operators as mismatched once it inlines them; the pair
// is matched here by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Counts the allocations of `step` alone, not of the benchmark's own bookkeeping.
template <class F>
void MeasureSteps(benchmark::State& state, F&& step) {
  g_allocations = 0;
  for (auto _ : state) {
    g_counting = true;
    step();
    g_counting = false;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(g_allocations.load()), benchmark::Counter::kAvgIterations);
}

engine::Touch MovingTouch(int id, float x, float y, float dx, float dy) {
  engine::Touch t;
  t.fingerId = id;
  t.position = {x, y};
  t.deltaPosition = {dx, dy};
  t.phase = engine::TouchPhase::Moved;
  return t;
}

struct Scene {
  engine::Registry reg;
  engine::World world;
  Scene() {
    scene::RegisterPlatformTypes(reg);
    RegisterGameTypes(reg);
    world.SetRegistry(&reg);
  }
};

void BM_CameraOrbitLateUpdate(benchmark::State& state) {
  Scene s;
  auto& camObject = s.world.CreateObject("Camera");
  auto& camera = s.world.AddComponent<engine::Camera>(camObject);
  auto& target = s.world.CreateObject("Target");
  auto& pivot = s.world.CreateObject("Pivot");
  camObject.SetParent(&pivot);
  auto& rig = s.world.AddComponent<CameraOrbit>(pivot);
  rig.orbitCamera = &camera;
  rig.target = &target.transform();
  s.world.StartUp();
  s.world.Step();  // frame time set, rig seeded
  s.world.GetInput().MutableTouches() = {MovingTouch(0, 400, 400, 3, -2)};
  MeasureSteps(state, [&] {
    rig.LateUpdate();
    benchmark::DoNotOptimize(pivot.transform().LocalRotation());
  });
}
BENCHMARK(BM_CameraOrbitLateUpdate);

void BM_PinchFrame(benchmark::State& state) {
  Scene s;
  auto& camObject = s.world.CreateObject("MainCam");
  camObject.SetTag("MainCamera");
  auto& camera = s.world.AddComponent<engine::Camera>(camObject);
  camera.orthographic = true;
  auto& owner = s.world.CreateObject("Controls");
  auto& machine = s.world.AddComponent<fsm::Fsm>(owner);
  machine.name = "Pinch";
  machine.AddEvent("PINCHED");
  auto& active = machine.AddVariable("active", fsm::VarType::Bool);
  auto& count = machine.AddVariable("count", fsm::VarType::Int);
  auto& state0 = machine.AddState("Zoom");
  auto action = std::make_unique<CameraPinchZoomAdvance>();
  action->Reset();
  action->pinchZoomActive.Bind(active);
  action->fingerIdCount.Bind(count);
  action->activate = true;
  action->sendExternalEvent = fsm::FsmEvent("PINCHED");
  CameraPinchZoomAdvance& pinch = *action;
  machine.AddAction(state0, std::move(action));
  s.world.StartUp();
  // Fingers 1 pixel apart each frame, then 1 pixel together: the size stays within bounds.
  auto& touches = s.world.GetInput().MutableTouches();
  touches = {MovingTouch(0, 200, 500, 0, 0), MovingTouch(1, 500, 500, 1, 0)};
  pinch.OnUpdate();  // the gesture's one event goes here, outside the measurement
  bool apart = false;
  MeasureSteps(state, [&] {
    touches[1].deltaPosition.x = apart ? 1.0f : -1.0f;
    apart = !apart;
    pinch.OnUpdate();
    benchmark::DoNotOptimize(camera.orthographicSize);
  });
}
BENCHMARK(BM_PinchFrame);

void BM_TouchInfoTenTouches(benchmark::State& state) {
  Scene s;
  auto& owner = s.world.CreateObject("Controls");
  auto& machine = s.world.AddComponent<fsm::Fsm>(owner);
  machine.name = "Touch";
  auto& read = machine.AddState("Read");
  auto action = std::make_unique<GetTouchInfo2>();
  action->Reset();
  auto& pos = machine.AddVariable("pos", fsm::VarType::Vector3);
  auto& delta = machine.AddVariable("delta", fsm::VarType::Vector3);
  auto& x = machine.AddVariable("x", fsm::VarType::Float);
  auto& y = machine.AddVariable("y", fsm::VarType::Float);
  auto& dt = machine.AddVariable("dt", fsm::VarType::Float);
  auto& taps = machine.AddVariable("taps", fsm::VarType::Int);
  action->storePosition.Bind(pos);
  action->storeDeltaPosition.Bind(delta);
  action->storeX.Bind(x);
  action->storeY.Bind(y);
  action->storeDeltaTime.Bind(dt);
  action->storeTapCount.Bind(taps);
  GetTouchInfo2& info = *action;
  machine.AddAction(read, std::move(action));
  auto& touches = s.world.GetInput().MutableTouches();
  for (int i = 0; i < 10; ++i) touches.push_back(MovingTouch(i, 50.0f * i, 80.0f * i, 1, 2));
  s.world.StartUp();
  MeasureSteps(state, [&] {
    info.OnUpdate();
    benchmark::DoNotOptimize(pos.value.v);
  });
}
BENCHMARK(BM_TouchInfoTenTouches);

}  // namespace

BENCHMARK_MAIN();
