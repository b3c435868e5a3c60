#include "NimboSupport.h"

#include "engine/DateTime.h"
#include "engine/Format.h"
#include "engine/Log.h"

std::string NimboSupport::ErrorMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::optional<double> NimboSupport::CacheAgeHours(const engine::KeyValueStore& store, const std::string& valueKey,
                                                  const std::string& timeKey, const fsm::FsmString& keyName) {
  if (!store.HasKey(valueKey) || !store.HasKey(timeKey)) return std::nullopt;
  try {
    engine::DateTime fetched = engine::DateTime::FromBinary(engine::ParseInt64(store.GetString(timeKey)));
    int64_t ticks = engine::DateTime::UtcNow().Ticks() - fetched.Ticks();
    return static_cast<double>(ticks) * HOURS_PER_TICK;
  } catch (const engine::NumberFormatError& e) {
    engine::Debug::LogWarning("[Nimbo PM] Unreadable cache entry for '" + keyName.Value() + "': " + e.what());
  } catch (const engine::DateTimeError& e) {
    engine::Debug::LogWarning("[Nimbo PM] Unreadable cache entry for '" + keyName.Value() + "': " + e.what());
  }
  return std::nullopt;
}

std::string NimboSupport::FetchTimeNow() { return engine::FormatInt(engine::DateTime::UtcNow().ToBinary()); }
