// The key-value store's SQLite backend.
#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "KeyValueStore.h"

namespace engine {

namespace {

constexpr int APPLICATION_ID = 0x4B565331;  // marks a file as one of our stores
constexpr int BUSY_TIMEOUT_MS = 5000;
constexpr int WAL_RETRY_MS = 10;

// A failure that shows the file is not a readable store (as opposed to one that cannot be
// reached at all, such as a missing folder or a lock held elsewhere).
struct Unreadable {
  std::string why;
};

bool IsUnreadableCode(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

class SqliteStore final : public StoreBackend {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {
    try {
      OpenChecked();
      loaded_ = ReadAll();
      opening_ = false;
    } catch (const Unreadable& u) {
      Close();
      std::string aside = MoveAside();
      throw StoreError(fmt::format("key-value store '{}' cannot be read ({}); the file was kept aside as '{}'", path_,
                                   u.why, aside));
    } catch (...) {
      Close();
      throw;
    }
  }
  ~SqliteStore() override { Close(); }

  std::map<std::string, StoreValue, std::less<>> Load() override { return std::move(loaded_); }

  void Write(const std::vector<std::pair<std::string, StoreValue>>& changes) override {
    try {
      WriteAll(changes);
    } catch (const Unreadable& u) {
      throw StoreError(Message("save", u.why));
    }
  }

  std::string Describe() const override { return "key-value store '" + path_ + "'"; }

 private:
  std::map<std::string, StoreValue, std::less<>> ReadAll() {
    std::map<std::string, StoreValue, std::less<>> out;
    sqlite3_stmt* st = Prepare("SELECT key, value FROM entries");
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
        int64_t n = sqlite3_column_int64(st, 1);
        if (n < INT32_MIN || n > INT32_MAX) {
          sqlite3_finalize(st);
          throw StoreError(Message("read", fmt::format("entry '{}' holds {}, beyond a whole number within 32 bits", key, n)));
        }
        out[key] = static_cast<int32_t>(n);
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out[key] = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, 1)));
      }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) Fail("read", rc);
    return out;
  }

  void WriteAll(const std::vector<std::pair<std::string, StoreValue>>& changes) {
    Exec("BEGIN IMMEDIATE", "save");
    try {
      sqlite3_stmt* st = Prepare("INSERT OR REPLACE INTO entries(key, value) VALUES(?1, ?2)");
      for (const auto& [key, value] : changes) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (const int32_t* i = std::get_if<int32_t>(&value))
          sqlite3_bind_int64(st, 2, *i);
        else {
          const auto& s = std::get<std::string>(value);
          sqlite3_bind_text(st, 2, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
          sqlite3_finalize(st);
          Fail("save", rc);
        }
      }
      sqlite3_finalize(st);
      Exec("COMMIT", "save");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void OpenChecked() {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) Fail("open", rc);
    sqlite3_extended_result_codes(db_, 1);
    // Another run may be creating or saving this store: wait for it rather than fail.
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    // Nothing is written before the file is known to be one of ours (or new): these checks only
    // read, so a file refused here is moved aside exactly as it was found.
    if (Kind() == FileKind::Ours) {
      std::string check = QueryText("PRAGMA quick_check", "open");
      if (check != "ok") throw Unreadable{"integrity check: " + check};
      sqlite3_finalize(Prepare("SELECT key, value FROM entries"));  // the table's shape
    }
    SwitchToWal();
    Exec("PRAGMA synchronous=FULL", "open");
    // "New or ours" is decided again under the write lock: a run that created the store since
    // the look above has made it ours, and only one run creates it.
    Exec("BEGIN IMMEDIATE", "create");
    try {
      if (Kind() == FileKind::New) {
        Exec("CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID", "create");
        Exec(fmt::format("PRAGMA application_id={}", APPLICATION_ID).c_str(), "create");
      }
      Exec("COMMIT", "create");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  enum class FileKind { New, Ours };
  // Throws Unreadable for a file that is neither empty nor one of our stores.
  FileKind Kind() {
    // One statement, so both are read from the same state of the file.
    sqlite3_stmt* st =
        Prepare("SELECT (SELECT application_id FROM pragma_application_id), (SELECT count(*) FROM sqlite_master)");
    int rc = sqlite3_step(st);
    int64_t appId = 0, tables = 0;
    if (rc == SQLITE_ROW) appId = sqlite3_column_int64(st, 0), tables = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) Fail("open", rc);
    if (appId == APPLICATION_ID) return FileKind::Ours;
    if (appId == 0 && tables == 0) return FileKind::New;
    throw Unreadable{"an SQLite database of another kind"};
  }

  // The switch needs every other connection out of the file for a moment; a run holding it open
  // answers busy past the busy handler, so the switch is retried until the busy timeout is spent.
  void SwitchToWal() {
    for (int waited = 0;; waited += WAL_RETRY_MS) {
      sqlite3_stmt* st = Prepare("PRAGMA journal_mode=WAL");
      int rc = sqlite3_step(st);
      std::string mode;
      if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        mode = t ? t : "";
      }
      sqlite3_finalize(st);
      if (rc == SQLITE_ROW && mode == "wal") return;
      bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || (rc == SQLITE_ROW && mode != "wal");
      if (!busy) Fail("open", rc);
      if (waited >= BUSY_TIMEOUT_MS) throw StoreError(Message("open", "WAL journal refused (the file stayed busy)"));
      sqlite3_sleep(WAL_RETRY_MS);
    }
  }

  void Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // Renames the file, and its journal files with it, to the first free "<path>.unreadable[-N]".
  std::string MoveAside() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string aside;
    for (int n = 0;; ++n) {
      aside = path_ + ".unreadable" + (n ? "-" + std::to_string(n) : "");
      if (!fs::exists(aside, ec) && !fs::exists(aside + "-wal", ec)) break;
    }
    fs::rename(path_, aside, ec);
    if (ec) throw StoreError(fmt::format("key-value store '{}' cannot be read and cannot be moved aside: {}", path_, ec.message()));
    for (const char* suffix : {"-wal", "-shm"})
      if (fs::exists(path_ + suffix, ec)) fs::rename(path_ + suffix, aside + suffix, ec);
    return aside;
  }

  std::string Message(const char* what, const std::string& detail) const {
    return fmt::format("key-value store '{}': cannot {}: {}", path_, what, detail);
  }
  [[noreturn]] void Fail(const char* what, int rc) const {
    std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (IsUnreadableCode(rc)) throw Unreadable{detail};
    throw StoreError(Message(what, detail));
  }
  void Exec(const char* sql, const char* what) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string detail = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      if (IsUnreadableCode(rc)) throw Unreadable{detail};
      throw StoreError(Message(what, detail));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      // A store whose table is missing or shaped otherwise is not one of ours.
      if (opening_ && (rc & 0xff) == SQLITE_ERROR) throw Unreadable{sqlite3_errmsg(db_)};
      Fail("prepare", rc);
    }
    return st;
  }
  std::string QueryText(const char* sql, const char* what) {
    sqlite3_stmt* st = Prepare(sql);
    int rc = sqlite3_step(st);
    std::string out;
    if (rc == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out = t ? t : "";
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(what, rc);
    return out;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  bool opening_ = true;
  std::map<std::string, StoreValue, std::less<>> loaded_;
};

}  // namespace

std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace engine
