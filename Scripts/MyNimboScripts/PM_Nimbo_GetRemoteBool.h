// State-machine action: reads a remote true/false value into a variable, answering from the
// remote-value cache entry in the key-value store while it is younger than the cache lifetime.
// Its value entry is an integer entry, 1 for true and 0 for false.
#pragma once

#include <string>

#include "NimboCachedValue.h"

class PM_Nimbo_GetRemoteBool : public NimboCachedValue<PM_Nimbo_GetRemoteBool, bool> {
 public:
  static void Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteBool>& b);

 private:
  friend NimboCachedValue;
  static bool FromService(const services::RemoteValue& remote);
  static bool ReadEntry(const engine::KeyValueStore& store, const std::string& key);
  static void WriteEntry(engine::KeyValueStore& store, const std::string& key, bool value);
  static std::string CachedLine(const std::string& key, bool value, double ageHours);
  static std::string StoredLine(const std::string& key, bool value);
};
