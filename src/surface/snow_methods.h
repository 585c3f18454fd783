#pragma once

// The snow methods of the section's "method for " line and what each of
// them does beyond its melt rule. A number outside 1..14 is accepted and
// melts nothing.

namespace tavrin::snow {

inline constexpr int kFirstMethod = 1;
inline constexpr int kLastMethod = 14;

inline bool IsKnownMethod(int method) { return method >= kFirstMethod && method <= kLastMethod; }
// Degree-day melt C0 (T - T0): methods 1, 8, 9, 10.
inline bool IsTemperatureIndex(int method) { return method == 1 || (method >= 8 && method <= 10); }
// Melt factor C1 + C2 u: methods 2, 12, 13, 14.
inline bool IsTemperatureWindIndex(int method) { return method == 2 || (method >= 12 && method <= 14); }
// Radiation-temperature index with refreezing: methods 3 and 4.
inline bool IsRadiationIndex(int method) { return method == 3 || method == 4; }
// Snow energy balance: methods 5, 6, 7, 11.
inline bool IsEnergyBalance(int method) { return (method >= 5 && method <= 7) || method == 11; }
// Methods 5..14 keep pack and surface temperatures and the slide grids.
inline bool HasExtendedGrids(int method) { return method > 4; }
// Snowfall raised by the deposition index: methods 7, 9, 10, 11, 13, 14.
inline bool AppliesDepositionIndex(int method) {
  return method == 7 || method == 9 || method == 10 || method == 11 || method == 13 || method == 14;
}
// Snow moves by slides: methods 6, 7, 8, 9, 12, 14.
inline bool MovesSnowBySlides(int method) {
  return method == 6 || method == 7 || method == 8 || method == 9 || method == 12 || method == 14;
}

}  // namespace tavrin::snow
