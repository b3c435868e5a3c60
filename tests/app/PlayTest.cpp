// The runner's command line and outputs: its exit statuses, the folders it creates and checks,
// and output that could not be written, which fails the run with a message naming it.
#include <gtest/gtest.h>

#include "support/ScratchDir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testing_support::ReadFile;

struct PlayRun {
  int status = -1;
  std::string out, err;
};

class PlayTest : public ::testing::Test {
 protected:
  // The scene logs a line and sends an event every frame: about 100 bytes of transcript per frame.
  PlayTest() : scene_(Write("ticking.json", ReadFile(fs::path(TEST_FIXTURES_DIR) / "ticking.json"))) {}

  fs::path Write(const std::string& name, const std::string& text) { return scratch_.Write(name, text); }
  // `args` follow the program name as a shell would split them; `stdoutTo` replaces the captured
  // standard output with a file (">/dev/full") or a pipe ("| true"); `prefix` comes before the program.
  PlayRun Play(const std::string& args, const std::string& stdoutTo = "", const std::string& prefix = "") {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr", status = dir_ / "status";
    bool pipe = stdoutTo.starts_with("|");
    std::string cmd = "cd '" + dir_.string() + "' && (" + prefix + " '" + PLAY_EXE + "' " + args + " " +
                      (stdoutTo.empty() || pipe ? ">'" + out.string() + "'" : stdoutTo) + " 2>'" + err.string() +
                      "'; echo $? >'" + status.string() + "')";
    if (pipe) cmd = "cd '" + dir_.string() + "' && ((" + prefix + " '" + PLAY_EXE + "' " + args + " 2>'" +
                    err.string() + "'; echo $? >'" + status.string() + "') " + stdoutTo + ")";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw)) << cmd;
    return PlayRun{std::stoi("0" + ReadFile(status)), ReadFile(out), ReadFile(err)};
  }
  // Runs as an unprivileged user where the tests run as root, whom folder permissions do not stop.
  static std::string Unprivileged() { return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

  testing_support::ScratchDir scratch_{"play"};
  fs::path dir_ = scratch_.Path();
  fs::path scene_;
};

TEST_F(PlayTest, CommandLineErrorsExitWithTheUsageStatus) {
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"ticking.json --frames -5", "--frames"},
      {"ticking.json --frames abc", "--frames"},
      {"ticking.json --frames 2147483648", "--frames"},
      {"ticking.json other.json", "other.json"},
      {"--frames 2", "scene file is required"},
      {"ticking.json --no-such-option", "--no-such-option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    PlayRun run = Play(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out"));  // nothing was played or created
  }
}

TEST_F(PlayTest, TraceOutputAndStoreIntoFoldersThatDoNotExistAreCreated) {
  const struct {
    const char* option;
    const char* path;
  } cases[] = {
      {"--trace", "t/a/b/run.jsonl"},
      {"--out", "o/a/b"},
      {"--store", "s/a/b/run.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    PlayRun run = Play(std::string("ticking.json ") + c.option + " " + c.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir_ / c.path));
    EXPECT_NE(run.out.find("normal   tick"), std::string::npos);
  }
  EXPECT_NE(ReadFile(dir_ / "t/a/b/run.jsonl").find(R"("text":"tick")"), std::string::npos);
}

TEST_F(PlayTest, ASceneRefusedAtLoadCreatesNoOutputFolderAndNoStore) {
  Write("bad.json", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})");
  PlayRun run = Play("bad.json --out o/run --store s/run.db --trace t/run.jsonl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.json"), std::string::npos) << run.err;
  for (const char* made : {"o", "s", "t", "out"}) EXPECT_FALSE(fs::exists(dir_ / made)) << made;
}

TEST_F(PlayTest, OutputThatCannotBeWrittenFailsTheRunNamingIt) {
  const struct {
    const char* name;
    std::string args, stdoutTo;
    const char* says;
  } cases[] = {
      {"standard output on a full disk", "ticking.json --frames 200", ">/dev/full",
       "cannot write the transcript on standard output: No space left on device"},
      {"standard output into a closed pipe", "ticking.json --frames 5000", "| true",
       "cannot write the transcript on standard output: Broken pipe"},
      {"the trace on a full disk", "ticking.json --frames 200 --trace /dev/full", "",
       "cannot write the trace '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run = Play(c.args, c.stdoutTo);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// Each case plays nothing: the folder is checked before frame 1, and a store already there is
// left as it was, leftover write-ahead log included.
TEST_F(PlayTest, AFolderThatCannotBeWrittenIsNamedBeforeFrameOne) {
  Write("file", "not a folder");
  ASSERT_EQ(Play("ticking.json --store ro/run.db --out open").status, 0);  // a store to leave alone
  Write("ro/run.db-wal", "");
  fs::create_directories(dir_ / "ro-wal");
  fs::copy(dir_ / "ro", dir_ / "ro-wal", fs::copy_options::recursive);
  fs::remove(dir_ / "ro/run.db-wal");
  fs::create_directories(dir_ / "ro-out");
  for (const char* ro : {"ro", "ro-wal", "ro-out"}) fs::permissions(dir_ / ro, fs::perms(0555));
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(dir_ / "open", fs::perms(0777));
  std::string storeBefore = ReadFile(dir_ / "ro/run.db");

  const struct {
    const char* name;
    std::string args;
    const char* says;
  } cases[] = {
      {"output folder under a file", "--out file/run --store open/a.db", "cannot write the output folder 'file/run'"},
      {"read-only output folder", "--out ro-out --store open/b.db", "cannot write the output folder 'ro-out'"},
      {"read-only store folder", "--out open --store ro/run.db", "cannot write the store folder 'ro'"},
      {"read-only store folder with a leftover log", "--out open --store ro-wal/run.db",
       "cannot write the store folder 'ro-wal'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayRun run = Play("ticking.json " + c.args, "", Unprivileged());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(dir_ / "ro/run.db"), storeBefore);
  EXPECT_EQ(ReadFile(dir_ / "ro-wal/run.db"), storeBefore);
  EXPECT_TRUE(fs::exists(dir_ / "ro-wal/run.db-wal"));
  EXPECT_FALSE(fs::exists(dir_ / "ro/run.db-wal"));
}

// A sanitizer's stop must not look like a refused scene: reading a scene larger than the
// allocation limit given here stops the address sanitizer.
TEST_F(PlayTest, ASanitizerStopExitsWithAStatusOfItsOwn) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "not a sanitizer build";
#endif
  Write("large.json", std::string(2 << 20, ' ') + "{}");
  PlayRun run = Play("large.json", "", "ASAN_OPTIONS=max_allocation_size_mb=1");
  EXPECT_EQ(run.status, 70) << run.err;
}

}  // namespace
