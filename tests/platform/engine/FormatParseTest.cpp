/*
 * Tests ParseInt64 as a strict decimal parser: a table pairs input text with the expected value,
 * or with none for a failure, and a second test checks that the error message tells malformed text
 * from a number beyond 64 bits.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/Format.h"

namespace {

struct ParseCase {
  const char* text;
  std::optional<int64_t> value;  // none: a failure
};

TEST(ParseInt64, AcceptsSurroundingWhiteSpaceAndOneSignOnly) {
  // The limits are tested on both sides: 9223372036854775807 parses and one more fails, while the
  // negative limit reaches one further, to -9223372036854775808.
  const ParseCase cases[] = {
      {"0", 0},
      {"5250082658427387904", 5'250'082'658'427'387'904},
      {" \t42\r\n", 42},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", {}},
      {"-9223372036854775809", {}},
      {"99999999999999999999", {}},
      {"", {}},
      {"   ", {}},
      {"+", {}},
      {"--1", {}},
      {"+-1", {}},
      {"- 1", {}},
      {"1 2", {}},
      {"12x", {}},
      {"1.0", {}},
      {"1e3", {}},
      {"0x10", {}},
      {"1,000", {}},
      {"\xd9\xa3", {}},  // a non-ASCII digit
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value)
      EXPECT_EQ(engine::ParseInt64(c.text), *c.value);
    else
      EXPECT_THROW(engine::ParseInt64(c.text), engine::NumberFormatError);
  }
}

TEST(ParseInt64, MessagesQuoteTheText) {
  try {
    engine::ParseInt64("abc");
    // Reached only if no exception was thrown, which would otherwise pass unnoticed.
    FAIL();
  } catch (const engine::NumberFormatError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a decimal integer");
  }
  try {
    engine::ParseInt64("9223372036854775808");
    FAIL();
  } catch (const engine::NumberFormatError& e) {
    EXPECT_STREQ(e.what(), "'9223372036854775808' is outside the signed 64-bit range");
  }
}

}  // namespace
