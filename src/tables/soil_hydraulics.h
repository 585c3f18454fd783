#pragma once

#include <array>
#include <cmath>

// Closed forms of the soil hydraulic functions and the fixed suctions of
// the coarse retention tables. The operations of SoilTableEntry build their
// lookup tables from these once; the cell loops use only the tables.

namespace tavrin {

class SoilTableEntry;

// Suctions of the retention tables [m] at indices 1..30 (index 0 unused).
inline constexpr int kRetentionTablePoints = 30;
inline constexpr std::array<double, kRetentionTablePoints + 1> kFixedSuctions = {
    0.0, 0.0, 0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1,   0.15,  0.2,  0.3,
    0.4, 0.6, 0.8,    1.2,   1.6,   2.6,   3.45,  6.9,  20.0, 35.0, 50.0, 75.0, 100.0, 125.0, 150.0};

// Relative saturation of the van Genuchten (1980) retention curve
//   Se(h) = (1 / (1 + (alpha h)^n))^m
// h suction [m] (>= 0), alpha [1/m], n and m [-] (m = 1 - 1/n by default).
inline double VanGenuchtenSaturation(double suction, double alpha, double n, double m) {
  return std::pow(1.0 / (1.0 + std::pow(alpha * suction, n)), m);
}

// Relative hydraulic conductivity after Mualem (1976) with the van
// Genuchten curve
//   Kr(Se) = Se^tau (1 - (1 - Se^(1/m))^m)^2
// Se relative saturation [-], tau tortuosity exponent [-], m [-].
inline double MualemRelativeConductivity(double saturation, double tau, double m) {
  const double inner = 1.0 - std::pow(1.0 - std::pow(saturation, 1.0 / m), m);
  return std::pow(saturation, tau) * inner * inner;
}

// Sets both retention point counts to 30, builds the retention tables of
// every layer index 0..LayerCount and allocates (zeroed) the capacity
// tables with CapacityIntervals + 1 elements each.
void BuildSoilLayerTables(SoilTableEntry& entry);

}  // namespace tavrin
