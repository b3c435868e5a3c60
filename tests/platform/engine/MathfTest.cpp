/*
 * Checks through one table that ToInt32 rounds a double to the nearest integer, sends ties to the
 * even neighbour, and throws std::overflow_error for NaN, infinities and values that round out of
 * range.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/Mathf.h"

namespace {

struct ConversionCase {
  double value;
  std::optional<int32_t> expected;  // none: the conversion fails
};

TEST(ToInt32, RoundsHalvesToEvenWithinTheRangeAndFailsOutsideIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 is the largest double below one half; adding 0.5 and rounding down would
  // wrongly give 1. At the top, the tie 2147483647.5 would go to the even 2147483648, which does
  // not fit.
  const ConversionCase cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49999999999999994, 0},
      {1001.4999, 1001},
      {2147483647.0, 2147483647},
      {2147483647.4999998, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.5, -2147483647 - 1},  // the lower bound is included and goes to the even neighbour
      {2147483647.5, std::nullopt},      // the upper bound is not
      {std::nextafter(-2147483648.5, -inf), std::nullopt},
      {1e10, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {nan, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.expected) {
      EXPECT_EQ(engine::ToInt32(c.value), *c.expected) << c.value;
    } else {
      EXPECT_THROW(engine::ToInt32(c.value), std::overflow_error) << c.value;
    }
  }
}

}  // namespace
