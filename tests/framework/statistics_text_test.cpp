/*
 * Compares the text that AppendRowValue and AppendRowDate add to a string with what snprintf gives
 * for the same numbers. Values pass through ExpectPrintfText, which tries each one with a range of
 * decimals, first for chosen edge cases and then for 2000 pseudo-random numbers.
 */
#include "framework/statistics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tavrin {
namespace {

// A '*' in the format takes the decimals as an argument of its own, ahead of the value; without
// one they are ignored. The longest text, the largest double with 98 decimals, needs about 410
// characters of the buffer.
std::string Printed(const char* format, double value, int decimals) {
  char text[1024];
  if (std::strchr(format, '*') != nullptr) {
    std::snprintf(text, sizeof text, format, decimals, value);
  } else {
    std::snprintf(text, sizeof text, format, value);
  }
  return text;
}

// The row values must read exactly as printf's "\t%.*f" and "\t%.6g" would
// write them: the files of earlier runs and the tools that read them rely
// on the text, rounding of halves and signs of zero included.
void ExpectPrintfText(double value) {
  // printf treats a negative precision as if none were given, so -1 means six decimals. 98 is the
  // last count in fixed notation; from 99 on the row value switches to "%.6g".
  for (const int decimals : {-1, 0, 1, 2, 3, 4, 6, 9, 15, 17, 20, 40, 98}) {
    std::string text;
    AppendRowValue(text, value, decimals);
    EXPECT_EQ(text, Printed("\t%.*f", value, decimals)) << "value " << value << ", decimals " << decimals;
  }
  for (const int decimals : {99, 120}) {
    std::string text;
    AppendRowValue(text, value, decimals);
    EXPECT_EQ(text, Printed("\t%.6g", value, 0)) << "value " << value << ", decimals " << decimals;
  }
}

TEST(StatisticsText, RowValuesReadAsPrintfWritesThem) {
  // The halves are exact in binary, so 0.125 with two decimals gives 0.12 by rounding to even, and
  // -0.0004 with three keeps its sign as -0.000.
  const double special[] = {0.0,
                            -0.0,
                            0.5,
                            1.5,
                            2.5,
                            -2.5,
                            0.125,
                            0.0049999999999999,
                            -0.0004,
                            1.0 / 3.0,
                            2.0 / 3.0,
                            123456.789,
                            -987654321.123456789,
                            1e-300,
                            4.9e-324,
                            1e15 + 0.3,
                            9007199254740993.0,
                            1e22,
                            1.7976931348623157e308,
                            -1.7976931348623157e308,
                            -9999.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
  for (const double value : special) ExpectPrintfText(value);
  // The fixed seed gives the same values on each run with the same library, so a failure can be
  // repeated.
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int k = 0; k < 2000; ++k) ExpectPrintfText(mantissa(random) * std::pow(10.0, exponent(random)));
}

TEST(StatisticsText, RowDateIsTwoWideTabSeparated) {
  const struct {
    std::int64_t year, month, day, hour;
  } cases[] = {{2019, 1, 7, 24}, {1900, 12, 31, 0}, {5, 9, 10, 11}, {-3, -12, 0, 100}};
  for (const auto& c : cases) {
    // The x shows that the date is appended and that no tab goes before the year. Width 2 is a
    // minimum: 5 is padded to " 5", while -12 and 100 take three characters.
    std::string text = "x";
    AppendRowDate(text, c.year, c.month, c.day, c.hour);
    char expected[128];
    std::snprintf(expected, sizeof expected, "x%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(c.year),
                  static_cast<long>(c.month), static_cast<long>(c.day), static_cast<long>(c.hour));
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
}  // namespace tavrin
