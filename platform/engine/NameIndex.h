// Engine objects by name, kept current by the world as objects are created, renamed and
// destroyed, so that a lookup by name costs no walk over the scene.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "Registry.h"

namespace engine {

class Object;

class NameIndex {
 public:
  struct Entry {
    Object* object;
    size_t order;  // creation order: the first entry of a name is the first match
  };
  // Under the object's name, or under another key (such as its tag).
  void Add(Object& o, size_t order);
  void Add(std::string_view key, Object& o, size_t order);
  void Remove(const Object& o, size_t order);
  void Remove(std::string_view key, const Object& o, size_t order);
  // The entries under `name`, in creation order.
  std::span<const Entry> Named(std::string_view name) const;

 private:
  StringMap<std::vector<Entry>> byName_;
};

}  // namespace engine
