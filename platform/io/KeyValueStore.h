// The engine's key-value store: integer and text entries by key, kept in memory and written to
// persistent storage by an explicit save. A backend holds the saved state (SQLite file, or
// nothing for an in-memory store); a save hands it every entry changed since the last save.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Registry.h"

namespace engine {

// A store that cannot be opened, read or saved; the message names the file.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using StoreValue = std::variant<int32_t, std::string>;

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  virtual std::map<std::string, StoreValue, std::less<>> Load() = 0;
  // Writes all of `changes` at once or none of them; throws StoreError.
  virtual void Write(const std::vector<std::pair<std::string, StoreValue>>& changes) = 0;
  virtual std::string Describe() const = 0;
};

class KeyValueStore {
 public:
  // No backend: an in-memory store whose saves keep nothing.
  explicit KeyValueStore(std::unique_ptr<StoreBackend> backend = nullptr);
  // A file path opens (or creates) an SQLite store there; the empty path gives an in-memory one.
  static std::shared_ptr<KeyValueStore> Open(const std::string& path);

  bool HasKey(std::string_view key) const;
  // An absent key, or an entry of the other kind, reads as `fallback`.
  int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
  std::string GetString(std::string_view key, std::string fallback = {}) const;
  void SetInt(const std::string& key, int32_t value);
  void SetString(const std::string& key, std::string value);
  // Writes every entry changed since the last save in one go; on failure nothing is written
  // and the changes stay pending for the next save.
  void Save();
  bool HasUnsavedChanges() const { return !dirty_.empty(); }
  // The next `times` saves that have something to write (every one when negative) fail with a
  // StoreError carrying `message`, as a full disk would; none: saves work again.
  void FailSaves(std::optional<std::string> message, int times = -1);
  std::string Describe() const;

 private:
  void Set(const std::string& key, StoreValue value);
  std::unique_ptr<StoreBackend> backend_;
  std::map<std::string, StoreValue, std::less<>> entries_;
  std::set<std::string, std::less<>> dirty_;
  std::optional<std::string> saveError_;
  int saveErrorTimes_ = -1;
};

// The SQLite backend (WAL journal, synchronous=FULL): every save is one durable transaction.
// A file that is not a readable store is moved aside (renamed, never overwritten) and reported
// with a StoreError naming both paths.
std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path);

// "store": installs the world's store from its host setting "store" (a file path; empty or
// unset: in memory). Scene data may seed entries ({"entries": {key: value}}, saved at once) and
// script failing saves ({"saveError": message | {"message", "times"} | null}), when the scene
// loads or from a timeline "service" entry.
ServiceEntry StoreServiceEntry();

}  // namespace engine
