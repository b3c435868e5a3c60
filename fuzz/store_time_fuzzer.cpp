// The texts a remote-value cache keeps in the key-value store: the fetch time as the decimal
// text of a packed date, read back through the cache's own age check, and the ISO form of the
// clock setting. An unreadable text is an ordinary outcome; a crash, a sanitizer report or a
// value that does not survive its own round trip is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MyNimboScripts/NimboSupport.h"
#include "engine/Format.h"
#include "engine/World.h"
#include "io/DateTime.h"
#include "io/KeyValueStore.h"

namespace {

void Expect(bool holds) {
  if (!holds) std::abort();
}

void PackedTime(const std::string& text) {
  int64_t packed = 0;
  try {
    packed = engine::ParseInt64(text);
  } catch (const engine::NumberFormatError&) {
    return;
  }
  Expect(engine::ParseInt64(engine::FormatInt(packed)) == packed);
  try {
    engine::DateTime t = engine::DateTime::FromBinary(packed);
    Expect(t.Ticks() >= 0);
    engine::DateTime again = engine::DateTime::ParseIso(t.ToIsoString());
    Expect(again.Ticks() == t.Ticks());
  } catch (const engine::DateTimeError&) {
  }
}

void IsoTime(const std::string& text) {
  try {
    engine::DateTime t = engine::DateTime::ParseIso(text);
    Expect(engine::DateTime::ParseIso(t.ToIsoString()).Ticks() == t.Ticks());
    Expect(engine::DateTime::FromBinary(t.ToBinary()).Ticks() == t.Ticks());
  } catch (const engine::DateTimeError&) {
  }
}

// The cache's reading of a stored fetch time: unreadable text is a warning, never a fault.
void CacheAge(const std::string& text) {
  engine::World world;
  engine::KeyValueStore store;
  store.SetString("NimboCache_Value_k", "v");
  store.SetString("NimboCache_Time_k", text);
  fsm::FsmString key(std::string("k"));
  (void)NimboSupport::CacheAgeHours(store, "NimboCache_Value_k", "NimboCache_Time_k", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  PackedTime(text);
  IsoTime(text);
  CacheAge(text);
  return 0;
}
