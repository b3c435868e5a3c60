// Cost of a durable save of the key-value store (WAL journal, synchronous=FULL): the two
// entries of one remote-value cache entry, as the remote-value actions write them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "io/KeyValueStore.h"

static void BM_SaveCacheEntryPair(benchmark::State& state) {
  char dir[] = "/tmp/kvbench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    auto store = engine::KeyValueStore::Open(std::string(dir) + "/store.db");
    int i = 0;
    for (auto _ : state) {
      store->SetInt("NimboCache_Value_music", ++i & 1);
      store->SetString("NimboCache_Time_music", std::to_string(5250082658427387904LL + i));
      store->Save();
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveCacheEntryPair)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
