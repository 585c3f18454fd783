#include "framework/general_number.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// "00" to "99": two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
    pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

std::uint64_t DigitPair(std::uint32_t n) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, kDigitPairs.data() + 2 * n, sizeof pair);
  return pair;
}

// The six digits of a number in [1e5, 1e6) as text in the low six bytes of
// a word, the first digit in the lowest byte, where it lies in memory: the
// text is built in a register and stored whole, never read back from
// single bytes just stored.
std::uint64_t SixDigitText(std::uint32_t six) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint32_t high = six / 10000;
  const std::uint32_t rest = six - high * 10000;
  const std::uint32_t middle = rest / 100;
  const std::uint32_t low = rest - middle * 100;
  return DigitPair(high) | DigitPair(middle) << 16 | DigitPair(low) << 32;
}

// Stores the eight bytes of the text at out: the text has room for
// kMaxNumberText characters, and only the digits counted are kept.
void PutText(char* out, std::uint64_t text) { std::memcpy(out, &text, sizeof text); }

// The digits of six left when its trailing zeros are dropped (1 to 6: its
// first digit is not 0); summed rather than looped, so that no branch
// depends on the digits.
int SignificantDigits(std::uint32_t six) {
  const int zeros = static_cast<int>(six % 10 == 0) + static_cast<int>(six % 100 == 0) +
                    static_cast<int>(six % 1000 == 0) + static_cast<int>(six % 10000 == 0) +
                    static_cast<int>(six % 100000 == 0);
  return kDigits - zeros;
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
  const std::uint64_t digits = SixDigitText(six);
  const int significant = SignificantDigits(six);
  if (value < 0.0) *out++ = '-';
  if (exponent >= kDigits || exponent < -4) {
    // d[.ddddd]e+XX; the exponent lies within -5 .. 15 here.
    out[0] = static_cast<char>(digits & 0xff);
    out[1] = '.';
    PutText(out + 2, digits >> 8);
    out += significant > 1 ? significant + 1 : 1;
    const int e = exponent < 0 ? -exponent : exponent;
    out[0] = 'e';
    out[1] = exponent < 0 ? '-' : '+';
    std::memcpy(out + 2, kDigitPairs.data() + 2 * e, 2);
    return out + 4;
  }
  if (exponent >= 0) {
    // ddd[.ddd]: the digits before the point, then those after it that are kept.
    const int whole = exponent + 1;
    PutText(out, digits);
    out += whole;
    if (significant <= whole) return out;
    *out = '.';
    PutText(out + 1, digits >> (8 * whole));
    return out + 1 + (significant - whole);
  }
  // 0.000ddd: up to three zeros after the point, then the digits kept.
  std::memcpy(out, "0.000", 5);
  out += 1 - exponent;
  PutText(out, digits);
  return out + significant;
}

}  // namespace tavrin
