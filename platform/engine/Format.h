// Number and true/false texts as the game's log lines write them.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Exactly one digit after the decimal separator, at least one before it ("2.0", "-0.5", "60.0").
std::string FormatF1(double value);
// "True" or "False".
inline const char* BoolText(bool value) { return value ? "True" : "False"; }
// Decimal text of a signed 64-bit integer.
std::string FormatInt(int64_t value);

}  // namespace engine
