/*
 * Holds entries in a map, tracks which keys changed, and hands those to the backend on Save. Reads
 * and writes touch only memory; the backend is read once at construction and written only by Save.
 * The second half turns JSON settings into entries and a script of failing saves: the settings are
 * parsed completely before Apply touches the store, so a malformed setting changes nothing.
 * StoreServiceEntry connects these steps to a world.
 */
#include "KeyValueStore.h"

#include <climits>
#include <functional>

#include <nlohmann/json.hpp>

#include "DateTime.h"
#include "engine/Binding.h"
#include "engine/World.h"

namespace engine {

// Loaded entries are not marked dirty, as they already match the backend. A failing Load leaves no
// store behind, because the exception escapes the constructor.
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
  // get_if yields null when the entry holds text, so a kind mismatch falls back instead of
  // throwing.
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
  // Setting an equal value does not make the store dirty. The comparison includes the kind, so
  // integer 5 and text "5" count as different.
  if (it != entries_.end() && it->second == value) return;
  entries_[key] = std::move(value);
  // Every dirty key has an entry, and no method removes entries; Save relies on this when it
  // dereferences find without a check.
  dirty_.insert(key);
}

void KeyValueStore::SetInt(const std::string& key, int32_t value) { Set(key, value); }
void KeyValueStore::SetString(const std::string& key, std::string value) { Set(key, std::move(value)); }

void KeyValueStore::FailSaves(std::optional<std::string> message, int times) {
  saveError_ = std::move(message);
  saveErrorTimes_ = times;
}

void KeyValueStore::Save() {
  // Comes before the scripted failure, so a save with nothing to write neither fails nor uses up
  // one of the counted failures.
  if (dirty_.empty()) return;
  if (saveError_) {
    std::string message = Describe() + ": " + *saveError_;
    // The message was copied above because reset destroys it. With a count of 2, two saves fail
    // and the third goes through; a negative count is never decremented, so those failures last
    // until FailSaves is called again.
    if (saveErrorTimes_ > 0 && --saveErrorTimes_ == 0) saveError_.reset();
    throw StoreError(message);  // nothing written; the changes stay for the next save
  }
  if (backend_) {
    std::vector<std::pair<std::string, StoreValue>> changes;
    changes.reserve(dirty_.size());
    // The set holds each key once, so several changes to one key reach the backend as its latest
    // value only.
    for (const auto& key : dirty_) changes.emplace_back(key, entries_.find(key)->second);
    backend_->Write(changes);
  }
  // Reached only if Write did not throw, which is what keeps changes pending after a failure.
  dirty_.clear();
}

std::string KeyValueStore::Describe() const { return backend_ ? backend_->Describe() : "in-memory key-value store"; }

namespace {

// {"entries": {key: value}}: an integer entry for a whole number, a text entry for a text, and
// for {"utc": "2024-05-01T11:00:00Z"} a text entry holding that time's binary form in decimal.
struct StoreSettings {
  std::vector<std::pair<std::string, StoreValue>> entries;
  // Tells an absent "saveError", which leaves the current script alone, from null, which clears
  // it; saveError is empty in both cases.
  bool changesSaveError = false;
  std::optional<std::string> saveError;
  int saveErrorTimes = -1;
};

void ReadSaveError(const nlohmann::json& e, StoreSettings& out) {
  out.changesSaveError = true;
  if (e.is_null()) return;
  if (e.is_string()) {
    out.saveError = e.get<std::string>();
    return;
  }
  // The order matters: subscripting a const JSON object needs the key to exist, so contains is
  // asked first.
  if (!e.is_object() || !e.contains("message") || !e["message"].is_string())
    throw SettingError("saveError", "expected a message, {\"message\", \"times\"} or null");
  for (auto it = e.begin(); it != e.end(); ++it)
    if (it.key() != "message" && it.key() != "times") throw SettingError("saveError." + it.key(), "unknown setting");
  if (e.contains("times")) {
    // The upper bound also guarantees that the value fits the int it is read into below.
    if (!e["times"].is_number_integer() || e["times"].get<int64_t>() < 1 || e["times"].get<int64_t>() > 1'000'000)
      throw SettingError("saveError.times", "expected a whole number of saves above 0");
    out.saveErrorTimes = e["times"].get<int>();
  }
  out.saveError = e["message"].get<std::string>();
}

StoreSettings ReadStoreSettings(const nlohmann::json& s) {
  if (!s.is_object()) throw SettingError("", "expected an object");
  for (auto it = s.begin(); it != s.end(); ++it)
    if (it.key() != "entries" && it.key() != "saveError")
      throw SettingError(it.key(), "unknown setting (entries, saveError; the store's file is the runner's --store option)");
  StoreSettings out;
  if (s.contains("saveError")) ReadSaveError(s["saveError"], out);
  std::vector<std::pair<std::string, StoreValue>>& entries = out.entries;
  if (!s.contains("entries")) return out;
  const nlohmann::json& list = s["entries"];
  if (!list.is_object()) throw SettingError("entries", "expected an object of key: value");
  for (auto it = list.begin(); it != list.end(); ++it) {
    const nlohmann::json& v = it.value();
    std::string where = "entries." + it.key();
    if (v.is_number_integer()) {
      std::optional<int64_t> n = WholeNumber(v);
      // Out-of-range numbers are refused, not truncated: 2147483648 is an error.
      if (!n || *n < INT32_MIN || *n > INT32_MAX) throw SettingError(where, "an integer entry holds 32 bits");
      entries.emplace_back(it.key(), static_cast<int32_t>(*n));
    } else if (v.is_string()) {
      entries.emplace_back(it.key(), v.get<std::string>());
    } else if (v.is_object() && v.size() == 1 && v.contains("utc") && v["utc"].is_string()) {
      try {
        // Rebuilt with the UTC kind whatever ParseIso returned, so a time without "Z" is packed as
        // UTC too. One second after 0001-01-01 is 10'000'000 ticks, and with bit 62 set the text
        // is "4611686018437387904".
        DateTime utc(DateTime::ParseIso(v["utc"].get<std::string>()).Ticks(), DateTimeKind::Utc);
        entries.emplace_back(it.key(), std::to_string(utc.ToBinary()));
      } catch (const DateTimeError& err) {
        // Reports the time error under the entry's own path, like the other setting errors.
        throw SettingError(where, err.what());
      }
    } else {
      throw SettingError(where, "expected a whole number, a text or {\"utc\": time}");
    }
  }
  return out;
}

// Writes the entries and saves them, as a run that left them behind would have; then scripts
// the saves that follow.
void Apply(KeyValueStore& store, const StoreSettings& settings) {
  for (const auto& [key, value] : settings.entries) {
    if (const int32_t* i = std::get_if<int32_t>(&value))
      store.SetInt(key, *i);
    else
      store.SetString(key, std::get<std::string>(value));
  }
  store.Save();
  // Comes after the save, or the seeded entries would run into the failure being scripted here.
  if (settings.changesSaveError) store.FailSaves(settings.saveError, settings.saveErrorTimes);
}

}  // namespace

ServiceEntry StoreServiceEntry() {
  ServiceEntry e;
  e.key = "store";
  e.install = [](World& world) { world.Install<KeyValueStore>(KeyValueStore::Open(world.Setting("store"))); };
  e.configure = [](World& world, const nlohmann::json& s) {
    Apply(world.Get<KeyValueStore>(), ReadStoreSettings(s));
  };
  e.change = [](World&, const nlohmann::json& s) -> std::function<void(World&)> {
    // Parsing happens when the change is prepared, so bad settings raise their error here and not
    // when the change is applied. The returned function owns a copy of the settings and does not
    // refer to the JSON.
    auto settings = ReadStoreSettings(s);
    return [settings](World& world) { Apply(world.Get<KeyValueStore>(), settings); };
  };
  return e;
}

}  // namespace engine
