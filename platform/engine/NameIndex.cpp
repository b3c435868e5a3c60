#include "NameIndex.h"

#include <algorithm>

#include "Object.h"

namespace engine {

namespace {
bool Before(const NameIndex::Entry& e, size_t order) { return e.order < order; }
}  // namespace

void NameIndex::Add(Object& o, size_t order) { Add(o.Name(), o, order); }

void NameIndex::Add(std::string_view key, Object& o, size_t order) {
  auto found = byName_.find(key);
  auto& bucket = found != byName_.end() ? found->second : byName_[std::string(key)];
  // Objects are mostly created in order, so this is mostly an append.
  auto at = bucket.empty() || bucket.back().order < order
                ? bucket.end()
                : std::lower_bound(bucket.begin(), bucket.end(), order, Before);
  bucket.insert(at, Entry{&o, order});
}

void NameIndex::Remove(const Object& o, size_t order) { Remove(o.Name(), o, order); }

void NameIndex::Remove(std::string_view key, const Object& o, size_t order) {
  auto it = byName_.find(key);
  if (it == byName_.end()) return;
  auto& bucket = it->second;
  auto at = std::lower_bound(bucket.begin(), bucket.end(), order, Before);
  if (at == bucket.end() || at->object != &o) return;
  bucket.erase(at);
  if (bucket.empty()) byName_.erase(it);
}

std::span<const NameIndex::Entry> NameIndex::Named(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return {};
  return it->second;
}

}  // namespace engine
