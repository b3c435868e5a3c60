/*
 * Tests an integer power action inside a running state machine. The fixture builds a two-state
 * machine and starts the world, so the action has already run when Build returns and each test
 * then inspects what it left behind. Success shows as a written result and a move to "Done";
 * failure shows as an untouched result, one error record and a machine still in "Power".
 */
#include <gtest/gtest.h>

#include "DeviceTestWorld.h"
#include "ValueDegree.h"
#include "fsm/Fsm.h"
#include "scene/BuiltinActions.h"

namespace {

// A machine whose state "Power" holds the action (fixed base and exponent, result bound to
// "out") and a log action after it; "FINISHED" leads to "Done".
class PowerTest : public ::testing::Test {
 protected:
  void Build(int32_t base, int32_t exponent) {
    auto& obj = t.world.CreateObject("Calc");
    machine = &t.world.AddComponent<fsm::Fsm>(obj);
    machine->name = "Math";
    out = &machine->AddVariable("out", fsm::VarType::Int);
    // 77 is no expected power in the table of good cases, so finding it later proves that nothing
    // was written.
    out->value.i = 77;
    auto& power = machine->AddState("Power");
    auto& done = machine->AddState("Done");
    power.transitions.push_back({fsm::FINISHED_EVENT, &done});
    auto action = std::make_unique<ValueDegree>();
    action->value.SetFixed(base);
    action->degree.SetFixed(exponent);
    action->result.Bind(*out);
    // Keep a plain pointer before ownership moves into the machine; the tests still query and
    // change the action.
    degree = action.get();
    machine->AddAction(power, std::move(action));
    auto log = std::make_unique<scene::LogLine>();
    log->text.SetFixed("after the power");
    machine->AddAction(power, std::move(log));
    t.world.StartUp();
  }

  DeviceTestWorld t;
  fsm::Fsm* machine = nullptr;
  fsm::Variable* out = nullptr;
  ValueDegree* degree = nullptr;
};

struct PowerCase {
  int32_t base, exponent, expected;
};
void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.base << "^" << c.exponent << " = " << c.expected; }

class Powers : public PowerTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(Powers, WritesTheRoundedPowerAndFinishes) {
  Build(GetParam().base, GetParam().exponent);
  EXPECT_EQ(out->value.i, GetParam().expected);
  EXPECT_EQ(machine->ActiveState()->name, "Done");
  EXPECT_TRUE(t.Logs(engine::LogLevel::Error).empty());
}

// The last rows sit at the edges of 32 bits: (-2)^31 is the lowest value that fits, and 46340
// squared is 2147395600, while 46341 squared would pass 2147483647.
INSTANTIATE_TEST_SUITE_P(Table, Powers,
                         ::testing::Values(PowerCase{2, 10, 1024}, PowerCase{-2, 3, -8}, PowerCase{5, 0, 1},
                                           PowerCase{0, 0, 1}, PowerCase{2, -1, 0},    // 0.5 goes to the even 0
                                           PowerCase{-2, -1, 0},                       // -0.5 goes to 0
                                           PowerCase{3, -1, 0}, PowerCase{1, -7, 1}, PowerCase{-1, -3, -1},
                                           PowerCase{-2, 31, -2147483647 - 1}, PowerCase{2, 30, 1073741824},
                                           PowerCase{46340, 2, 2147395600}));

class PowerFailures : public PowerTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(PowerFailures, LogKeepTheResultAndLeaveTheActionUnfinished) {
  Build(GetParam().first, GetParam().second);
  EXPECT_EQ(out->value.i, 77);
  EXPECT_FALSE(degree->Finished());
  EXPECT_EQ(machine->ActiveState()->name, "Power") << "the state stays until another event leaves it";
  auto errors = t.Logs(engine::LogLevel::Error);
  // ASSERT rather than EXPECT, because errors[0] must exist below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.find("too large or too small for a 32-bit integer"), std::string::npos) << errors[0].text;
  auto lines = t.world.LogLines();
  EXPECT_EQ(lines.back(), "after the power") << "the state's other actions run on";
}

// 2^31 is 2147483648, one above the 32-bit maximum, and (-3)^21 is -10460353203, far below the
// minimum.
INSTANTIATE_TEST_SUITE_P(OutOfRange, PowerFailures,
                         ::testing::Values(std::pair{2, 31}, std::pair{10, 10}, std::pair{0, -1},  // infinity
                                           std::pair{-3, 21}));

TEST_F(PowerTest, ReadsItsInputsAtEntry) {
  Build(2, 3);
  EXPECT_EQ(out->value.i, 8);
  // The base changes after the power was computed; a second calculation would give 3^3 = 27
  // instead of 8.
  degree->value.SetFixed(3);
  t.world.Run(2);
  EXPECT_EQ(out->value.i, 8) << "no per-frame work";
}

}  // namespace
