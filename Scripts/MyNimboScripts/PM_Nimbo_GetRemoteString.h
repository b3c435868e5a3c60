// State-machine action: reads a remote text value into a variable, answering from the
// remote-value cache entry in the key-value store while it is younger than the cache lifetime.
// Its value entry is a text entry, the remote text unchanged.
#pragma once

#include <string>

#include "NimboCachedValue.h"

class PM_Nimbo_GetRemoteString : public NimboCachedValue<PM_Nimbo_GetRemoteString, std::string> {
 public:
  static void Bind(engine::TypeBuilder<PM_Nimbo_GetRemoteString>& b);

 private:
  friend NimboCachedValue;
  static std::string FromService(const services::RemoteValue& remote);
  static std::string ReadEntry(const engine::KeyValueStore& store, const std::string& key);
  static void WriteEntry(engine::KeyValueStore& store, const std::string& key, const std::string& value);
  static std::string CachedLine(const std::string& key, const std::string& value, double ageHours);
  static std::string StoredLine(const std::string& key, const std::string& value);
};
