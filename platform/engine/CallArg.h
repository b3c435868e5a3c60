// An argument of a recorded service call or callback, kept as JSON text: a text quoted, a
// number, true/false, or null for an absent value, so that "none" never reads as "".
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class CallArg {
 public:
  CallArg(std::string_view text);
  CallArg(const std::string& text) : CallArg(std::string_view(text)) {}
  CallArg(const char* text) : CallArg(std::string_view(text)) {}
  CallArg(std::nullopt_t) : json_("null") {}
  CallArg(bool value) : json_(value ? "true" : "false") {}
  CallArg(float value);  // the shortest text that reads back as the same float
  CallArg(double value);
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  CallArg(T value) : json_(std::to_string(value)) {}
  template <class T>
  CallArg(const std::optional<T>& value) : CallArg(value ? CallArg(*value) : CallArg(std::nullopt)) {}

  // Already JSON text, such as an array or an object.
  static CallArg Json(std::string json) {
    CallArg a(std::nullopt);
    a.json_ = std::move(json);
    return a;
  }
  const std::string& JsonText() const& { return json_; }
  std::string JsonText() && { return std::move(json_); }

 private:
  std::string json_;
};

using CallArgs = std::vector<std::pair<std::string, CallArg>>;

// A number as JSON text; NaN and the infinities as the texts "NaN", "Infinity", "-Infinity".
std::string FloatJson(float value);
std::string DoubleJson(double value);

}  // namespace engine
