// A frame with nothing new to do allocates nothing on the heap. The global allocation
// functions are replaced here (for the whole test program) to count allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "engine/Binding.h"
#include "engine/Future.h"
#include "fsm/Task.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

// The replacements below pair malloc with free on purpose; GCC cannot see that through them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Only the total matters, so relaxed ordering is enough; atomic because the replaced operators
// serve every thread of the program.
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, but operator new must return a real pointer even for size 0, so one
  // byte is requested.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  auto a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100 bytes
  // aligned to 64 become 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// This form reports failure by returning null, so it cannot go through Allocate, which throws, and
// counts for itself. The array form below forwards here and is therefore counted once.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// Memory from malloc and from aligned_alloc is released by the same free, so every form of delete
// does the same. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Busy every frame without anything new: steps, a routine waiting each frame and one at each
// frame's end, a named timer and a body waiting far ahead.
class Busy : public engine::Component {
 public:
  int steps = 0;
  // No value is ever set, so the body awaiting its future stays suspended for the whole test.
  engine::Promise<int> never;
  void Start() override {
    StartCoroutine(EveryFrame(&steps, false));
    StartCoroutine(EveryFrame(&steps, true));
    Invoke("Later", 1000.0f);
    Body(never.GetFuture());
  }
  void Update() override { ++steps; }
  void LateUpdate() override { ++steps; }
  void Later() {}
  static void Bind(engine::TypeBuilder<Busy>& b) { b.Op("Later", &Busy::Later); }

 private:
  // The routine is static and writes through the pointer, so the component must live as long as
  // the routine runs. It waits before it counts, so starting it adds nothing by itself.
  static engine::Routine EveryFrame(int* steps, bool endOfFrame) {
    for (;;) {
      if (endOfFrame)
        co_await engine::EndOfFrame{};
      else
        co_await engine::NextFrame{};
      ++*steps;
    }
  }
  static fsm::Task Body(engine::Future<int> work) {
    int v = co_await work;
    (void)v;
  }
};

constexpr const char* SCENE = R"({
  "objects": [
    { "name": "Busy", "components": [ { "type": "Busy" } ], "children": [ { "name": "Child" } ] },
    { "name": "Director", "machines": [ {
      "name": "Flow", "events": ["GO", "LATER"],
      "variables": [ { "name": "wait", "type": "float", "value": 500 } ],
      "states": [
        { "name": "Waiting", "actions": [
            { "type": "SendEvent", "fields": { "sendEvent": "LATER", "delay": 400 } },
            { "type": "Wait", "fields": { "time": { "var": "wait" }, "finishEvent": "GO" } } ],
          "transitions": { "GO": "Gone" } },
        { "name": "Gone" } ] } ] },
    { "name": "Waiter", "machines": [ {
      "name": "Solo", "states": [ { "name": "Waiting", "actions": [ { "type": "Wait", "fields": { "time": 900 } } ] } ] } ] }
  ],
  "timeline": [
    { "frame": 2, "do": "touches", "frames": 1000, "touches": [ { "id": 0, "x": 10, "y": 20, "phase": "stationary" } ] },
    { "frame": 2, "do": "mouse", "button": true },
    { "frame": 5000, "do": "inspect", "object": "Busy" }
  ]
})";

TEST(SteadyFrameAllocation, AFrameWithNothingNewToDoAllocatesNothing) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  reg.Register<Busy>("Busy");
  engine::World world;
  scene::LoadSceneText(world, reg, SCENE, "steady.json");
  world.StartUp();
  world.Run(10);  // warm up: every list has grown to its steady size

  // Nothing but the frames runs between the two readings; a test assertion in between could
  // allocate and spoil the count.
  long before = g_allocations.load();
  world.Run(200);
  long during = g_allocations.load() - before;

  EXPECT_EQ(during, 0);
  // Update, LateUpdate and the two routines add one each per frame, so 10 + 200 frames give 840.
  // This and the checks below prove that the frames had live work and were not cheap merely
  // because nothing ran.
  EXPECT_EQ(world.FindObject("Busy")->GetComponent<Busy>()->steps, 210 * 4);
  EXPECT_EQ(world.GetInput().TouchCount(), 1);
  // The single live body is the one still waiting on the promise.
  EXPECT_EQ(world.LiveBodies(), 1u);
  // The single timer is the call to Later, due after 1000 s.
  EXPECT_EQ(world.PendingTimerCount(), 1u);
}

// Every frame logs a line and sends an event (re-entering its state): the records go to the sink
// and none is kept, so a long run needs no more memory than a short one.
TEST(SteadyFrameAllocation, RecordsGoToTheSinkAndAreNotKept) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  engine::World world;
  long logs = 0, events = 0;
  world.SetRecordSink([&](const engine::Record& r) {
    logs += r.kind == engine::RecordKind::Log;
    events += r.kind == engine::RecordKind::Event && r.name == "TICK";
  });
  scene::LoadSceneFile(world, reg, TEST_FIXTURES_DIR "/ticking.json");
  world.StartUp();
  world.Run(10);

  long before = g_allocations.load();
  world.Run(2000);
  long during = g_allocations.load() - before;

  EXPECT_EQ(during, 0);
  EXPECT_EQ(logs, 2011);  // start-up and every frame
  EXPECT_EQ(events, 2010);
  EXPECT_THROW(world.Records(), std::logic_error);  // reading records back asks for capture
}

}  // namespace
