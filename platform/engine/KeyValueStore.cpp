/*
 * Keeps every entry in a map in memory, so reads and writes by key never touch the backend.
 * Loading happens once, at construction; after that a setter updates the map and marks the key as
 * dirty, and a save hands the dirty entries to the backend as one batch. The service entry at the
 * end opens the store from the world's "store" setting and installs it.
 */
#include "KeyValueStore.h"

#include <nlohmann/json.hpp>

#include "World.h"

namespace engine {

KeyValueStore::KeyValueStore(std::unique_ptr<StoreBackend> backend) : backend_(std::move(backend)) {
  if (backend_) entries_ = backend_->Load();
}

std::shared_ptr<KeyValueStore> KeyValueStore::Open(const std::string& path) {
  if (path.empty()) return std::make_shared<KeyValueStore>();
  return std::make_shared<KeyValueStore>(OpenSqliteStore(path));
}

bool KeyValueStore::HasKey(std::string_view key) const { return entries_.find(key) != entries_.end(); }

int32_t KeyValueStore::GetInt(std::string_view key, int32_t fallback) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  // Null when the entry holds the other kind; nothing is converted, so the text "5" read as an
  // integer gives the fallback.
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v ? *v : fallback;
}

std::string KeyValueStore::GetString(std::string_view key, std::string fallback) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : fallback;
}

void KeyValueStore::Set(const std::string& key, StoreValue value) {
  auto it = entries_.find(key);
  // Rewriting an equal value leaves the key clean. Variant equality also compares the kind, so
  // replacing 1 with "1" counts as a change.
  if (it != entries_.end() && it->second == value) return;
  entries_[key] = std::move(value);
  dirty_.insert(key);
}

void KeyValueStore::SetInt(const std::string& key, int32_t value) { Set(key, value); }
void KeyValueStore::SetString(const std::string& key, std::string value) { Set(key, std::move(value)); }

void KeyValueStore::Save() {
  if (dirty_.empty()) return;
  if (backend_) {
    std::vector<std::pair<std::string, StoreValue>> changes;
    changes.reserve(dirty_.size());
    // The lookup cannot miss: a key becomes dirty only after its entry is stored, and entries are
    // never removed.
    for (const auto& key : dirty_) changes.emplace_back(key, entries_.find(key)->second);
    backend_->Write(changes);
  }
  // Reached only when the write did not throw, which is what keeps failed changes pending.
  dirty_.clear();
}

std::string KeyValueStore::Describe() const { return backend_ ? backend_->Describe() : "in-memory key-value store"; }

ServiceEntry StoreService() {
  ServiceEntry e;
  e.key = "store";
  e.install = [](World& world) { world.Install<KeyValueStore>(KeyValueStore::Open(world.Setting("store"))); };
  e.configure = [](World&, const nlohmann::json& s, const std::string&) {
    if (!s.is_object() || !s.empty())
      throw FieldError("the key-value store takes no settings: its file is the runner's --store option");
  };
  return e;
}

}  // namespace engine
