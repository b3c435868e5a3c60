#include "io/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;

// A fresh folder per test, removed afterwards.
class StoreFile : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

  testing_support::ScratchDir scratch{"kvstore"};
  fs::path dir = scratch.Path();
  std::string path = (dir / "store.db").string();
};

TEST_F(StoreFile, SavedEntriesSurviveAReopenAndUnsavedOnesDoNot) {
  {
    auto store = KeyValueStore::Open(path);
    store->SetInt("count", -42);
    store->SetString("name", std::string("caf\xc3\xa9\0end", 9));
    store->SetString("empty", "");
    store->Save();
    store->SetInt("count", 7);        // changed after the save
    store->SetInt("unsaved", 1);
    EXPECT_TRUE(store->HasUnsavedChanges());
  }
  auto store = KeyValueStore::Open(path);
  EXPECT_EQ(store->GetInt("count"), -42);
  EXPECT_EQ(store->GetString("name"), std::string("caf\xc3\xa9\0end", 9));
  EXPECT_TRUE(store->HasKey("empty"));
  EXPECT_EQ(store->GetString("empty", "fallback"), "");
  EXPECT_FALSE(store->HasKey("unsaved"));
  EXPECT_FALSE(store->HasUnsavedChanges());
}

TEST_F(StoreFile, EntryReadAsTheOtherKindGivesTheFallback) {
  KeyValueStore store;  // in memory
  store.SetInt("n", 1);
  store.SetString("s", "1");
  EXPECT_EQ(store.GetString("n", "none"), "none");
  EXPECT_EQ(store.GetInt("s", -1), -1);
  EXPECT_EQ(store.GetInt("absent", 9), 9);
  store.SetString("n", "now text");  // an entry changes kind when written as the other
  EXPECT_EQ(store.GetString("n"), "now text");
  store.Save();
  EXPECT_FALSE(store.HasUnsavedChanges());
}

TEST_F(StoreFile, SaveWritesEveryChangedEntryAndOnlyThose) {
  {
    auto store = KeyValueStore::Open(path);
    for (int i = 0; i < 200; ++i) store->SetInt("k" + std::to_string(i), i);
    store->Save();
  }
  {
    auto store = KeyValueStore::Open(path);
    store->SetInt("k5", 500);
    store->SetString("k6", "six");
    store->Save();
  }
  auto store = KeyValueStore::Open(path);
  EXPECT_EQ(store->GetInt("k4"), 4);
  EXPECT_EQ(store->GetInt("k5"), 500);
  EXPECT_EQ(store->GetString("k6"), "six");
  EXPECT_EQ(store->GetInt("k199"), 199);
}

// Table of files that are not readable stores: each is reported naming the file, kept aside
// unchanged, and the path then opens as a new, empty store.
struct Unreadable {
  const char* name;
  void (*make)(const std::string& path);
  friend void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }
};

void Garbage(const std::string& path) { std::ofstream(path, std::ios::binary) << "this is not a database, just text\n"; }

void ForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE scores(player TEXT, points INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

void DamagedStore(const std::string& path) {
  {
    auto store = KeyValueStore::Open(path);
    for (int i = 0; i < 500; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'x'));
    store->Save();
  }
  // Overwrite the middle of the file, where the table's pages are.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
  f << std::string(8192, '\x5a');
}

// Carries our mark but not our table, in the default rollback journal: refusing it must not
// switch it to another journal first.
void MarkedWithoutItsTable(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA application_id=1263948593; CREATE TABLE entries(key TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

class UnreadableStore : public StoreFile, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableStore, IsReportedAndKeptAside) {
  GetParam().make(path);
  std::string original = Read(path);
  try {
    KeyValueStore::Open(path);
    FAIL() << "opened an unreadable store";
  } catch (const engine::StoreError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("'" + path + "' cannot be read"), std::string::npos) << message;
    EXPECT_NE(message.find("kept aside as '" + path + ".unreadable'"), std::string::npos) << message;
  }
  EXPECT_TRUE(Read(path + ".unreadable") == original) << "the file kept aside was changed";
  EXPECT_FALSE(fs::exists(path));
  auto fresh = KeyValueStore::Open(path);
  EXPECT_FALSE(fresh->HasKey("key1"));
  fresh->SetInt("a", 1);
  fresh->Save();
  EXPECT_TRUE(Read(path + ".unreadable") == original) << "the file kept aside was overwritten";
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableStore,
                         ::testing::Values(Unreadable{"Garbage", Garbage}, Unreadable{"ForeignDatabase", ForeignDatabase},
                                           Unreadable{"DamagedStore", DamagedStore},
                                           Unreadable{"MarkedWithoutItsTable", MarkedWithoutItsTable}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFile, SecondUnreadableFileGetsItsOwnAsideName) {
  Garbage(path);
  EXPECT_THROW(KeyValueStore::Open(path), engine::StoreError);
  Write(path, "more garbage, different");
  EXPECT_THROW(KeyValueStore::Open(path), engine::StoreError);
  EXPECT_EQ(Read(path + ".unreadable-1"), "more garbage, different");
  EXPECT_TRUE(fs::exists(path + ".unreadable"));
}

TEST_F(StoreFile, UnreachablePathIsAnErrorNamingTheFileAndMovesNothing) {
  std::string missing = (dir / "no such folder" / "store.db").string();
  try {
    KeyValueStore::Open(missing);
    FAIL();
  } catch (const engine::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("'" + missing + "'"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("kept aside"), std::string::npos) << e.what();
  }
}

// Waits for `child` up to `seconds`, then kills it; returns its status.
int WaitBounded(pid_t child, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

// Several runs start at once on a store that does not exist yet: each opens it, saves its own
// entry and ends well, and the store then holds every entry with nothing moved aside.
TEST_F(StoreFile, RunsCreatingOneStoreAtOnceAllKeepTheirSaves) {
  constexpr int RUNS = 4;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string racePath = (dir / ("race" + std::to_string(round) + ".db")).string();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int run = 0; run < RUNS; ++run) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);  // returns when the parent closes the gate
        int code = 0;
        try {
          auto store = KeyValueStore::Open(racePath);
          store->SetInt("run" + std::to_string(run), run + 1);
          store->Save();
        } catch (const std::exception& e) {
          fprintf(stderr, "run %d: %s\n", run, e.what());
          code = 2;
        }
        _exit(code);
      }
      children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
      int status = WaitBounded(child, 30);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed, status " << status;
    }
    auto store = KeyValueStore::Open(racePath);
    for (int run = 0; run < RUNS; ++run) EXPECT_EQ(store->GetInt("run" + std::to_string(run)), run + 1) << run;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().string().find(".unreadable"), std::string::npos) << entry.path();
    if (HasFailure()) break;
  }
}

// A child process saves generation after generation (every entry of a save holds the same
// generation) and is killed as a save begins; the reopened file must hold one whole generation:
// the last save the child reported complete, or the one under way if it committed.
TEST_F(StoreFile, KillDuringASaveLeavesTheLastSavedStateWhole) {
  constexpr int KEYS = 8;
  auto generationText = [](int g) { return std::to_string(g) + ":" + std::string(3000, static_cast<char>('a' + g % 26)); };
  int lastCompleted = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      try {
        auto store = KeyValueStore::Open(path);
        for (int g = store->GetInt("generation") + 1;; ++g) {
          store->SetInt("generation", g);
          for (int k = 0; k < KEYS; ++k) store->SetString("text" + std::to_string(k), generationText(g));
          char begin = 'b';
          if (write(pipeFds[1], &begin, 1) != 1) _exit(3);
          store->Save();
          if (write(pipeFds[1], &g, sizeof g) != static_cast<ssize_t>(sizeof g)) _exit(3);
        }
      } catch (...) {
        _exit(2);
      }
    }
    close(pipeFds[1]);
    // Let the child complete a few saves (round-dependent), then kill it as its next save begins.
    int completed = lastCompleted;
    for (int saves = 0; saves < 3 + round;) {
      char begin;
      ASSERT_EQ(read(pipeFds[0], &begin, 1), 1) << "the child stopped early";
      int g;
      ASSERT_EQ(read(pipeFds[0], &g, sizeof g), static_cast<ssize_t>(sizeof g));
      completed = g;
      ++saves;
    }
    char begin;
    ASSERT_EQ(read(pipeFds[0], &begin, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << status;
    // The child may have gone on a little before the signal landed: take the saves it reported.
    for (int g; read(pipeFds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g);) {
      completed = g;
      if (read(pipeFds[0], &begin, 1) != 1) break;
    }
    close(pipeFds[0]);

    auto store = KeyValueStore::Open(path);
    int g = store->GetInt("generation");
    EXPECT_GE(g, completed);
    EXPECT_LE(g, completed + 1);  // the save under way either committed whole or not at all
    for (int k = 0; k < KEYS; ++k) EXPECT_EQ(store->GetString("text" + std::to_string(k)), generationText(g)) << k;
    lastCompleted = g;
  }
}

}  // namespace

namespace {

TEST_F(StoreFile, StoredIntegerBeyond32BitsIsReportedAndTheFileKept) {
  {
    auto store = KeyValueStore::Open(path);
    store->SetInt("coins", 5);
    store->Save();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE entries SET value = 4294967301 WHERE key = 'coins'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string original = Read(path);
  try {
    KeyValueStore::Open(path);
    FAIL() << "opened a store whose entry was read truncated";
  } catch (const engine::StoreError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("entry 'coins' holds 4294967301"), std::string::npos) << message;
  }
  EXPECT_TRUE(Read(path) == original) << "the store file was changed";
  EXPECT_FALSE(fs::exists(path + ".unreadable"));
}

}  // namespace
