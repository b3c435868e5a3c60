// What every part of the scene loader shares: the world being built, the registry, the file's
// name, and the readers of plain values. A fault raises SceneError naming the file and the place
// of the value (a Where chain, made text only then).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "Where.h"
#include "engine/Registry.h"
#include "engine/World.h"

namespace scene {

// The value under `key` of the object `j`, or none.
const nlohmann::json* Find(const nlohmann::json& j, const char* key);
// The name of a list element when it has one that is a text: errors then name the element by it.
const std::string* NameOf(const nlohmann::json& j);

class SceneReader {
 public:
  SceneReader(engine::World& world, const engine::Registry& registry, const std::string& source)
      : world_(world), reg_(registry), source_(source) {}

  engine::World& GetWorld() const { return world_; }
  const engine::Registry& GetRegistry() const { return reg_; }

  [[noreturn]] void Fail(const Where& where, const std::string& what) const;

  const nlohmann::json& Array(const nlohmann::json& j, const Where& where) const;
  const nlohmann::json& Object(const nlohmann::json& j, const Where& where) const;
  // The text under `key`; empty when absent and not required.
  std::string Text(const nlohmann::json& j, const char* key, const Where& where, bool required = true) const;
  // The text `v` found under `key`, as Text reads it.
  std::string TextOf(const nlohmann::json* v, const char* key, const Where& where) const;
  double Number(const nlohmann::json& j, const char* key, const Where& where) const;
  // A number that is finite also as a float (times, scales, sizes, positions); `fallback` when absent.
  float Finite(const nlohmann::json& j, const char* key, const Where& where, float fallback) const;
  // The engine takes a time scale that is finite and 0 or more.
  float TimeScale(const nlohmann::json& j, const char* key, const Where& where, float fallback) const;
  // A whole number from `lowest` to `highest`; `fallback` when absent.
  int Whole(const nlohmann::json& j, const char* key, const Where& where, int64_t lowest, int64_t highest,
            int fallback) const;
  // Whole numbers already; the bound is the screen's own.
  std::pair<int, int> ScreenSize(const nlohmann::json& width, const nlohmann::json& height, const Where& where) const;
  void CheckKeys(const nlohmann::json& j, std::initializer_list<const char*> allowed, const Where& where) const;
  // The members of the object `j` under the keys `allowed`, in that order (null when absent), read
  // in one walk over the object; any other key refuses the scene, the first in the object's order.
  template <size_t N>
  std::array<const nlohmann::json*, N> Members(const nlohmann::json& j, const std::string_view (&allowed)[N],
                                               const Where& where) const {
    std::array<const nlohmann::json*, N> out{};
    ReadMembers(j, allowed, out, where);
    return out;
  }
  // Sets the fields of `target` by name from the object `fields`.
  void SetFields(engine::Bindable& target, const nlohmann::json& fields, const engine::FieldContext& ctx,
                 const Where& where) const;

 protected:
  engine::World& world_;
  const engine::Registry& reg_;
  const std::string& source_;

 private:
  void ReadMembers(const nlohmann::json& j, std::span<const std::string_view> allowed,
                   std::span<const nlohmann::json*> out, const Where& where) const;
};

}  // namespace scene
