// Number conversions the game's code relies on: rounding halves to the even neighbour, and
// conversion to a 32-bit integer that fails out of range instead of wrapping.
#pragma once

#include <cstdint>

namespace engine {

// Nearest integer; a value exactly halfway goes to the even neighbour (0.5 -> 0, 1.5 -> 2).
double RoundHalfToEven(double value);

// Rounds halves to even, then converts. Throws std::overflow_error when the value is not a
// number or lies outside [-2^31 - 0.5, 2^31 - 0.5).
int32_t ToInt32(double value);

}  // namespace engine
