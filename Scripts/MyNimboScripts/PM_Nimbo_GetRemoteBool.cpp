/*
 * Supplies the true/false part of the cached remote read. The base class's RunAsync calls these
 * functions: ReadEntry for a fresh cache entry, otherwise FromService and then WriteEntry.
 */
#include "PM_Nimbo_GetRemoteBool.h"

#include "engine/Format.h"

bool PM_Nimbo_GetRemoteBool::FromService(const services::RemoteValue& remote) { return remote.AsBool(); }

// Any integer but 1 reads as false.
bool PM_Nimbo_GetRemoteBool::ReadEntry(const engine::KeyValueStore& store, const std::string& key) {
  return store.GetInt(key) == 1;
}

// Must match ReadEntry, which takes only 1 as true.
void PM_Nimbo_GetRemoteBool::WriteEntry(engine::KeyValueStore& store, const std::string& key, bool value) {
  store.SetInt(key, value ? 1 : 0);
}

std::string PM_Nimbo_GetRemoteBool::CachedLine(const std::string& key, bool value, double ageHours) {
  return "[Nimbo PM] Loaded cached '" + key + "' = " + engine::BoolText(value) + " (" + engine::FormatF1(ageHours) +
         "h old)";
}

std::string PM_Nimbo_GetRemoteBool::StoredLine(const std::string& key, bool value) {
  return "[Nimbo PM] Key '" + key + "' = " + engine::BoolText(value) + " (saved to cache)";
}

// The fields belong to the base class, so BindFields registers them and only the summary is given
// here.
void PM_Nimbo_GetRemoteBool::Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteBool>& b) {
  BindFields(b, "Reads a remote true/false value into a variable, through a cache kept in the key-value store.");
}
