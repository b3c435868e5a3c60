// The runner: plays a scene, prints a transcript that is the same on every run, writes the
// trace as JSON lines of the documented shapes, and refuses a scene that fails to load; and the
// main demo, which plays every subsystem of the service layer in one scene.
#include <gtest/gtest.h>

#include "support/ScratchDir.h"

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

using testing_support::ReadFile;

// The status keeps -1 when the command did not end by a normal exit, so a check for 0 or 1 fails
// then too. Both streams are held as whole text.
struct PlayResult {
  int status = -1;
  std::string out, err;
};

// Runs the real runner executable through the shell, with scenes, captured output and written
// files kept in one scratch folder per test. Nothing is linked in from the runner: a test sees its
// exit code, its two output streams and the files it leaves.
class RunnerTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& text) { return scratch_.Write(name, text); }
  // Without `store` a run gets the runner's default, a fresh store of its own.
  PlayResult Play(const fs::path& scene, const std::string& extra = "", const fs::path& store = {}) {
    // Static, so the number goes on counting over the tests of one process, and two runs within a
    // test never share output files.
    static int n = 0;
    // The first declarator is evaluated in full before the second, so ++n is done when n is read
    // again: the first run writes out1 and err1, the second out2 and err2.
    fs::path out = dir_ / ("out" + std::to_string(++n)), err = dir_ / ("err" + std::to_string(n));
    // Paths are put in single quotes here, but `extra` is pasted as it is: it can carry several
    // flags, and a caller that passes a path in it adds the quotes itself. The --out folder is the
    // same for all runs of one test.
    std::string cmd = std::string("'") + PLAY_EXE + "' '" + scene.string() + "' --out '" + (dir_ / "run").string() +
                      "' " + (store.empty() ? "" : "--store '" + store.string() + "' ") + extra + " >'" +
                      out.string() + "' 2>'" + err.string() + "'";
    // std::system returns once the command has ended, so both files are complete when they are
    // read. Its result is a wait status, not an exit code, hence the decoding in the next line.
    int raw = std::system(cmd.c_str());
    return PlayResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  }
  // Must stay above dir_: members are initialised in the order of declaration, and dir_ takes its
  // value from scratch_.
  testing_support::ScratchDir scratch_{"runner"};
  fs::path dir_ = scratch_.Path();
};

// The first ```json block of the scene-format document and the ```text block after it.
std::pair<std::string, std::string> DocumentedExample() {
  std::string doc = ReadFile(fs::path(SCENES_DIR) / ".." / "docs" / "scene-format.md");
  // Returns the text inside the first block opened by `fence` at or after `from`, and the position
  // of its closing fence, from which the next search can go on.
  auto block = [&doc](const std::string& fence, size_t from) {
    size_t start = doc.find(fence + "\n", from);
    // Without the fence the result is an empty text and npos. Searching on from npos finds nothing
    // either, so a missing json block leaves both parts empty.
    if (start == std::string::npos) return std::make_pair(std::string(), start);
    start += fence.size() + 1;
    // The text up to the closing fence keeps its last line break, which the comparison with the
    // runner's output needs, as the last transcript line ends with one too.
    size_t end = doc.find("```", start);
    return std::make_pair(doc.substr(start, end - start), end);
  };
  auto [scene, end] = block("```json", 0);
  // `end` stands on the closing fence of the json block. That fence is followed by a line break
  // and not by "text", so it cannot be taken for the opening of the next block.
  auto [transcript, unused] = block("```text", end);
  return {scene, transcript};
}

TEST_F(RunnerTest, PlaysTheDocumentedExampleAsDocumented) {
  auto [scene, transcript] = DocumentedExample();
  // Stops here if the document has no json block, rather than playing an empty scene and reporting
  // a misleading load error.
  ASSERT_FALSE(scene.empty());
  PlayResult run = Play(Write("example.json", scene));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, transcript);
}

// Every trace line has exactly the keys of its kind, in the documented order.
void ExpectTraceShapes(const std::string& trace, size_t transcriptLines) {
  // The vectors hold the keys in the order they must have in the line; the map's own sorting
  // concerns the kinds alone.
  const std::map<std::string, std::vector<std::string>> shapes{
      {"log", {"frame", "time", "kind", "level", "text"}},
      {"event", {"frame", "time", "kind", "object", "machine", "event"}},
      {"state", {"frame", "time", "kind", "object", "machine", "state"}},
      {"call", {"frame", "time", "kind", "service", "call", "args"}},
      {"callback", {"frame", "time", "kind", "service", "callback", "args"}},
      {"inspect", {"frame", "time", "kind", "object", "values"}}};
  std::istringstream in(trace);
  std::string line;
  size_t count = 0;
  std::set<std::string> kinds;
  while (std::getline(in, line)) {
    ++count;
    // ordered_json keeps the keys as they stand in the line. Plain nlohmann::json sorts them by
    // name, and the comparison of the order below would then say nothing about the trace.
    auto j = nlohmann::ordered_json::parse(line);
    std::string kind = j.value("kind", "");
    // A line without a kind gives "", which is no key of the map, so it fails here and shapes.at
    // below cannot throw. The assertion leaves this helper at once, so the line count is not
    // checked after it.
    ASSERT_TRUE(shapes.count(kind)) << line;
    kinds.insert(kind);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // A copy, as it may grow by one key. An inspection of a component has the keys frame, time,
    // kind, object, component, values: six against the five listed, with the extra one at index 4.
    // It is inserted there, so the comparison still covers the order of all six.
    std::vector<std::string> shape = shapes.at(kind);
    // A component's inspection names it, an action's names its state and index.
    if (kind == "inspect" && keys.size() == shape.size() + 1 && (keys[4] == "component" || keys[4] == "action"))
      shape.insert(shape.begin() + 4, keys[4]);
    EXPECT_EQ(keys, shape) << line;
    EXPECT_TRUE(j["frame"].is_number_integer() && j["time"].is_number()) << line;
    if (kind == "log") {
      // The level is checked against the words a trace may use, so a new level has to be added
      // here as well.
      EXPECT_TRUE(std::set<std::string>({"normal", "warning", "error"}).count(j["level"])) << line;
    } else if (kind == "call" || kind == "callback") {
      EXPECT_TRUE(j["args"].is_object()) << line;
    } else if (kind == "inspect") {
      EXPECT_TRUE(j["values"].is_object()) << line;
    }
  }
  // Ties the trace to the transcript: one trace line for one transcript line. DemoRecordTest
  // relies on this to find a record by its line number.
  EXPECT_EQ(count, transcriptLines);
  // Guards against a trace that passes because it holds next to nothing. These three kinds have to
  // occur in both scenes played; call, callback and inspect are checked where they occur.
  for (const char* k : {"log", "event", "state"}) EXPECT_TRUE(kinds.count(k)) << "no " << k << " record";
}

struct SceneCase {
  const char* name;
  bool documentedExample;  // else scenes/demo.json
};
// googletest finds this overload by the argument's type and prints the case's name in messages, in
// place of the bytes of the struct.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

// RunnerTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RunnerSceneTest : public RunnerTest, public ::testing::WithParamInterface<SceneCase> {};

// Neither run names a store: each gets a fresh one, so nothing one run saves reaches the other.
TEST_P(RunnerSceneTest, PrintsTheSameTranscriptOnEveryRunAndTracesItAsJsonLines) {
  fs::path scene = GetParam().documentedExample ? Write("example.json", DocumentedExample().first)
                                                : fs::path(SCENES_DIR) / "demo.json";
  // The trace is asked for in the first run and not in the second, so the equal transcripts below
  // also show that tracing does not change what is printed.
  PlayResult first = Play(scene, "--trace '" + (dir_ / "trace.jsonl").string() + "'");
  PlayResult second = Play(scene);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  // Two empty transcripts would be equal as well, so equality alone would not prove that anything
  // was played.
  EXPECT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, second.out);
  // Counts line breaks, which equals the number of lines because the last line ends with one too.
  size_t lines = static_cast<size_t>(std::count(first.out.begin(), first.out.end(), '\n'));
  ExpectTraceShapes(ReadFile(dir_ / "trace.jsonl"), lines);
}

// The returned name becomes part of the test's name, so it has to be unique within the suite and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, RunnerSceneTest,
                         ::testing::Values(SceneCase{"DocumentedExample", true}, SceneCase{"Demo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The transcript's lines without their frame and time columns.
std::vector<std::string> Texts(const std::string& transcript) {
  // 6 for the frame, 1 space, 10 for the time and 2 spaces make 19: "     0      0.000  state
  // A" becomes "state    A". The widths are minimums, so this holds up to frame 999999 and times
  // below a million seconds.
  constexpr size_t COLUMNS = 19;  // "%6d %10.3f  "
  std::vector<std::string> texts;
  std::istringstream in(transcript);
  // A line too short for the columns gives an empty text instead of being dropped, so that an
  // index into the result is still the line's number in the transcript.
  for (std::string line; std::getline(in, line);) texts.push_back(line.size() > COLUMNS ? line.substr(COLUMNS) : "");
  return texts;
}

// The first line at or after `from` that starts with `start`, or texts.size().
size_t FindFrom(const std::vector<std::string>& texts, const std::string& start, size_t from) {
  // rfind from position 0 can match nowhere but at the start of the text, which makes it a test
  // for a prefix. With `from` at or past the end the loop does not run and the result is
  // texts.size(), which callers take as "not found".
  for (size_t i = from; i < texts.size(); ++i)
    if (texts[i].rfind(start, 0) == 0) return i;
  return texts.size();
}

// The order holds within one story; lines of other subsystems may stand between its lines, as they
// all play in the same scene. A line may be cut short where the rest does not matter, as in the
// call of RegisterChannel.
struct DemoStory {
  const char* subsystem;
  std::vector<std::string> lines;  // each starts a line of the transcript, in this order
};

// Built at the first call and kept for the whole process, so the returned reference stays valid.
// Among the expected lines, the delays of the interstitial reload double from 2.0 s to 32.0 s and
// then stop at 60.0 s instead of 64; the 1024 coins are base 2 with exponent 10.
const std::vector<DemoStory>& DemoStories() {
  static const std::vector<DemoStory> stories{
      {"runtime",
       {"state    Director/Flow -> Running", "state    Director/Flow -> Done",
        "inspect  Runtime Camera:Camera enabled=true orthographic=true orthographicSize=7.5"}},
      {"consent",
       {"normal   [Vorla] Update success. ConsentStatus = Required", "call     consent.LoadAndShowConsentFormIfRequired()",
        "normal   [Vorla] Form closed. ConsentStatus = Obtained", "normal   Consent result True",
        "call     ads.SetConsent(consent=true)"}},
      {"ads",
       {"call     ads.Initialize(appKey=\"0a1b2c3d4\" userId=none)", "normal   [AdwynSample] Received SdkInitializationCompletedEvent",
        "normal   [AdwynSample] Showing Rewarded Ad", "normal   [AdwynSample] Received RewardedVideoOnAdRewardedEvent",
        "normal   Reward granted: 50 coins", "normal   [AdwynSample] Showing Interstitial Ad",
        "normal   [AdwynSample] Received InterstitialOnAdClosedEvent", "state    Advertising/Ads Flow -> Next level",
        "normal   [AdwynSample] Interstitial reload scheduled in 2.0s. Reason: Load failed",
        "normal   [AdwynSample] Interstitial reload scheduled in 4.0s. Reason: Load failed",
        "state    Advertising/Ads Flow -> Playing",
        "normal   [AdwynSample] Interstitial reload scheduled in 8.0s. Reason: Load failed",
        "normal   [AdwynSample] Interstitial reload scheduled in 16.0s. Reason: Load failed",
        "normal   [AdwynSample] Interstitial reload scheduled in 32.0s. Reason: Load failed",
        "normal   [AdwynSample] Interstitial reload scheduled in 60.0s. Reason: Load failed",
        "normal   [AdwynSample] Received InterstitialOnAdLoadedEvent"}},
      {"remote values and analytics",
       {"call     analytics.CheckAndFixDependencies()", "normal   [Nimbo PM] Initialization successful.",
        "normal   [Nimbo PM] Key 'music_enabled' = True (saved to cache)",
        "normal   [Nimbo PM] Key 'welcome_text' = \"Welcome back, hero!\" (saved to cache)",
        "normal   [Nimbo PM] Key 'start_level' = 12",
        "call     analytics.LogEvent(name=\"remote_config_ready\" parameters=[[\"welcome\",\"Welcome back, hero!\"]])",
        "inspect  Remote/Config state=\"Done\" musicOn=true welcome=\"Welcome back, hero!\" startLevel=12"}},
      {"notifications and connectivity",
       {"call     notifications.RegisterChannel(id=\"default_channel\"", "normal   [PM_NotificationInit] Android: init OK",
        "call     notifications.SendNotification(channel=\"default_channel\" title=\"Daily reward\" text=\"Your chest "
        "is ready to open\" fireTime=\"2024-05-01T10:30:00.0000000\" repeatInterval=\"1.00:00:00\"",
        "normal   [PM_NotificationShow] Android: scheduled", "event    Notifier/Notify <- ONLINE",
        "normal   Notify demo: online"}},
      {"camera and touch",
       {"inspect  Rig Director/Touch state=\"Reading\"", "state    Rig Director/Rig Control -> Paused",
        "state    Rig Director/Rig Control -> Resumed", "state    Rig Director/Rig Control -> Reset",
        "inspect  Pivot position=[0.0,0.0,0.0] rotation=[0.0,0.0,0.0] activeSelf=true",
        "inspect  Ortho Camera:Camera enabled=true orthographic=true orthographicSize=5.0", "event    Rig Director/Zoom <- PINCHED",
        "inspect  Ortho Camera:Camera enabled=true orthographic=true orthographicSize=25.0", "state    Rig Director/Zoom -> Perspective Zoom",
        "inspect  Pivot/Rig Camera:Camera enabled=true orthographic=false orthographicSize=5.0 fieldOfView=30.0", "event    Rig Director/Zoom <- PINCHED",
        "event    Rig Director/Zoom <- PINCHED", "inspect  Pivot/Rig Camera:Camera enabled=true orthographic=false orthographicSize=5.0 fieldOfView=45.0"}},
      {"device and display",
       {"normal   Presets: anti-aliasing from a variable, time scale 1.15, 60 fps",
        "inspect  Knight/Body:SkinnedMeshRenderer enabled=true sharedMesh=\"ArmorBody\"", "call     haptics.Play(pattern=\"RigidImpact\" played=true)",
        "inspect  SwordGlow shader=\"Standard\" shaderKeywords=[\"_NORMALMAP\",\"_EMISSION\"]",
        "call     haptics.Play(pattern=\"Success\" played=true)",
        "inspect  SwordGlow shader=\"Standard\" shaderKeywords=[\"_NORMALMAP\"]",
        "call     shareSheet.Share(text=\"My knight earned 1024 coins!\" image={\"width\":720,\"height\":1280,",
        "normal   Presets: 30 fps, real time", "call     shareSheet.Share(text=\"\" image={\"width\":1080,\"height\":1920,",
        "call     haptics.Play(pattern=\"HeavyImpact\" played=true)",
        "inspect  Game Director/Game state=\"Defeat\" aa=4 base=2 exponent=10 coins=1024"}},
  };
  return stories;
}

// The pitch of the camera pivot inspected at `frame`, in degrees from -180 to 180.
float PivotPitch(const std::string& transcript, int frame) {
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    // Only a line that has a rotation can give a pitch; npos here makes the condition below skip
    // the line.
    size_t rotation = line.find("rotation=[");
    // The space after "Pivot" keeps out the lines of "Pivot/Rig Camera". std::stoi skips the
    // padding and reads the frame number up to the next space; it comes last in the condition, so
    // it runs on inspection lines alone, which start with a number.
    if (line.find("  inspect  Pivot ") == std::string::npos || rotation == std::string::npos ||
        std::stoi(line) != frame)
      continue;
    // "rotation=[" is 10 characters long, and std::stof stops at the comma after the first of the
    // three angles.
    float x = std::stof(line.substr(rotation + 10));
    // Angles above 180 are turned into negative ones, so 300 becomes -60, while 60 stays as it is.
    // Without this a tilt just below zero would read as nearly 360.
    return x > 180.0f ? x - 360.0f : x;
  }
  // ADD_FAILURE notes the failure and goes on, as the ASSERT macros cannot be used in a function
  // that returns a value. The test fails even where the 0 returned here would satisfy the caller's
  // comparison.
  ADD_FAILURE() << "no inspection of Pivot at frame " << frame;
  return 0.0f;
}

class DemoTest : public RunnerTest {
 protected:
  fs::path Demo() const { return fs::path(SCENES_DIR) / "demo.json"; }
};

TEST_F(DemoTest, PlaysEverySubsystemOfTheServiceLayer) {
  PlayResult run = Play(Demo());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> texts = Texts(run.out);
  for (const DemoStory& story : DemoStories()) {
    // Starts again from the top for each story, because the subsystems run side by side and their
    // lines are interleaved.
    size_t at = 0;
    for (const std::string& line : story.lines) {
      at = FindFrom(texts, line, at);
      // One failure per story is enough: once a line is missing, the search for the rest has no
      // place to start from. The other stories are still checked.
      if (at == texts.size()) {
        ADD_FAILURE() << story.subsystem << ": no line starting \"" << line << "\" after the previous one";
        break;
      }
      // Moves past the line just matched, so a text listed twice in a row, such as the two PINCHED
      // events in the perspective part, needs two lines in the transcript.
      ++at;
    }
  }
  // The drag tilts the rig to the upper bound, where it holds while the finger goes on pushing.
  EXPECT_NEAR(PivotPitch(run.out, 300), 60.0f, 1e-3f);
  EXPECT_NEAR(PivotPitch(run.out, 312), 60.0f, 1e-3f);
  // By this frame the tilt must have left the bound by about a degree, far more than the tolerance
  // used above, so the rig is shown not to be stuck there.
  EXPECT_LT(PivotPitch(run.out, 324), 59.0f);

  // The only error is the power that overflows 32 bits, shown on purpose.
  std::vector<std::string> errors;
  for (const std::string& t : texts)
    if (t.rfind("error", 0) == 0) errors.push_back(t);
  // Compares the whole list, so a second error or a missing one fails as well. 2 to the power 31
  // is 2147483648, one more than the largest 32-bit signed integer, 2147483647.
  EXPECT_EQ(errors, std::vector<std::string>{"error    ValueDegree: 2 to the power 31 is 2147483648: the value is too "
                                             "large or too small for a 32-bit integer"});
}

TEST_F(DemoTest, ASecondRunAnswersTheBoolAndTextFromTheCacheAndDiffersNowhereElse) {
  // Naming the same store in both calls is what links the runs; with the default store the second
  // would find nothing of the first.
  fs::path store = dir_ / "shared.store.db";
  PlayResult first = Play(Demo(), "", store);
  // Has to come after the first run, which fills the store that this one reads.
  PlayResult second = Play(Demo(), "", store);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;

  std::vector<std::string> texts = Texts(second.out);
  EXPECT_LT(FindFrom(texts, "normal   [Nimbo PM] Loaded cached 'music_enabled' = True", 0), texts.size());
  EXPECT_LT(FindFrom(texts, "normal   [Nimbo PM] Loaded cached string 'welcome_text' = Welcome back, hero!", 0),
            texts.size());
  // Here texts.size() is the wanted result: the line that reports the flag and its saving to the
  // cache must not appear when the cached value is used.
  EXPECT_EQ(FindFrom(texts, "normal   [Nimbo PM] Key 'music_enabled'", 0), texts.size());
  // The integer is reported by its key in the second run too, unlike the flag, and without a note
  // of being saved.
  EXPECT_LT(FindFrom(texts, "normal   [Nimbo PM] Key 'start_level' = 12", 0), texts.size());
  // Wherever the values came from, the state machine has to end up with the same three.
  EXPECT_LT(FindFrom(texts, "inspect  Remote/Config state=\"Done\" musicOn=true welcome=\"Welcome back, hero!\" "
                            "startLevel=12", 0),
            texts.size());

  // Every line that is not the remote values' is the same, at the same frame.
  auto others = [](const std::string& transcript) {
    // Collects the lines with their frame and time columns, so the comparison below also notices a
    // line that merely moved to another frame.
    std::vector<std::string> kept;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
      bool remote = false;
      // A line is left out if any of these marks occurs anywhere in it, so "analytics." covers
      // both the calls to that service and its callbacks. A new message of the remote values that
      // carries none of the marks would count as a difference.
      for (const char* mark : {"Remote/Config", "Remote configuration", "[Nimbo", "analytics."})
        remote = remote || line.find(mark) != std::string::npos;
      if (!remote) kept.push_back(line);
    }
    return kept;
  };
  EXPECT_EQ(others(first.out), others(second.out));
}

// The line must begin with its kind followed by a space, since the test takes the expected kind
// from it. The trace part may list some of the keys; those it leaves out are not checked.
struct RecordCase {
  const char* name;
  const char* line;   // the start of a line of the transcript, without its frame and time
  const char* trace;  // the keys its trace record must have, with their JSON values
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class DemoRecordTest : public DemoTest, public ::testing::WithParamInterface<RecordCase> {};

// A service call shows every field the layer passed, typed, an absent one as none (null in the
// trace); what a service delivers back is a record of its own; written files are named within
// --out; a float prints as the shortest text that reads back as the same float.
TEST_P(DemoRecordTest, TheTranscriptLineAndItsTraceRecordShowEveryFieldTyped) {
  const RecordCase& c = GetParam();
  fs::path trace = dir_ / "trace.jsonl";
  PlayResult run = Play(Demo(), "--trace '" + trace.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> texts = Texts(run.out);
  // The first line that starts with the given text counts, so a case about a call that is repeated
  // looks at its first occurrence.
  auto at = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(c.line, 0) == 0; });
  ASSERT_NE(at, texts.end()) << "no line " << c.line;
  std::istringstream lines(ReadFile(trace));
  std::string line;
  // Record and transcript line have the same number, so the trace is read up to that line. For
  // index 2 the loop runs with i = 2, 1 and 0, reads three lines and leaves the third in `line`.
  for (auto i = at - texts.begin(); i >= 0; --i) std::getline(lines, line);  // the record's own trace line
  auto record = nlohmann::json::parse(line);
  // Takes the characters before the first space: "call     ads.ShowAd(" gives "call".
  std::string kind(c.line, std::string_view(c.line).find(' '));
  EXPECT_EQ(record["kind"], kind) << line;
  // Calls and callbacks keep their fields under "args", inspections under "values". The other
  // kinds have neither, so a case can name only lines of these three kinds.
  const nlohmann::json& fields = record.contains("args") ? record["args"] : record["values"];
  const auto expected = nlohmann::json::parse(c.trace);
  for (auto it = expected.begin(); it != expected.end(); ++it)
    EXPECT_EQ(fields.value(it.key(), nlohmann::json("<missing>")), it.value()) << it.key() << " in " << line;
}

// A line given up to its closing bracket fixes the complete list of arguments and their order. The
// trailing space after "taps=1" keeps a count such as 10 from matching.
INSTANTIATE_TEST_SUITE_P(
    Records, DemoRecordTest,
    ::testing::Values(
        RecordCase{"EveryNotificationFieldEvenEmptyOnes",
                   "call     notifications.SendNotification(channel=\"default_channel\" title=\"Daily reward\" "
                   "text=\"Your chest is ready to open\" fireTime=\"2024-05-01T10:30:00.0000000\" "
                   "repeatInterval=\"1.00:00:00\" smallIcon=\"\" largeIcon=\"\" group=\"\" number=none intentData=\"\" id=1)",
                   R"({"title": "Daily reward", "smallIcon": "", "number": null, "id": 1})"},
        RecordCase{"SharedImageAndAFileWithinTheOutputFolder",
                   "call     shareSheet.Share(text=\"My knight earned 1024 coins!\" image={\"width\":720,\"height\":1280,"
                   "\"format\":\"RGB24\",\"mipChain\":false} url=\"\" options=none file=\"share_001.png\")",
                   R"({"image": {"width": 720, "height": 1280, "format": "RGB24", "mipChain": false}, "options": null,
                       "file": "share_001.png"})"},
        RecordCase{"NoUserIdIsNoneNotEmpty", "call     ads.Initialize(appKey=\"0a1b2c3d4\" userId=none)",
                   R"({"appKey": "0a1b2c3d4", "userId": null})"},
        RecordCase{"NoPlacementIsNoneNotEmpty", "call     ads.ShowAd(adUnitId=\"rewardedvideo001\" placement=none)",
                   R"({"placement": null})"},
        RecordCase{"AFlagIsABoolean", "call     ads.IsAdReady(adUnitId=\"rewardedvideo001\" ready=true)",
                   R"({"ready": true})"},
        RecordCase{"ADeliveredLoadFailure",
                   "callback ads.OnAdLoadFailed(adUnitId=\"interstitial0001\" code=509 message=\"No fill\")",
                   R"({"code": 509, "message": "No fill"})"},
        RecordCase{"ADeliveredReward",
                   "callback ads.OnAdRewarded(adUnitId=\"rewardedvideo001\" adFormat=\"rewarded\" adNetwork=\"SimNetwork\" "
                   "revenue=0.0125 rewardName=\"coins\" rewardAmount=1)",
                   R"({"rewardName": "coins", "rewardAmount": 1, "revenue": 0.0125})"},
        RecordCase{"ADeliveredFetchAnswer", "callback analytics.Fetch(failure=none)", R"({"failure": null})"},
        RecordCase{"ShortestFloats", "inspect  Rig Director/Touch state=\"Reading\" where=[0.47037038,0.46875,0.0] taps=1 ",
                   R"({"where": [0.47037038, 0.46875, 0.0]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, TypesListTheReadOnlyInspectionValuesAsSuchUnderTheirType) {
  fs::path out = dir_ / "types.txt";
  // The raw wait status is 0 just when the command exited normally with code 0, so it needs no
  // decoding here.
  ASSERT_EQ(std::system(("'" + std::string(PLAY_EXE) + "' --types >'" + out.string() + "'").c_str()), 0);
  std::string types = ReadFile(out);
  // If the heading is missing, find gives npos and substr throws std::out_of_range, which
  // googletest reports as a failure of this test.
  std::string resolution = types.substr(types.find("ResolutionManager (component)"));
  // Cuts the listing off after the line of this operation, so that a field of the same name under
  // a later type cannot satisfy the checks below.
  resolution = resolution.substr(0, resolution.find("\n", resolution.find("  op SetDefaultResolution")));
  EXPECT_NE(resolution.find("  field f_PreferResolution : float = 0.0"), std::string::npos) << resolution;
  // Searched as one text, so the two values must stand on adjacent lines in this order.
  EXPECT_NE(resolution.find("  read-only f_WidthDefaulMaxResoultion : float\n"
                            "  read-only f_HeightDefaultMaxResolution : float\n"),
            std::string::npos)
      << resolution;
  EXPECT_NE(types.find("  read-only interstitialAd : string or null\n"), std::string::npos);
}

// Schedules a notification a minute ahead, then probes the network, with the given services.
std::string HostFreeScene(const std::string& services) {
  // `services` is pasted between the braces, so it is a list of JSON members without braces of its
  // own, and "" gives an empty object. The Probe state holds two NetworkCheck actions on purpose:
  // they make the two requests that the single note has to count.
  return R"({ "settings": { "frames": 30 }, "services": {)" + services + R"(},
  "objects": [ { "name": "Director", "machines": [ { "name": "Flow",
    "events": [ "SCHEDULED", "FAILED", "ONLINE", "OFFLINE" ],
    "states": [
      { "name": "Register", "actions": [ { "type": "PM_NotificationInit", "fields": { "successEvent": "FINISHED" } } ],
        "transitions": { "FINISHED": "Schedule" } },
      { "name": "Schedule", "actions": [ { "type": "PM_NotificationShow", "fields": { "title": "T", "text": "X",
          "delaySeconds": 60, "successEvent": "SCHEDULED", "failureEvent": "FAILED" } } ],
        "transitions": { "SCHEDULED": "Probe" } },
      { "name": "Probe", "actions": [ { "type": "NetworkCheck", "fields": { "internetIsOn": "ONLINE", "internetIsOff": "OFFLINE" } },
                                      { "type": "NetworkCheck", "fields": { "internetIsOn": "ONLINE", "internetIsOff": "OFFLINE" } } ] }
    ] } ] } ] })";
}

// The fire time the transcript shows for the scheduled notification, without quotes.
std::string FireTime(const std::string& transcript) {
  // Looks at the first fire time in the transcript; the scene above schedules one notification.
  size_t at = transcript.find("fireTime=");
  // The empty result fails both checks made on it, as it neither starts with an expected time nor
  // equals a year.
  if (at == std::string::npos) return {};
  // The length of "fireTime=".
  at += 9;
  if (transcript[at] == '"') ++at;
  // Ends at a quote, a space or a closing bracket, whichever comes first, so an unquoted value
  // such as none is cut correctly too: fireTime="2024-01-01T00:01:00.0000000" gives
  // 2024-01-01T00:01:00.0000000.
  return transcript.substr(at, transcript.find_first_of("\" )", at) - at);
}

// One choice of services and flags with what it must lead to. A null fireTimeStart also means that
// two runs are expected to differ.
struct HostCase {
  const char* name;
  const char* services;
  const char* flags;
  const char* fireTimeStart;  // null: the host's clock, this year
  const char* probeEvent;
  int offlineNotes;
};
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class RunnerHostTest : public RunnerTest, public ::testing::WithParamInterface<HostCase> {};

// Without clock and web settings a run reads neither the host's clock nor the network: the times
// are those of the documented start instant, and the probe is answered as on a machine without a
// connection, with one note on standard error however many requests there were.
TEST_P(RunnerHostTest, ClockAndNetworkComeFromTheHostOnlyWhenAskedFor) {
  const HostCase& c = GetParam();
  fs::path scene = Write("host.json", HostFreeScene(c.services));
  PlayResult run = Play(scene, c.flags);
  ASSERT_EQ(run.status, 0) << run.err;
  if (c.fireTimeStart) {
    // Compares the start alone, so a case can leave out the fraction of a second where the clock
    // moves with the game. With an offset of 60 minutes and a delay of 60 s, midnight becomes
    // 01:01:00.
    EXPECT_EQ(FireTime(run.out).rfind(c.fireTimeStart, 0), 0u) << FireTime(run.out);
  } else {
    std::time_t now = std::time(nullptr);
    // The year is the part that can be foretold from outside the run. tm_year counts from 1900, so
    // 124 stands for 2024.
    EXPECT_EQ(FireTime(run.out).substr(0, 4), std::to_string(1900 + std::gmtime(&now)->tm_year)) << FireTime(run.out);
  }
  EXPECT_NE(run.out.find(std::string("event    Director/Flow <- ") + c.probeEvent), std::string::npos) << run.out;
  size_t notes = 0;
  // Counts the notes rather than looking for one, since a note for each request would be wrong as
  // well.
  for (size_t at = run.err.find("play: note:"); at != std::string::npos; at = run.err.find("play: note:", at + 1)) ++notes;
  EXPECT_EQ(notes, static_cast<size_t>(c.offlineNotes)) << run.err;
  // Both probes of the scene have to be summed up in the one note.
  if (c.offlineNotes) {
    EXPECT_NE(run.err.find("2 web request(s)"), std::string::npos) << run.err;
  }
  // A run repeats unless it reads the host's clock or waits on the real network.
  bool realNetwork = std::string(c.flags).find("--network") != std::string::npos;
  if (!realNetwork) {
    // Plays the scene again. The runs must be equal when the start of the fire time is given, and
    // must differ with the host's clock, because the second run reads it at a later moment.
    EXPECT_EQ(Play(scene, c.flags).out == run.out, c.fireTimeStart != nullptr);
  }
}

// The last two cases share their scene and their outcome, OFFLINE, and differ in the flags. The
// note on standard error tells them apart: none when the request really went out, one when the
// runner answered it itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerHostTest,
    ::testing::Values(HostCase{"NoSettings", "", "", "2024-01-01T00:01:00.0000000", "OFFLINE", 1},
                      HostCase{"HostClock", R"("clock": { "host": true })", "", nullptr, "OFFLINE", 1},
                      HostCase{"LoopbackServer", R"("web": { "loopbackServer": { "status": 200 } })", "",
                               "2024-01-01T00:01:00.0000000", "ONLINE", 0},
                      HostCase{"StartInstantMoving", R"("clock": { "followGameTime": true, "localOffsetMinutes": 60 })",
                               "", "2024-01-01T01:01:00", "OFFLINE", 1},
                      // 0.0.0.0 is not a loopback address, though connecting to it reaches this machine;
                      // a real request is answered in real time, so the run is paced
                      HostCase{"NetworkAllowed", R"("web": { "probeUrl": "http://0.0.0.0:1/" })", "--network --paced",
                               "2024-01-01T00:01:00.0000000", "OFFLINE", 0},
                      HostCase{"NetworkNotAllowed", R"("web": { "probeUrl": "http://0.0.0.0:1/" })", "",
                               "2024-01-01T00:01:00.0000000", "OFFLINE", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, ASceneThatFailsToLoadExitsNonZeroWithItsError) {
  fs::path scene = Write("bad.json", R"({ "objects": [ { "name": "Eye", "components": [
    { "type": "Camera", "fields": { "zoom": 2 } } ] } ] })");
  PlayResult run = Play(scene);
  EXPECT_EQ(run.status, 1);
  // A scene refused while loading must leave standard output empty, so a script that reads the
  // transcript never gets part of one.
  EXPECT_EQ(run.out, "");
  // The whole text is compared, which fixes that the message names the file, the object, the
  // component and the field.
  EXPECT_EQ(run.err, "play: " + scene.string() + ": object 'Eye', component Camera: unknown field 'zoom' of Camera\n");

  PlayResult missing = Play(dir_ / "missing.json");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.json: cannot open the scene file"), std::string::npos) << missing.err;
}

// A control character in a text or a name cannot make a transcript line that no record made.
TEST_F(RunnerTest, EveryRecordIsOneTranscriptLine) {
  // In a raw string the backslashes reach the JSON parser untouched, and it turns them into the
  // real characters, so the names and the text hold true line breaks. The text after the first
  // break imitates the frame, time and level columns of a record.
  fs::path scene = Write("forge.json", R"({ "settings": { "frames": 1 }, "objects": [ { "name": "Eye\nball",
    "machines": [ { "name": "Flow\r", "states": [ { "name": "A\u2028B", "actions": [
      { "type": "Log", "fields": { "text": "hello\n     1      0.017  error    forged line\u0085\u0007" } } ] } ] } ] } ] })");
  PlayResult run = Play(scene);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "     0      0.000  state    Eye\\nball/Flow\\r -> A\\u2028B\n"
            "     0      0.000  normal   hello\\n     1      0.017  error    forged line\\u0085\\x07\n"
            "     0      0.000  event    Eye\\nball/Flow\\r <- FINISHED\n");
}

}  // namespace
