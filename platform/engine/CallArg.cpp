#include "CallArg.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

namespace {
template <class T>
std::string NumberJson(T value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  // fmt prints the shortest text that reads back as the same value of T.
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";  // still reads as a fraction
  return text;
}
}  // namespace

CallArg::CallArg(std::string_view text) : json_(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {}
CallArg::CallArg(float value) : json_(NumberJson(value)) {}
CallArg::CallArg(double value) : json_(NumberJson(value)) {}

std::string FloatJson(float value) { return NumberJson(value); }
std::string DoubleJson(double value) { return NumberJson(value); }

}  // namespace engine
