#include "framework/general_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/grid_text.h"

namespace tavrin {
namespace {

std::string General(double value) {
  char text[kMaxNumberText];
  return std::string(text, WriteGeneral(text, value));
}

// The reference: what "%g" prints, by the standard library.
std::string Reference(double value) {
  char text[kMaxNumberText];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}

TEST(GeneralNumber, WritesTheFormsOfPercentG) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},          {-0.0, "-0"},           {-9999.0, "-9999"},       {1.0, "1"},
      {0.1, "0.1"},        {123456.0, "123456"},   {1234567.0, "1.23457e+06"}, {999999.4, "999999"},
      {999999.6, "1e+06"}, {0.0001, "0.0001"},     {0.00001234567, "1.23457e-05"}, {-2.5e-5, "-2.5e-05"},
      {3.14159265, "3.14159"}, {100.0, "100"},     {1e14, "1e+14"},          {-0.000123, "-0.000123"},
      {0.5, "0.5"},        {2.5, "2.5"},           {1234565.0, "1.23456e+06"}, {1234575.0, "1.23458e+06"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(General(value), text) << value;
}

// Decimal ties (exact in binary: 1234565 and 0.0001234565 * 2^k-like
// values), values a unit in the last place around the ends of the fast
// range, powers of ten and the rounding edges of six digits, and what only
// the standard library writes (subnormals, infinities, NaN, the largest).
TEST(GeneralNumber, AgreesWithTheStandardLibraryAtTheEdges) {
  std::vector<double> values = {1e-5, 1e15, 999999.5, 9999995.0, 99999.95, 0.000099999995, 0.00099999949999,
                                12345650.0, 1234565e3, 0.125, 0.0625, 1.0000005, 8.5, 0.03125, 1e-6, 9.9999949e14,
                                std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (int p = -8; p <= 17; ++p) {
    const double power = std::pow(10.0, p);
    for (double m : {1.0, 9.999995, 9.9999949, 9.9999951, 5.0, 2.5, 1.000005}) values.push_back(m * power);
  }
  for (std::size_t n = 0, size = values.size(); n < size; ++n) {
    double down = values[n], up = values[n];
    for (int k = 0; k < 3; ++k) {
      down = std::nextafter(down, 0.0);
      up = std::nextafter(up, std::numeric_limits<double>::infinity());
      values.push_back(down);
      values.push_back(up);
    }
  }
  for (double v : values) {
    EXPECT_EQ(General(v), Reference(v)) << v;
    EXPECT_EQ(General(-v), Reference(-v)) << -v;
  }
}

// Grid-like values (a few decimals, small integers) and values spread
// evenly over the magnitudes and over the bit patterns.
TEST(GeneralNumber, AgreesWithTheStandardLibraryOnRandomValues) {
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> exponent(-9.0, 18.0);
  std::uniform_int_distribution<int> decimals(0, 7);
  std::uniform_int_distribution<std::int64_t> integer(-2000000, 2000000);
  int differing = 0;
  for (int n = 0; n < 300000 && differing < 10; ++n) {
    const double spread = std::pow(10.0, exponent(random)) * (n % 2 == 0 ? 1.0 : -1.0);
    const double decimal = static_cast<double>(integer(random)) / std::pow(10.0, decimals(random));
    const double bits = std::bit_cast<double>(random());
    for (double v : {spread, decimal, bits}) {
      const std::string expected = Reference(v);
      if (General(v) != expected) {
        ++differing;
        ADD_FAILURE() << v << ": " << General(v) << " instead of " << expected;
      }
    }
  }
}

}  // namespace
}  // namespace tavrin
