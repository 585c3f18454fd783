/*
 * Tests the shared number parser: the functions that read a leading number, those that want the
 * whole text to be one, the cursor that reads number after number, and FromCharsFinite. One table
 * of inputs goes through all but the last, so that they agree on what counts as a number. A failed
 * call has to leave its output variable, and the cursor its position, as they were.
 */
#include "framework/text_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tavrin::text {
namespace {

// The hostile inputs every reader meets through the shared parser: no
// reader may take a value that is not finite, does not fit, or is not there.
TEST(TextNumbers, HostileInputsAreNoNumbers) {
  // The columns differ where only one kind of number fits. 1e999 is too large for a double, but
  // the integer parser stops at the e; 9223372036854775808 is 2^63, one more than a long long
  // holds, yet an ordinary double.
  const struct {
    std::string text;
    NumberStatus real;     // of ParseLeadingReal
    NumberStatus integer;  // of ParseLeadingInteger
  } cases[] = {
      {"nan", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"-nan(0x1)", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"NAN", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"inf", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"-Infinity", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"+inf", NumberStatus::kOutOfRange, NumberStatus::kNoNumber},
      {"1e999", NumberStatus::kOutOfRange, NumberStatus::kNumber},  // the integer 1 stands in front
      {"-1e400", NumberStatus::kOutOfRange, NumberStatus::kNumber},
      {"9223372036854775808", NumberStatus::kNumber, NumberStatus::kOutOfRange},
      {"-9223372036854775809", NumberStatus::kNumber, NumberStatus::kOutOfRange},
      {"99999999999999999999999", NumberStatus::kNumber, NumberStatus::kOutOfRange},
      {"", NumberStatus::kNoNumber, NumberStatus::kNoNumber},
      {" \t\r\n", NumberStatus::kNoNumber, NumberStatus::kNoNumber},
      {"+-5", NumberStatus::kNoNumber, NumberStatus::kNoNumber},
      {"--5", NumberStatus::kNoNumber, NumberStatus::kNoNumber},
      {"NA", NumberStatus::kNoNumber, NumberStatus::kNoNumber},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLeadingReal(c.text).status, c.real) << "'" << c.text << "'";
    EXPECT_EQ(ParseLeadingInteger(c.text).status, c.integer) << "'" << c.text << "'";
    // Both variables start at 7 so that a write by a failed call shows.
    double real = 7.0;
    long long integer = 7;
    const bool wholeReal = ParseWholeReal(c.text, real);
    EXPECT_TRUE(!wholeReal || std::isfinite(real)) << c.text;
    if (c.real != NumberStatus::kNumber) {
      EXPECT_FALSE(wholeReal) << c.text;
      EXPECT_EQ(real, 7.0) << c.text;
    }
    // A leading integer does not promise a whole one, as 1e999 shows, so only the failing status
    // is checked.
    if (c.integer != NumberStatus::kNumber) {
      EXPECT_FALSE(ParseWholeInteger(c.text, integer)) << c.text;
      EXPECT_EQ(integer, 7) << c.text;
    }
    TextCursor cursor(c.text);
    double read = 7.0;
    EXPECT_EQ(cursor.Read(read), c.real == NumberStatus::kNumber) << c.text;
    // Rest is compared with the full text, so even leading blanks must not be skipped by a failed
    // read.
    if (c.real != NumberStatus::kNumber) {
      EXPECT_EQ(cursor.Rest(), c.text) << "a failed read consumes nothing";
    }
  }
  // The largest finite values still count.
  double value = 0.0;
  EXPECT_TRUE(ParseWholeReal("1.7976931348623157e308", value));
  // This is the negative double closest to zero; being subnormal, it must not be refused as an
  // underflow.
  EXPECT_TRUE(ParseWholeReal("-4.9e-324", value));
  long long integer = 0;
  EXPECT_TRUE(ParseWholeInteger("-9223372036854775808", integer));
}

TEST(TextNumbers, FromCharsFiniteRefusesWhatIsNotFinite) {
  // std::from_chars itself accepts nan and inf, so a plain call would let them through.
  for (const std::string text : {"nan", "inf", "-inf", "1e400"}) {
    double value = 3.0;
    const auto result = FromCharsFinite(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc::result_out_of_range) << text;
    EXPECT_EQ(value, 3.0) << text;
  }
  // The limit follows the output type: 1e39 fits a double but exceeds the largest float, about
  // 3.4e38.
  float single = 3.0f;
  const std::string large = "1e39";
  EXPECT_EQ(FromCharsFinite(large.data(), large.data() + large.size(), single).ec, std::errc::result_out_of_range);
  // Hexadecimal input has no 0x prefix here: 1p-2 is 1 * 2^-2 = 0.25.
  const std::string hex = "1p-2";
  double quarter = 0.0;
  EXPECT_EQ(FromCharsFinite(hex.data(), hex.data() + hex.size(), quarter, std::chars_format::hex).ec, std::errc());
  EXPECT_EQ(quarter, 0.25);
}

}  // namespace
}  // namespace tavrin::text
