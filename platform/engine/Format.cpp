/*
 * Turns numbers into text and reads integers back. Output has one fixed spelling for special
 * values, and parsing either consumes the whole text or throws.
 */
#include "Format.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace engine {

std::string FormatF1(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string s = fmt::format("{:.1f}", value);
  // Small negatives such as -0.04 round to "-0.0"; the sign is dropped.
  if (s == "-0.0") return "0.0";
  return s;
}

std::string FormatInt(int64_t value) { return fmt::format("{}", value); }

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int64_t ParseInt64(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  size_t i = begin;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) throw NumberFormatError(fmt::format("'{}' is not a decimal integer", text));
  // Accumulate towards the negative side so that the lowest value fits.
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool overflow = false;
  for (; i < end; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') throw NumberFormatError(fmt::format("'{}' is not a decimal integer", text));
    int digit = c - '0';
    // Truncation rounds this negative bound up, so it is exact: after -922337203685477580 an 8
    // still fits and a 9 does not.
    if (value < (MIN + digit) / 10) overflow = true;
    // Scanning goes on after an overflow, so a later bad character is still reported as not an
    // integer.
    if (!overflow) value = value * 10 - digit;
  }
  // The lowest value has no positive counterpart to negate into.
  if (overflow || (!negative && value == MIN))
    throw NumberFormatError(fmt::format("'{}' is outside the signed 64-bit range", text));
  return negative ? value : -value;
}

}  // namespace engine
