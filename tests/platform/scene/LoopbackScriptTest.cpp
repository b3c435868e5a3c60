// The scene's loopback server scripted from scene data: answers in turn, delays in frames or game
// seconds, no answer, a closed connection, and a change mid-run, as the connectivity probe sees them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Scripts/NotifyHarness.h"
#include "io/WebRequest.h"

namespace {

using nlohmann::json;

constexpr const char* ON = "Подключение к интернету есть.";
constexpr const char* OFF = "Подключение к интернету отсутствует или проверка заняла более 5 секунд.";

// A probe at start-up, and again one second after each outcome. Frames of 0.2 s of game time
// (0.02 s at a time scale of 10), so that the probe's 5-second limit is 25 frames.
std::string ProbeScene(const json& server, const json& timeline = json::array()) {
  json probe = {{"name", "Probe"},
                {"actions", {{{"type", "NetworkCheck"}, {"fields", {{"internetIsOn", "ON"}, {"internetIsOff", "OFF"}}}}}},
                {"transitions", {{"ON", "Pause"}, {"OFF", "Pause"}}}};
  json pause = {{"name", "Pause"},
                {"actions", {{{"type", "Wait"}, {"fields", {{"time", 1.0}}}}}},
                {"transitions", {{"FINISHED", "Probe"}}}};
  json machine = {{"name", "Flow"}, {"events", {"ON", "OFF"}}, {"states", {probe, pause}}};
  return json{{"settings", {{"frameTime", 0.02}, {"timeScale", 10}}},
              {"services", {{"web", {{"loopbackServer", server}}}}},
              {"objects", {{{"name", "Director"}, {"machines", {machine}}}}},
              {"timeline", timeline}}
      .dump();
}

// "frame: outcome" for each probe outcome.
std::vector<std::string> Outcomes(const engine::World& world) {
  std::vector<std::string> out;
  for (const auto& r : world.Records())
    if (r.kind == engine::RecordKind::Log) out.push_back(std::to_string(r.frame) + ": " + (r.text == ON ? "on" : r.text == OFF ? "off" : r.text));
  return out;
}

struct ServerCase {
  const char* name;
  const char* server;    // the "loopbackServer" settings
  const char* timeline;  // entries, as JSON
  int frames;
  std::vector<std::string> outcomes;
};

class LoopbackScript : public ::testing::TestWithParam<ServerCase> {};

// The probe sent at frame 0 reaches the server in frame 1; an answer without delay is read
// there too. A probe that ends starts again six frames later.
TEST_P(LoopbackScript, AnswersAsScripted) {
  const ServerCase& c = GetParam();
  notify_test::Harness h;
  h.Load(ProbeScene(json::parse(c.server), json::parse(c.timeline)));
  h.world->Run(c.frames);
  EXPECT_EQ(Outcomes(*h.world), c.outcomes);
}

// libcurl as on a machine too busy to see network activity within a frame's wait: every other
// poll does nothing, and the others never wait.
class SluggishTransport : public engine::IWebTransport {
 public:
  void Start(Id id, const std::string& url) override { curl_->Start(id, url); }
  void Abort(Id id) override { curl_->Abort(id); }
  void Poll(std::vector<std::pair<Id, engine::WebOutcome>>& ended, double) override {
    if (skip_ = !skip_; !skip_) curl_->Poll(ended, 0.0);
  }

 private:
  std::unique_ptr<engine::IWebTransport> curl_ = engine::MakeCurlTransport();
  bool skip_ = false;
};

// The frames, not the machine's speed, tell when a request reaches the server and its answer is read.
TEST_P(LoopbackScript, AnswersInTheSameFramesOnASlowMachine) {
  const ServerCase& c = GetParam();
  notify_test::Harness h;
  h.Load(ProbeScene(json::parse(c.server), json::parse(c.timeline)), [](engine::World& world) {
    engine::WebRequests::Install(world, std::make_unique<SluggishTransport>());
  });
  h.world->Run(c.frames);
  EXPECT_EQ(Outcomes(*h.world), c.outcomes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackScript,
    ::testing::Values(
        ServerCase{"AtOnce", R"({"status": 200})", "[]", 8, {"1: on", "7: on"}},
        ServerCase{"AfterFrames", R"({"status": 200, "afterFrames": 3})", "[]", 14, {"4: on", "13: on"}},
        ServerCase{"AfterSeconds", R"({"status": 204, "afterSeconds": 1.0})", "[]", 18, {"6: on", "17: on"}},
        ServerCase{"StatusesInTurnTheLastRepeating", R"({"status": [503, 404, 200]})", "[]", 26,
                   {"1: off", "7: off", "13: on", "19: on", "25: on"}},
        ServerCase{"ClosesTheConnection", R"({"status": "close"})", "[]", 8, {"1: off", "7: off"}},
        ServerCase{"NeverAnswers", R"({"status": "never"})", "[]", 30, {"26: off"}},
        // The limit runs out in frame 26: an answer read in that frame still counts.
        ServerCase{"AnsweredInTheFrameTheLimitRunsOut", R"({"status": 200, "afterFrames": 25})", "[]", 27, {"26: on"}},
        ServerCase{"AnsweredAFrameTooLate", R"({"status": 200, "afterFrames": 26})", "[]", 27, {"26: off"}},
        ServerCase{"ChangedMidRunHeldRequestStaysHeld",
                   R"({"status": "never"})",
                   R"([{"frame": 3, "do": "service", "service": "web", "settings": {"loopbackServer": {"status": 200}}}])",
                   33, {"26: off", "32: on"}},
        ServerCase{"ChangedMidRunKeepsTheDelayNotGiven",
                   R"({"status": 500, "afterFrames": 2})",
                   R"([{"frame": 5, "do": "service", "service": "web",
                        "settings": {"loopbackServer": {"status": [200]}}}])",
                   16, {"3: off", "11: on"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
