/*
 * Computes an integer power in double precision and stores it only if it converts to 32 bits.
 * OnEnter wraps GetDegree and logs an overflow, while a direct call to the GetDegree operation
 * passes the exception to its caller.
 */
#include "ValueDegree.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/Log.h"
#include "engine/Mathf.h"
#include "fsm/FsmBinding.h"

void ValueDegree::OnEnter() {
  try {
    GetDegree();
  } catch (const std::overflow_error& e) {
    engine::Debug::LogError(fmt::format("ValueDegree: {}", e.what()));
    return;
  }
  Finish();
}

void ValueDegree::GetDegree() {
  // 2 to the power 10 gives 1024; 3 to the power -1 gives 0.333, stored as 0; 2 to the power 31 is
  // one past the limit and throws.
  double p = std::pow(static_cast<double>(value.Value()), static_cast<double>(degree.Value()));
  int32_t rounded = 0;
  try {
    rounded = engine::ToInt32(p);
  } catch (const std::overflow_error&) {
    // Replaces the conversion's error with one that names both operands and the power.
    throw std::overflow_error(fmt::format("{} to the power {} is {}: the value is too large or too small for a "
                                          "32-bit integer",
                                          value.Value(), degree.Value(), p));
  }
  result.SetValue(rounded);
}

void ValueDegree::Bind(engine::TypeBuilder<ValueDegree>& b) {
  b.Category("Math")
      .Summary("Raises value to the power degree and writes it, rounded to a 32-bit integer, into result.")
      .Field("value", &ValueDegree::value, {.required = true})
      .Field("degree", &ValueDegree::degree, {.required = true})
      .Field("result", &ValueDegree::result, {.required = true, .variableOnly = true})
      .Op("GetDegree", &ValueDegree::GetDegree);
}
