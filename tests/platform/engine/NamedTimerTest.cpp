// Named timers: an operation of a component called by its registered name after a delay of
// game time, and every pending call of a name cancelled at once.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <vector>

#include "engine/Binding.h"
#include "engine/World.h"
#include "support/CapturingWorld.h"

namespace {

// Each operation notes the frame it ran in, so a test can compare both how often and when a timer
// fired.
class Ticker : public engine::Component {
 public:
  std::vector<int> ticks, tocks, hidden;
  void Tick() { ticks.push_back(GetWorld().Frame()); }
  void Tock() { tocks.push_back(GetWorld().Frame()); }
  void Hidden() { hidden.push_back(GetWorld().Frame()); }
  // Invoke takes these registered strings, not the C++ method names. The false marks Hidden as not
  // public.
  static void Bind(engine::TypeBuilder<Ticker>& b) {
    b.Op("Tick", &Ticker::Tick).Op("Tock", &Ticker::Tock).Op("Hidden", &Ticker::Hidden, false);
  }
};

class NamedTimerTest : public ::testing::Test {
 protected:
  NamedTimerTest() {
    reg.Register<Ticker>("Ticker");
    world.SetRegistry(&reg);
    // With 0.1 s per frame, a delay of 1.0 at normal scale is due in frame 10.
    world.GetTime().frameTime = 0.1f;
  }
  Ticker& AddTicker(const char* name) { return world.AddComponent<Ticker>(world.CreateObject(name)); }
  // Declared before world so that it is destroyed after it, because the world is given its
  // address.
  engine::Registry reg;
  testing_support::CapturingWorld world;
};

struct ScaleCase {
  const char* name;
  float timeScale;
  float delay;
  std::optional<int> scaleChangeFrame;  // the time scale becomes `laterScale` from this frame on
  float laterScale;
  std::vector<int> expectedFrames;  // frame time 0.1 s
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class TimerUnderTimeScaleTest : public NamedTimerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TimerUnderTimeScaleTest, FiresOnceItsDelayOfGameTimeHasPassed) {
  const ScaleCase& c = GetParam();
  Ticker& t = AddTicker("T");
  world.GetTime().timeScale = c.timeScale;
  // A scale set in this script already counts for the frame it is set in; the expected frames of
  // the last two cases depend on that.
  world.SetFrameScript([&c](engine::World& w) {
    if (c.scaleChangeFrame && w.Frame() == *c.scaleChangeFrame) w.GetTime().timeScale = c.laterScale;
  });
  world.StartUp();
  t.Invoke("Tick", c.delay);
  world.Run(60);
  EXPECT_EQ(t.ticks, c.expectedFrames);
}

// SlowedHalfWay gathers 0.5 s in frames 1 to 5, then 0.025 s per frame from frame 6, so the other
// 0.5 s takes 20 frames and ends in frame 25. ResumedAfterPause gathers nothing for ten frames,
// then 0.5 s in frames 11 to 15. Even without a delay the call waits for frame 1, and at scale 0
// it never comes due in the 60 frames run.
INSTANTIATE_TEST_SUITE_P(
    Scales, TimerUnderTimeScaleTest,
    ::testing::Values(ScaleCase{"Normal", 1.0f, 1.0f, {}, 0.0f, {10}},
                      ScaleCase{"Half", 0.5f, 1.0f, {}, 0.0f, {20}},
                      ScaleCase{"Double", 2.0f, 1.0f, {}, 0.0f, {5}},
                      ScaleCase{"NoDelay", 1.0f, 0.0f, {}, 0.0f, {1}},
                      ScaleCase{"Paused", 0.0f, 0.5f, {}, 0.0f, {}},
                      ScaleCase{"SlowedHalfWay", 1.0f, 1.0f, 6, 0.25f, {25}},
                      ScaleCase{"ResumedAfterPause", 0.0f, 0.5f, 11, 1.0f, {15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NamedTimerTest, CancelDropsEveryPendingCallOfThatNameOnThatComponentOnly) {
  Ticker& t = AddTicker("T");
  Ticker& other = AddTicker("Other");
  world.StartUp();
  t.Invoke("Tick", 0.1f);
  t.Invoke("Tick", 0.2f);
  t.Invoke("Tick", 0.3f);
  t.Invoke("Tock", 0.2f);
  t.Invoke("Hidden", 0.2f);  // not public, still reachable by a named timer
  other.Invoke("Tick", 0.2f);

  // The cancel matches name and component together: all three Ticks of t go, while its Tock and
  // Hidden and the Tick of other stay due in frame 2.
  t.CancelInvoke("Tick");
  world.Run(5);

  EXPECT_TRUE(t.ticks.empty());
  EXPECT_EQ(t.tocks, std::vector<int>{2});
  EXPECT_EQ(t.hidden, std::vector<int>{2});
  EXPECT_EQ(other.ticks, std::vector<int>{2});

  // A call scheduled after the cancel runs as usual.
  t.Invoke("Tick", 0.1f);
  // Five frames have passed, so a delay of one frame time is due in frame 6.
  world.Run(2);
  EXPECT_EQ(t.ticks, std::vector<int>{6});
}

TEST_F(NamedTimerTest, SeveralCallsOfOneNameAllRunInDueOrder) {
  Ticker& t = AddTicker("T");
  world.StartUp();
  // Scheduled out of order on purpose: the longest delay comes first, and two equal ones must both
  // run, in frame 1.
  t.Invoke("Tick", 0.3f);
  t.Invoke("Tick", 0.1f);
  t.Invoke("Tick", 0.1f);
  world.Run(4);
  EXPECT_EQ(t.ticks, (std::vector<int>{1, 1, 3}));
}

TEST_F(NamedTimerTest, AnUnknownNameIsLoggedAndADestroyedTargetIsNotCalled) {
  Ticker& t = AddTicker("T");
  Ticker& gone = AddTicker("Gone");
  world.StartUp();
  t.Invoke("Nope", 0.1f);
  gone.Invoke("Tick", 0.1f);
  // Destroyed while its call is still pending. The single expected log line belongs to the unknown
  // name, so dropping this call must log nothing.
  world.Destroy(gone.gameObject());
  world.Run(3);
  EXPECT_TRUE(gone.ticks.empty());
  EXPECT_EQ(world.LogLines(), std::vector<std::string>{"Trying to Invoke method: Ticker.Nope couldn't be called."});
}

TEST_F(NamedTimerTest, CancelledCallsDoNotPileUpWhenScheduledAndCancelledOverAndOver) {
  Ticker& t = AddTicker("T");
  world.StartUp();
  for (int i = 0; i < 10000; ++i) {
    t.Invoke("Tick", 1000.0f);
    t.CancelInvoke("Tick");
  }
  // A bound and not an exact count, which leaves room for some cancelled entries to linger as long
  // as they do not grow with the 10000 rounds.
  EXPECT_LT(world.PendingTimerCount(), 100u);
  t.Invoke("Tick", 0.1f);
  world.Step();
  EXPECT_EQ(t.ticks, std::vector<int>{1});
}

}  // namespace
