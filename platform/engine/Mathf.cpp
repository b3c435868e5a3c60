#include "Mathf.h"

#include <cmath>
#include <stdexcept>

namespace engine {

double RoundHalfToEven(double value) {
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

int32_t ToInt32(double value) {
  // The comparisons are false for NaN as well.
  if (!(value >= -2147483648.5 && value < 2147483647.5))
    throw std::overflow_error("the value is too large or too small for a 32-bit integer");
  return static_cast<int32_t>(RoundHalfToEven(value));
}

}  // namespace engine
