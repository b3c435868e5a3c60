#include "KeyValueStore.h"

#include <climits>
#include <functional>

#include <nlohmann/json.hpp>

#include "DateTime.h"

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

namespace {

// {"entries": {key: value}}: an integer entry for a whole number, a text entry for a text, and
// for {"utc": "2024-05-01T11:00:00Z"} a text entry holding that time's binary form in decimal.
std::vector<std::pair<std::string, StoreValue>> ReadStoreSettings(const nlohmann::json& s) {
  if (!s.is_object()) throw FieldError("expected an object");
  for (auto it = s.begin(); it != s.end(); ++it)
    if (it.key() != "entries")
      throw FieldError("unknown key \"" + it.key() + "\" (entries; the store's file is the runner's --store option)");
  std::vector<std::pair<std::string, StoreValue>> entries;
  if (!s.contains("entries")) return entries;
  const nlohmann::json& list = s["entries"];
  if (!list.is_object()) throw FieldError("entries: expected an object of key: value");
  for (auto it = list.begin(); it != list.end(); ++it) {
    const nlohmann::json& v = it.value();
    std::string where = "entries." + it.key() + ": ";
    if (v.is_number_integer()) {
      if (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
        throw FieldError(where + "an integer entry holds 32 bits");
      entries.emplace_back(it.key(), v.get<int32_t>());
    } else if (v.is_string()) {
      entries.emplace_back(it.key(), v.get<std::string>());
    } else if (v.is_object() && v.size() == 1 && v.contains("utc") && v["utc"].is_string()) {
      try {
        DateTime utc(DateTime::ParseIso(v["utc"].get<std::string>()).Ticks(), DateTimeKind::Utc);
        entries.emplace_back(it.key(), std::to_string(utc.ToBinary()));
      } catch (const DateTimeError& err) {
        throw FieldError(where + err.what());
      }
    } else {
      throw FieldError(where + "expected a whole number, a text or {\"utc\": time}");
    }
  }
  return entries;
}

// Writes the entries and saves them, as a run that left them behind would have.
void Seed(KeyValueStore& store, const std::vector<std::pair<std::string, StoreValue>>& entries) {
  for (const auto& [key, value] : entries) {
    if (const int32_t* i = std::get_if<int32_t>(&value))
      store.SetInt(key, *i);
    else
      store.SetString(key, std::get<std::string>(value));
  }
  store.Save();
}

}  // namespace

ServiceEntry StoreService() {
  ServiceEntry e;
  e.key = "store";
  e.install = [](World& world) { world.Install<KeyValueStore>(KeyValueStore::Open(world.Setting("store"))); };
  e.configure = [](World& world, const nlohmann::json& s, const std::string&) {
    Seed(world.Get<KeyValueStore>(), ReadStoreSettings(s));
  };
  e.change = [](World&, const nlohmann::json& s) -> std::function<void(World&)> {
    auto entries = ReadStoreSettings(s);
    return [entries](World& world) { Seed(world.Get<KeyValueStore>(), entries); };
  };
  return e;
}

}  // namespace engine
