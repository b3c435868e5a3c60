// Number and true/false texts as the game's log lines write them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Exactly one digit after the decimal separator, at least one before it ("2.0", "-0.5", "60.0").
std::string FormatF1(double value);
// "True" or "False".
inline const char* BoolText(bool value) { return value ? "True" : "False"; }
// Decimal text of a signed 64-bit integer.
std::string FormatInt(int64_t value);

// Text that does not hold a number of the kind asked for, or one outside its range.
class NumberFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict decimal parsing of a signed 64-bit integer: ASCII white space before and after and one
// leading sign are accepted; anything else (the empty text included) and values outside the
// 64-bit range raise NumberFormatError.
int64_t ParseInt64(std::string_view text);

}  // namespace engine
