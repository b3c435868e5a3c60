#include "Format.h"

#include <cmath>

#include <fmt/format.h>

namespace engine {

std::string FormatF1(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string s = fmt::format("{:.1f}", value);
  if (s == "-0.0") return "0.0";
  return s;
}

std::string FormatInt(int64_t value) { return fmt::format("{}", value); }

}  // namespace engine
