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

// Head shift [m, >= 0] of a layer at the water content theta: its
// head-shift table (N + 1 points) read at the relative water content
// s = (theta - thetaR) / (thetaS - thetaR) N, its end values outside it.
inline double ReadHeadShift(const double* shift, int intervals, double theta, double thetaS, double thetaR) {
  const double s = (theta - thetaR) / (thetaS - thetaR) * intervals;
  if (!(s > -1.0)) return std::fabs(shift[0]);  // truncates below 0 (and NaN)
  if (s >= intervals) return std::fabs(shift[intervals]);
  const int k = static_cast<int>(s);
  return std::fabs(shift[k + 1] * (s - k) + shift[k] * (1.0 - (s - k)));
}

// Liquid fraction (relative saturation) and its slope |dSe/dh| of a layer
// at the head h [m] (the temperature taken as a head) and the head shift
// of its water content [m, >= 0], read from the layer's capacity tables
// (Se and |dSe/dh| at the heads i headMin / N, i = 0..N): 1 and 0 above 0,
// 0 and 0 below headMin, otherwise the tables at the shifted head h + shift
// (1 and 0 where it is not below 0). Both tables share the position of the
// shifted head, so it is found once.
struct SaturationAndSlope {
  double saturation = 0.0;  // [-]
  double capacity = 0.0;    // |dSe/dh| [1/m]
};

inline SaturationAndSlope ReadSaturationAndSlope(const double* se, const double* slope, int intervals,
                                                 double headMin, double h, double shift) {
  if (h > 0.0) return {1.0, 0.0};
  if (h < headMin) return {0.0, 0.0};
  const double shifted = h + shift;
  if (shifted >= 0.0) return {h <= headMin ? 0.0 : 1.0, 0.0};
  // The interval is the fractional index truncated, clamped to the last
  // one, so the index N reads the last point.
  const double t = shifted * intervals / headMin;
  int k = 0;
  if (t >= intervals || std::isnan(t)) {
    k = intervals - 1;
  } else if (t > 0.0) {
    k = static_cast<int>(t);
  }
  const double f = t - k;
  return {h <= headMin ? 0.0 : se[k + 1] * f + se[k] * (1.0 - f), slope[k + 1] * f + slope[k] * (1.0 - f)};
}

// Volumetric heat capacity of a layer at the temperature t [deg C]:
//   C = m (g c + (1 - g) ci(t)) + dry + a
// m the water content times the density of water [kg/m3], g the liquid
// fraction [-], c the heat capacity of water [J/(kg K)], ci that of ice,
// d0 at 0 deg C and above, d20 below -20 deg C and linear between, dry the
// dry soil's density times its heat capacity [J/(m3 K)] and a an additive
// (latent) term [J/(m3 K)].
inline double LayerHeatCapacity(double t, double m, double g, double dry, double a, double c, double d0, double d20) {
  constexpr double kColdLimit = -20.0;  // [deg C]
  double ice = 0.0;
  if (t >= 0.0) {
    ice = d0;
  } else if (t < kColdLimit) {
    ice = d20;
  } else {
    // t / -20 is the exact negation of t / 20: one division serves both
    const double share = t / -kColdLimit;
    ice = (-share) * d20 + (share + 1.0) * d0;
  }
  return m * (g * c + (1.0 - g) * ice) + dry + a;
}

// Sets both retention point counts to 30, builds the retention tables of
// every layer index 0..LayerCount and allocates (zeroed) the capacity
// tables with CapacityIntervals + 1 elements each.
void BuildSoilLayerTables(SoilTableEntry& entry);

}  // namespace tavrin
