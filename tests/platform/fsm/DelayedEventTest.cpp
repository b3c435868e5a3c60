// Delayed events: counted down by the sending machine's scaled frame time, and dropped when
// that machine leaves its state unless it keeps delayed events.
#include <gtest/gtest.h>

#include <ostream>

#include <fmt/format.h>

#include "platform/RecordText.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "support/CapturingWorld.h"

namespace {

struct DelayCase {
  const char* name;
  bool keep;
  int leaveAtFrame;  // 0: the state is not left
  float timeScale;
  std::vector<std::string> pings;  // frame time 0.25 s, delay 1.0 s
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DelayCase; a failing case then prints its name instead of raw bytes.
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayedEventTest : public ::testing::TestWithParam<DelayCase> {};

// "Waiting" sends PING to its own machine one second after entry; LEAVE moves to "Elsewhere",
// where PING is still handled.
std::string Scene(bool keep, float timeScale) {
  // Doubled braces come out of fmt as single JSON braces; the two plain pairs take timeScale first
  // and then the keep flag, the reverse of the parameter order.
  return fmt::format(R"({{
    "settings": {{ "frameTime": 0.25, "timeScale": {} }},
    "objects": [ {{ "name": "Obj", "machines": [ {{
      "name": "M", "keepDelayedEventsOnStateExit": {},
      "events": ["PING", "LEAVE"],
      "states": [
        {{ "name": "Waiting",
          "actions": [ {{ "type": "SendEvent", "fields": {{ "sendEvent": "PING", "delay": 1.0 }} }} ],
          "transitions": {{ "LEAVE": "Elsewhere" }} }},
        {{ "name": "Elsewhere", "transitions": {{ "PING": "Pinged" }} }},
        {{ "name": "Pinged" }}
      ] }} ] }} ]
  }})",
                     timeScale, keep ? "true" : "false");
}

TEST_P(DelayedEventTest, ArrivesWhenDueUnlessItsStateWasLeft) {
  const DelayCase& c = GetParam();
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  testing_support::CapturingWorld world;
  scene::LoadSceneText(world, reg, Scene(c.keep, c.timeScale), "delayed.json");
  world.StartUp();
  auto* machine = fsm::Fsm::Find(*world.FindObject("Obj"), "M");
  for (int frame = 1; frame <= 12; ++frame) {
    // Frames count from 1, so 0 matches none of them. LEAVE goes out before the step: with 3, two
    // steps have run and 0.5 s of the 1.0 s delay has passed.
    if (frame == c.leaveAtFrame) machine->SendEvent("LEAVE");
    world.Step();
  }
  // Some cases also send LEAVE to the machine, so the event records are narrowed to PING before
  // comparing.
  std::vector<std::string> pings;
  for (const auto& line : testing_support::RecordLines(world, {engine::RecordKind::Event}))
    if (line.ends_with("PING")) pings.push_back(line);
  EXPECT_EQ(pings, c.pings);
}

// A step counts down 0.25 s times the scale: at 1.0 the delay ends on step 4, at 0.5 a step takes
// off 0.125 s and it ends on step 8, within the 12 steps run. Leaving does not restart a kept
// countdown, so LeftAndKept still expects frame 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayedEventTest,
    ::testing::Values(DelayCase{"NotLeft", false, 0, 1.0f, {"4 event Obj/M <- PING"}},
                      DelayCase{"HalfTimeScale", false, 0, 0.5f, {"8 event Obj/M <- PING"}},
                      DelayCase{"LeftAndDropped", false, 3, 1.0f, {}},
                      DelayCase{"LeftAndKept", true, 3, 1.0f, {"4 event Obj/M <- PING"}}),
    [](const auto& info) { return std::string(info.param.name); });

// LEAVE is sent before the first step, so both state entries carry frame 0. Four steps of 0.25 s
// are just enough for the kept PING, which Elsewhere then answers by moving to Pinged.
TEST(DelayedEventTest, AKeptEventReachesTheStateEnteredMeanwhile) {
  engine::Registry reg;
  scene::RegisterPlatformTypes(reg);
  testing_support::CapturingWorld world;
  scene::LoadSceneText(world, reg, Scene(true, 1.0f), "delayed.json");
  world.StartUp();
  fsm::Fsm::Find(*world.FindObject("Obj"), "M")->SendEvent("LEAVE");
  world.Run(4);
  EXPECT_EQ(testing_support::RecordLines(world, {engine::RecordKind::State}),
            (std::vector<std::string>{"0 state Obj/M -> Waiting", "0 state Obj/M -> Elsewhere",
                                      "4 state Obj/M -> Pinged"}));
}

}  // namespace
