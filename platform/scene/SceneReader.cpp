/*
 * Shared helpers that take typed values out of scene JSON and turn each problem into a SceneError
 * naming the source and the place. Lookups return pointers or references into the JSON rather than
 * copies, so it must outlive them. Errors thrown by the engine's own readers are caught here and
 * thrown again with the place added.
 */
#include "SceneReader.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "SceneLoader.h"
#include "engine/Binding.h"

namespace scene {

using nlohmann::json;

// Null means the key is absent, or that `j` is no object. A key whose value is JSON null is found,
// and its type is then for the caller to check.
const json* Find(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const std::string* NameOf(const json& j) {
  const json* name = j.is_object() ? Find(j, "name") : nullptr;
  return name && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

void SceneReader::Fail(const Where& where, const std::string& what) const {
  std::string at = where.Text();
  // With a source "a.json" and a place "object 'Door'" the message reads "a.json: object 'Door':
  // ..."; an empty place is left out with its colon.
  throw SceneError(at.empty() ? fmt::format("{}: {}", source_, what) : fmt::format("{}: {}: {}", source_, at, what));
}

const json& SceneReader::Array(const json& j, const Where& where) const {
  if (!j.is_array()) Fail(where, "expected an array");
  return j;
}

const json& SceneReader::Object(const json& j, const Where& where) const {
  if (!j.is_object()) Fail(where, "expected an object");
  return j;
}

std::string SceneReader::Text(const json& j, const char* key, const Where& where, bool required) const {
  const json* v = Find(j, key);
  if (!v) {
    // `required` matters only for a missing key: an optional one that is present but not a text
    // still fails.
    if (required) Fail(where, fmt::format("missing \"{}\"", key));
    return {};
  }
  return TextOf(v, key, where);
}

std::string SceneReader::TextOf(const json* v, const char* key, const Where& where) const {
  if (!v) Fail(where, fmt::format("missing \"{}\"", key));
  if (!v->is_string()) Fail(where, fmt::format("\"{}\" must be a text", key));
  return v->get<std::string>();
}

double SceneReader::Number(const json& j, const char* key, const Where& where) const {
  try {
    // A missing key makes at() throw, so it takes the same path as a value that is no number.
    return engine::ReadNumber(j.at(key));
  } catch (const std::exception& e) {
    Fail(Where(where, ".{0}", key), e.what());
  }
}

float SceneReader::Finite(const json& j, const char* key, const Where& where, float fallback) const {
  if (!j.contains(key)) return fallback;
  auto v = static_cast<float>(Number(j, key, where));
  // Checked after the narrowing to float, so a number that fits a double but not a float, such as
  // 1e39, is refused too.
  if (!std::isfinite(v)) Fail(where, fmt::format("\"{}\" must be a finite number", key));
  return v;
}

float SceneReader::TimeScale(const json& j, const char* key, const Where& where, float fallback) const {
  float v = Finite(j, key, where, fallback);
  // The fallback passes through this check as well, so it must not be negative either.
  if (v < 0.0f) Fail(where, fmt::format("\"{}\" must be a time scale of 0 or more", key));
  return v;
}

int SceneReader::Whole(const json& j, const char* key, const Where& where, int64_t lowest, int64_t highest,
                       int fallback) const {
  const json* v = Find(j, key);
  if (!v) return fallback;
  std::optional<int64_t> n = engine::WholeNumber(*v);
  // The bounds are tested in 64 bits before the narrowing, so the callers' limits must themselves
  // fit an int. The fallback is returned without a range check.
  if (!n || *n < lowest || *n > highest)
    Fail(where, fmt::format("\"{}\" must be a whole number from {} to {}", key, lowest, highest));
  return static_cast<int>(*n);
}

std::pair<int, int> SceneReader::ScreenSize(const json& width, const json& height, const Where& where) const {
  // Unsigned values beyond int64 read as the largest int64: out of range all the same.
  auto read = [](const json& v) {
    // Plain conversion would wrap: 9223372036854775808 would become a negative number. Both values
    // must already be numbers, as get throws the JSON library's own error, without a place, for a
    // text.
    return v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : v.get<int64_t>();
  };
  int64_t w = read(width), h = read(height);
  if (auto problem = engine::ScreenSizeProblem(w, h)) Fail(where, *problem);
  return {static_cast<int>(w), static_cast<int>(h)};
}

void SceneReader::CheckKeys(const json& j, std::initializer_list<const char*> allowed, const Where& where) const {
  // `j` must be an object or empty, since an array's elements have no key to ask for.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) Fail(where, fmt::format("unknown key \"{}\"", it.key()));
  }
}

void SceneReader::ReadMembers(const json& j, std::span<const std::string_view> allowed, std::span<const json*> out,
                              const Where& where) const {
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    size_t k = 0;
    while (k < allowed.size() && allowed[k] != key) ++k;
    if (k == allowed.size()) Fail(where, fmt::format("unknown key \"{}\"", key));
    // The slot matches the key's position in `allowed`: with "type", "enabled", "fields" the value
    // of "fields" goes to out[2]. Slots of absent keys are not touched, so `out` must come in
    // filled with nulls and be at least as long as `allowed`.
    out[k] = &*it;
  }
}

void SceneReader::SetFields(engine::Bindable& target, const json& fields, const engine::FieldContext& ctx,
                            const Where& where) const {
  Object(fields, Where(where, ".fields"));
  const engine::TypeInfo* t = target.Type();
  // Runs in the JSON object's own order, which is sorted by key, not the order in the scene file.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const engine::FieldInfo* f = t->FindField(it.key());
    // Tested first so that a read-only name gets its own message instead of "unknown field".
    if (!f && t->FindReadOnly(it.key())) Fail(Where(where, ", field '{0}'", it.key()), engine::ReadOnlyError(*t));
    // A field that exists but is not stored is reported just like one that does not exist.
    if (!f || !f->stored) Fail(where, fmt::format("unknown field '{}' of {}", it.key(), t->name));
    try {
      f->read(target, it.value(), ctx);
    } catch (const std::exception& e) {
      // The reader's message is followed by the field's type name in brackets, to show what was
      // expected. Fields read before this one keep their new values.
      Fail(Where(where, ", field '{0}'", it.key()), fmt::format("{} ({})", e.what(), f->typeName));
    }
  }
}

}  // namespace scene
