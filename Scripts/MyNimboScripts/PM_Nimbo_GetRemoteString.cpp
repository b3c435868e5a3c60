/*
 * Supplies the text part of the cached remote read, called from the base class's RunAsync. A fresh
 * cache entry is answered through ReadEntry; otherwise FromService takes the remote text and
 * WriteEntry keeps it for later runs.
 */
#include "PM_Nimbo_GetRemoteString.h"

#include "engine/Format.h"

std::string PM_Nimbo_GetRemoteString::FromService(const services::RemoteValue& remote) { return remote.AsString(); }

std::string PM_Nimbo_GetRemoteString::ReadEntry(const engine::KeyValueStore& store, const std::string& key) {
  return store.GetString(key);
}

// Writes the value entry only; RunAsync then writes the fetch time and saves the store, and both
// entries are needed for a later cache hit.
void PM_Nimbo_GetRemoteString::WriteEntry(engine::KeyValueStore& store, const std::string& key,
                                          const std::string& value) {
  store.SetString(key, value);
}

std::string PM_Nimbo_GetRemoteString::CachedLine(const std::string& key, const std::string& value, double ageHours) {
  return "[Nimbo PM] Loaded cached string '" + key + "' = " + value + " (" + engine::FormatF1(ageHours) + "h old)";
}

// The text stands between double quotes, so an empty one shows.
std::string PM_Nimbo_GetRemoteString::StoredLine(const std::string& key, const std::string& value) {
  return "[Nimbo PM] Key '" + key + "' = \"" + value + "\" (saved to cache)";
}

void PM_Nimbo_GetRemoteString::Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteString>& b) {
  BindFields(b, "Reads a remote text value into a variable, through a cache kept in the key-value store.");
}
