#include "framework/general_number.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "framework/grid_text.h"

namespace tavrin {

namespace {

constexpr int kDigits = 6;
constexpr double kSmallest = 1e-5;  // the rounding below is certain from here
constexpr double kLargest = 1e15;   // to here (exclusive)
constexpr double kLowestSixDigits = 1e5;
constexpr double kHighestSixDigits = 1e6;
// The scaled value is off the exact product by at most half a unit in its
// last place (below 1.2e-10 under 1e6); a fraction this close to a half
// leaves the rounding undecided.
constexpr double kTieMargin = 1e-9;

constexpr std::array<double, 12> kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};

// magnitude * 10^power, rounded once: the powers up to 1e11 are exact.
double Scaled(double magnitude, int power) {
  return power >= 0 ? magnitude * kPowersOfTen[static_cast<std::size_t>(power)]
                    : magnitude / kPowersOfTen[static_cast<std::size_t>(-power)];
}

// floor(log10(magnitude)) or one less, from the binary exponent.
int DecimalExponentEstimate(double magnitude) {
  const int binary = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
  return (binary * 78913) >> 18;  // floor(binary * log10(2))
}

// The six digits of a magnitude in [kSmallest, kLargest) rounded to nearest,
// and its decimal exponent after rounding; false when the rounding is not
// certain.
bool SixDigits(double magnitude, std::uint32_t& digits, int& exponent) {
  exponent = DecimalExponentEstimate(magnitude);
  double scaled = Scaled(magnitude, kDigits - 1 - exponent);
  if (scaled >= kHighestSixDigits) {
    ++exponent;
    scaled = Scaled(magnitude, kDigits - 1 - exponent);
  }
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < kTieMargin) return false;
  digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  if (digits >= static_cast<std::uint32_t>(kHighestSixDigits)) {  // 999999.5 and up: 1.00000 of the next power
    digits /= 10;
    ++exponent;
  }
  return digits >= static_cast<std::uint32_t>(kLowestSixDigits);
}

char* WriteDigits(char* out, const char* digits, int count) {
  for (int k = 0; k < count; ++k) *out++ = digits[k];
  return out;
}

// The digits after the point, without trailing zeros (and without the point
// when none is left).
char* WriteFraction(char* out, const char* digits, int count) {
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0) return out;
  *out++ = '.';
  return WriteDigits(out, digits, count);
}

}  // namespace

char* WriteGeneral(char* out, double value) {
  const double magnitude = std::fabs(value);
  std::uint32_t six = 0;
  int exponent = 0;
  if (value == 0.0) {
    if (std::signbit(value)) *out++ = '-';
    *out++ = '0';
    return out;
  }
  if (!(magnitude >= kSmallest && magnitude < kLargest) || !SixDigits(magnitude, six, exponent)) {
    return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, kDigits).ptr;
  }
  char digits[kDigits];
  for (int k = kDigits - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + six % 10);
    six /= 10;
  }
  if (value < 0.0) *out++ = '-';
  if (exponent >= kDigits || exponent < -4) {
    *out++ = digits[0];
    out = WriteFraction(out, digits + 1, kDigits - 1);
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;  // below 100 here
    *out++ = static_cast<char>('0' + e / 10);
    *out++ = static_cast<char>('0' + e % 10);
    return out;
  }
  if (exponent >= 0) {
    out = WriteDigits(out, digits, exponent + 1);
    return WriteFraction(out, digits + exponent + 1, kDigits - 1 - exponent);
  }
  *out++ = '0';
  *out++ = '.';
  for (int k = -1; k > exponent; --k) *out++ = '0';
  int count = kDigits;
  while (digits[count - 1] == '0') --count;  // the first digit is not 0
  return WriteDigits(out, digits, count);
}

}  // namespace tavrin
