// The runner: plays a scene, prints a transcript that is the same on every run, writes the
// trace as JSON lines of the documented shapes, and refuses a scene that fails to load.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PlayResult {
  int status = -1;
  std::string out, err;
};

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : dir_(fs::path(::testing::TempDir()) / ("runner_" + std::to_string(::getpid()) + "_" + Name())) {
    fs::create_directories(dir_);
  }
  ~RunnerTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  PlayResult Play(const fs::path& scene, const std::string& extra = "") {
    static int n = 0;
    fs::path out = dir_ / ("out" + std::to_string(++n)), err = dir_ / ("err" + std::to_string(n));
    std::string cmd = std::string("'") + PLAY_EXE + "' '" + scene.string() + "' --out '" + (dir_ / "run").string() +
                      "' --store '" + (dir_ / ("store" + std::to_string(n) + ".db")).string() + "' " + extra + " >'" +
                      out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    return PlayResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  }
  fs::path dir_;
};

// The first ```json block of the scene-format document and the ```text block after it.
std::pair<std::string, std::string> DocumentedExample() {
  std::string doc = ReadFile(fs::path(SCENES_DIR) / ".." / "docs" / "scene-format.md");
  auto block = [&doc](const std::string& fence, size_t from) {
    size_t start = doc.find(fence + "\n", from);
    if (start == std::string::npos) return std::make_pair(std::string(), start);
    start += fence.size() + 1;
    size_t end = doc.find("```", start);
    return std::make_pair(doc.substr(start, end - start), end);
  };
  auto [scene, end] = block("```json", 0);
  auto [transcript, unused] = block("```text", end);
  return {scene, transcript};
}

TEST_F(RunnerTest, PlaysTheDocumentedExampleAsDocumented) {
  auto [scene, transcript] = DocumentedExample();
  ASSERT_FALSE(scene.empty());
  PlayResult run = Play(Write("example.json", scene));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, transcript);
}

// Every trace line has exactly the keys of its kind, in the documented order.
void ExpectTraceShapes(const std::string& trace, size_t transcriptLines) {
  const std::map<std::string, std::vector<std::string>> shapes{
      {"log", {"frame", "time", "kind", "level", "text"}},
      {"event", {"frame", "time", "kind", "object", "machine", "event"}},
      {"state", {"frame", "time", "kind", "object", "machine", "state"}},
      {"call", {"frame", "time", "kind", "service", "call", "args"}},
      {"inspect", {"frame", "time", "kind", "object", "values"}}};
  std::istringstream in(trace);
  std::string line;
  size_t count = 0;
  std::set<std::string> kinds;
  while (std::getline(in, line)) {
    ++count;
    auto j = nlohmann::ordered_json::parse(line);
    std::string kind = j.value("kind", "");
    ASSERT_TRUE(shapes.count(kind)) << line;
    kinds.insert(kind);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, shapes.at(kind)) << line;
    EXPECT_TRUE(j["frame"].is_number_integer() && j["time"].is_number()) << line;
    if (kind == "log") {
      EXPECT_TRUE(std::set<std::string>({"normal", "warning", "error"}).count(j["level"])) << line;
    } else if (kind == "call") {
      EXPECT_TRUE(j["args"].is_object()) << line;
    } else if (kind == "inspect") {
      EXPECT_TRUE(j["values"].is_object()) << line;
    }
  }
  EXPECT_EQ(count, transcriptLines);
  for (const char* k : {"log", "event", "state"}) EXPECT_TRUE(kinds.count(k)) << "no " << k << " record";
}

struct SceneCase {
  const char* name;
  bool documentedExample;  // else scenes/demo.json
};
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class RunnerSceneTest : public RunnerTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(RunnerSceneTest, PrintsTheSameTranscriptOnEveryRunAndTracesItAsJsonLines) {
  fs::path scene = GetParam().documentedExample ? Write("example.json", DocumentedExample().first)
                                                : fs::path(SCENES_DIR) / "demo.json";
  PlayResult first = Play(scene, "--trace '" + (dir_ / "trace.jsonl").string() + "'");
  PlayResult second = Play(scene);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, second.out);
  size_t lines = static_cast<size_t>(std::count(first.out.begin(), first.out.end(), '\n'));
  ExpectTraceShapes(ReadFile(dir_ / "trace.jsonl"), lines);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RunnerSceneTest,
                         ::testing::Values(SceneCase{"DocumentedExample", true}, SceneCase{"Demo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, ASceneThatFailsToLoadExitsNonZeroWithItsError) {
  fs::path scene = Write("bad.json", R"({ "objects": [ { "name": "Eye", "components": [
    { "type": "Camera", "fields": { "zoom": 2 } } ] } ] })");
  PlayResult run = Play(scene);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "play: " + scene.string() + ": object 'Eye', component Camera: unknown field 'zoom' of Camera\n");

  PlayResult missing = Play(dir_ / "missing.json");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.json: cannot open the scene file"), std::string::npos) << missing.err;
}

}  // namespace
