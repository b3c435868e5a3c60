/*
 * Tests a connection probe that sends one web request and reports ON or OFF when the request ends
 * or five seconds of game time have passed, whichever comes first. Scenes are built as JSON, with
 * the action in the state Probe, and run against a loopback server that answers, refuses or holds
 * the request. Results are read from the world's event records and log. Further tests leave,
 * re-enter or destroy the run while it waits, and a scripted transport settles the frame in which
 * both endings meet.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "NetworkCheck.h"
#include "NotifyHarness.h"
#include "io/LoopbackHttpServer.h"
#include "io/WebRequest.h"
#include "support/StepUntil.h"

using nlohmann::json;
using ::testing::ElementsAre;
using test_support::StepUntil;
using test_support::WaitFor;

namespace {

// The OFF text covers both a missing connection and a check that took over five seconds. The log
// line therefore cannot tell a refusal from the limit, and the tests use the time or frame of the
// event for that.
constexpr const char* ON_LINE = "Подключение к интернету есть.";
constexpr const char* OFF_LINE = "Подключение к интернету отсутствует или проверка заняла более 5 секунд.";

using engine::LoopbackHttpServer;

std::string RefusedUrl() { return "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/"; }

// Probe enters at start-up. By default ON and OFF leave it for Online and Offline.
std::string Scene(const std::string& probeUrl, float timeScale = 1.0f,
                  json probeTransitions = {{"ON", "Online"}, {"OFF", "Offline"}, {"LEAVE", "Elsewhere"}},
                  json fields = {{"internetIsOn", "ON"}, {"internetIsOff", "OFF"}}) {
  // Elsewhere reacts to BACK and to nothing else, so an ON or OFF that arrives there is recorded
  // without moving the machine. The tests of runs that outlive their state depend on this.
  json states = {{{"name", "Probe"},
                  {"actions", {{{"type", "NetworkCheck"}, {"fields", fields}}}},
                  {"transitions", probeTransitions}},
                 {{"name", "Online"}},
                 {{"name", "Offline"}},
                 {{"name", "Elsewhere"}, {"transitions", {{"BACK", "Probe"}}}}};
  json machine = {{"name", "Flow"}, {"events", {"ON", "OFF", "LEAVE", "BACK"}}, {"start", "Probe"}, {"states", states}};
  return json{{"settings", {{"timeScale", timeScale}}},
              {"services", {{"web", {{"probeUrl", probeUrl}}}}},
              {"objects", {{{"name", "Director"}, {"machines", {machine}}}}}}
      .dump();
}

class NetworkCheckTest : public ::testing::Test {
 protected:
  NetworkCheck& Action() const { return h.ActionIn<NetworkCheck>("Probe"); }
  // Collects the sent events of one name from the world's records. An event is recorded even if
  // the active state has no transition for it, so reports can be counted apart from state changes.
  std::vector<engine::Record> Events(const std::string& name) const {
    std::vector<engine::Record> out;
    for (const auto& r : h.world->Records())
      if (r.kind == engine::RecordKind::Event && r.name == name) out.push_back(r);
    return out;
  }
  // With both events unset this stays false for good, so such a test has to wait for Finished
  // instead.
  bool Reported() const { return !Events("ON").empty() || !Events("OFF").empty(); }
  std::vector<std::string> Lines() const { return h.world->LogLines(); }
  size_t Running() const { return engine::WebRequests::Of(*h.world).RunningCount(); }
  // Unpaced frames wait for a running request up to a frame's length of real time; tests that
  // play hundreds of frames against an unanswered request drop the wait to stay quick.
  static void NoFrameWait(engine::World& w) { engine::WebRequests::Of(w).SetFrameWait(0.0); }

  notify_test::Harness h;
};

// One way for the request to end by itself. The status must count as success for ON: 200 does,
// while 404 and 500 give OFF although a server did answer.
struct OutcomeCase {
  const char* name;
  std::optional<int> status;  // none: the connection is refused
  const char* event;
  const char* line;
  const char* state;
};

class NetworkCheckOutcome : public NetworkCheckTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(NetworkCheckOutcome, ReportsAsSoonAsTheRequestEnds) {
  const OutcomeCase& c = GetParam();
  // The server exists just for the rows with a status. The refused row gets a port on which
  // nothing listens.
  std::optional<LoopbackHttpServer> server;
  if (c.status) server.emplace(*c.status);
  h.Load(Scene(server ? server->Url("/") : RefusedUrl()));
  EXPECT_FALSE(Action().Finished());
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Reported(); }, 1000));

  EXPECT_THAT(Lines(), ElementsAre(c.line));
  ASSERT_EQ(Events(c.event).size(), 1u);
  // This separates an ended request from the limit, as both would log the same OFF line.
  EXPECT_LT(Events(c.event)[0].time, 1.0);  // long before the limit
  EXPECT_EQ(h.Machine().ActiveState()->name, c.state);
  EXPECT_TRUE(Action().Finished());
  EXPECT_EQ(Running(), 0u);
  if (server) {
    // A single request shows that an error status is not tried again.
    EXPECT_EQ(server->RequestCount(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkCheckOutcome,
    ::testing::Values(OutcomeCase{"Answers200", 200, "ON", ON_LINE, "Online"},
                      OutcomeCase{"Answers404", 404, "OFF", OFF_LINE, "Offline"},
                      OutcomeCase{"Answers500", 500, "OFF", OFF_LINE, "Offline"},
                      OutcomeCase{"ConnectionRefused", std::nullopt, "OFF", OFF_LINE, "Offline"}),
    [](const auto& info) { return std::string(info.param.name); });

// The report frame follows from the scale: a frame adds 1.15/60 s, about 0.01917, so frame 260
// stands at 4.983 s and frame 261 at 5.0025 s, the first to reach the limit.
struct LimitCase {
  const char* name;
  float timeScale;
  int reportFrame;  // 5.0 s of game time: 300 frames of 1/60 s, about 261 at 1.15
};

class NetworkCheckLimit : public NetworkCheckTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(NetworkCheckLimit, UnansweredRequestIsAbortedBeforeOffIsReportedAtFiveSecondsOfGameTime) {
  const LimitCase& c = GetParam();
  // A held request is accepted but gets no answer, so the limit is what ends the wait.
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  h.Load(Scene(server.Url("/"), c.timeScale), NoFrameWait);
  std::optional<size_t> runningWhenReported;
  // The sink sees the event at the moment it is recorded, and so can count the requests still
  // running just then. A count taken after the frame could not show whether the abort came before
  // or after the event.
  h.world->SetRecordSink([&](const engine::Record& r) {
    if (r.kind == engine::RecordKind::Event && r.name == "OFF") runningWhenReported = Running();
  });
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Reported(); }, 400));

  ASSERT_EQ(Events("OFF").size(), 1u);
  const engine::Record off = Events("OFF")[0];
  EXPECT_EQ(off.frame, c.reportFrame);
  // The first frame whose game time is 5.0 s or more after the start, in single precision.
  float deltaTime = h.world->GetTime().frameTime * c.timeScale;
  // Together the two checks pin the report to the first possible frame: this one has reached 5.0 s
  // and the one before had not.
  EXPECT_GE(static_cast<float>(off.time), 5.0f);
  EXPECT_LT(static_cast<float>(off.time - static_cast<double>(deltaTime)), 5.0f);
  EXPECT_THAT(Lines(), ElementsAre(OFF_LINE));
  EXPECT_TRUE(Action().Finished());

  EXPECT_EQ(runningWhenReported, 0u);  // disposed before the event went out
  // The server notices the closed connection in its own time, so this is waited for and not
  // checked once.
  EXPECT_TRUE(WaitFor([&] { return server.ClosedByClientCount() == 1; }));  // and thereby aborted
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkCheckLimit,
                         ::testing::Values(LimitCase{"TimeScale1", 1.0f, 300}, LimitCase{"TimeScale115", 1.15f, 261}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit counts game time, which stands still at scale zero. A thousand frames then bring no
// report, and the answer from the server is what ends the wait.
TEST_F(NetworkCheckTest, AtTimeScaleZeroOnlyTheRequestEndsTheWait) {
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  h.Load(Scene(server.Url("/"), 0.0f), NoFrameWait);
  // The request must have reached the server before the frames are counted, or the test could pass
  // without a pending request.
  ASSERT_TRUE(StepUntil(*h.world, [&] { return server.HeldCount() == 1; }));
  h.world->Run(1000);
  EXPECT_FALSE(Reported());
  EXPECT_FALSE(Action().Finished());

  server.SetStatus(200);
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Reported(); }));
  EXPECT_EQ(Events("ON").size(), 1u);
  EXPECT_THAT(Lines(), ElementsAre(ON_LINE));
  EXPECT_EQ(h.world->GameTime(), 0.0);
}

// Leaving Probe neither aborts the request nor silences the report. The event goes to the machine
// in its present state, and the action is marked finished although its state is no longer active.
TEST_F(NetworkCheckTest, RunOutlivesItsStateAndReportsToTheMachineWhereverItIs) {
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  h.Load(Scene(server.Url("/")));
  ASSERT_TRUE(StepUntil(*h.world, [&] { return server.HeldCount() == 1; }));
  h.Machine().SendEvent("LEAVE");
  ASSERT_EQ(h.Machine().ActiveState()->name, "Elsewhere");

  server.SetStatus(200);
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Reported(); }));
  EXPECT_EQ(Events("ON").size(), 1u);
  EXPECT_THAT(Lines(), ElementsAre(ON_LINE));
  EXPECT_EQ(h.Machine().ActiveState()->name, "Elsewhere");  // ON means nothing there
  EXPECT_TRUE(Action().Finished());
}

TEST_F(NetworkCheckTest, EnteringAgainStartsASecondRunAndTheFirstToReportFinishesTheAction) {
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  // ON has no transition here, so the machine stays in Probe when the first run reports. Otherwise
  // the second report would arrive in another state.
  h.Load(Scene(server.Url("/"), 1.0f, {{"LEAVE", "Elsewhere"}}));
  ASSERT_TRUE(StepUntil(*h.world, [&] { return server.HeldCount() == 1; }));
  h.Machine().SendEvent("LEAVE");
  h.Machine().SendEvent("BACK");
  ASSERT_TRUE(StepUntil(*h.world, [&] { return server.HeldCount() == 2; }));
  // Entering again makes the action unfinished, with two runs now waiting on their own requests.
  EXPECT_FALSE(Action().Finished());

  server.SetStatus(200);
  ASSERT_TRUE(StepUntil(*h.world, [&] { return !Events("ON").empty(); }));
  EXPECT_TRUE(Action().Finished());  // the current entry, finished by whichever run reported
  // The second run is not cancelled by the first report; it logs and sends an event of its own,
  // perhaps some frames later.
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Events("ON").size() == 2; }));
  EXPECT_THAT(Lines(), ElementsAre(ON_LINE, ON_LINE));
  EXPECT_EQ(server.RequestCount(), 2);
  EXPECT_EQ(h.Machine().ActiveState()->name, "Probe");
}

// Destroying the object ends the waiting run, and its request is aborted with it. Unlike leaving
// the state, this gives no report.
TEST_F(NetworkCheckTest, RoutineDestroyedWhileWaitingAbortsTheRequestAndReportsNothing) {
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  h.Load(Scene(server.Url("/")));
  ASSERT_TRUE(StepUntil(*h.world, [&] { return server.HeldCount() == 1; }));
  h.world->Destroy(*h.world->FindObject("Director"));
  h.world->Run(2);
  EXPECT_EQ(Running(), 0u);
  EXPECT_TRUE(WaitFor([&] { return server.ClosedByClientCount() == 1; }));
  // 400 frames reach past the limit at frame 300, so a run that had survived would have logged its
  // OFF line by now.
  h.world->Run(400);
  EXPECT_TRUE(Lines().empty());
}

// The error arises while the request is being made, before any waiting. It ends the run, and the
// log holds just the error text: no OFF follows even after the limit, and the action stays
// unfinished.
TEST_F(NetworkCheckTest, ErrorCreatingTheRequestPassesToTheSchedulerWithoutAnOutcome) {
  h.Load(Scene("not an address"));
  h.world->Run(400);
  EXPECT_THAT(Lines(), ElementsAre("web request: 'not an address' is not an absolute http or https address"));
  EXPECT_FALSE(Reported());
  EXPECT_FALSE(Action().Finished());
}

// Waits for Finished, as no event will be sent. The log line and the finish must not depend on the
// events being set.
TEST_F(NetworkCheckTest, BothEventsUnsetStillLogsAndFinishes) {
  h.Load(Scene(RefusedUrl(), 1.0f, json::object(), json::object()));
  ASSERT_TRUE(StepUntil(*h.world, [&] { return Action().Finished(); }, 1000));
  EXPECT_THAT(Lines(), ElementsAre(OFF_LINE));
  EXPECT_FALSE(Reported());
  EXPECT_EQ(h.Machine().ActiveState()->name, "Probe");
}

// Completes every request at the start of a chosen frame, to meet the limit's frame exactly.
class ScriptedTransport : public engine::IWebTransport {
 public:
  // Keeps a reference to the world for its frame number, so the world has to outlive the
  // transport.
  ScriptedTransport(const engine::World& world, int completeAtFrame) : world_(world), frame_(completeAtFrame) {}
  void Start(Id id, const std::string&) override { running_.push_back(id); }
  // An aborted request is dropped from the list, so Poll does not report an ending for it later.
  void Abort(Id id) override { std::erase(running_, id); }
  void Poll(std::vector<std::pair<Id, engine::WebOutcome>>& ended, double) override {
    // Before the chosen frame nothing ends; from then on each poll ends whatever is running.
    // Clearing the list afterwards keeps a request from being reported twice.
    if (world_.Frame() < frame_) return;
    for (Id id : running_) ended.emplace_back(id, engine::WebOutcome{false, 200, {}});
    running_.clear();
  }

 private:
  const engine::World& world_;
  int frame_;
  std::vector<Id> running_;
};

// The event is what differs between the rows; the report comes at frame 300 in both.
struct BoundaryCase {
  const char* name;
  int completeAtFrame;
  const char* event;
};

class NetworkCheckBoundary : public NetworkCheckTest, public ::testing::WithParamInterface<BoundaryCase> {};

// At frame 300 both conditions hold, and the finished request wins, giving ON. Completion at 301
// comes one frame too late: the limit has already reported OFF at 300 and the request has been
// given up.
TEST_P(NetworkCheckBoundary, RequestDoneInTheFrameTheLimitRunsOutCountsAsSuccessful) {
  const BoundaryCase& c = GetParam();
  h.Load(Scene("http://probe.test/"), [&](engine::World& w) {
    engine::WebRequests::Install(w, std::make_unique<ScriptedTransport>(w, c.completeAtFrame));
  });
  // 310 frames go past both completion frames, so a second report after the first would show up in
  // the count of log lines.
  h.world->Run(310);
  ASSERT_EQ(Events(c.event).size(), 1u);
  EXPECT_EQ(Events(c.event)[0].frame, 300);
  EXPECT_EQ(Lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkCheckBoundary,
                         ::testing::Values(BoundaryCase{"DoneAtTheLimit", 300, "ON"},
                                           BoundaryCase{"DoneOneFrameLate", 301, "OFF"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
