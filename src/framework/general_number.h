#pragma once

// The "%g" form of a real (six significant digits, trailing zeros dropped,
// the exponent form below 1e-4 and from 1e6 on), as the grid writers print
// every cell. std::to_chars gives it exactly but slowly; most grid values
// (magnitudes from 1e-5 to 1e15) are rounded here with one multiplication
// or division, and a value whose rounding that cannot decide for certain
// (a tie, or a sum within 1e-9 of one), like every other value, goes to
// std::to_chars. The text is the same either way.

namespace tavrin {

// Writes the text at out (room for kMaxNumberText characters) and returns
// the end.
char* WriteGeneral(char* out, double value);

}  // namespace tavrin
