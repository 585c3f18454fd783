#pragma once

#include <array>
#include <optional>
#include <string>

// What the section [evapotranspiration] holds behind the switch and the
// time step, in the order of the file.

namespace tavrin {

namespace error_code {
inline constexpr int kEvapotranspirationSettings = 10;  // a coefficient of the section out of its range or unreadable
inline constexpr int kEvapotranspirationMethod = 44;    // method, layers and time step do not fit together
inline constexpr int kMonthlyFactors = 45;              // fewer than 12 monthly factors
inline constexpr int kEvapotranspirationInputs = 46;    // no radiation or no humidity input
inline constexpr int kLakeInitialization = 211;         // initialization method of [lake_model] not 1 or 2
}  // namespace error_code

enum class EvapotranspirationMethod : int { kPenmanMonteith = 1, kHamon = 2, kWendling = 3, kHaude = 4 };

// Twelve monthly values in entries 1..12; entry 0 repeats December and
// entry 13 January, so that interpolation crosses the turn of the year.
using MonthlyValues = std::array<double, 14>;

struct OutputNames {
  std::string grid;        // file name of the layer-0 grid
  int writeCode = 0;       // write code of every layer
  std::string statistics;  // file name of the layer-0 statistics
  int statisticsCode = 0;  // code of every layer's statistics
};

struct EvapotranspirationSettings {
  int method = 1;
  MonthlyValues pec{};  // Hamon factors [-]
  MonthlyValues fh{};   // Haude factors [mm/hPa]
  double fk = 0.0;      // Wendling coast factor [-]

  OutputNames potentialTranspiration;      // ETP, per layer
  OutputNames realTranspiration;           // ETR, per layer
  OutputNames potentialEvaporation;        // EVAP
  OutputNames realEvaporation;             // evaporation real
  OutputNames snowEvaporation;             // snow evaporation
  OutputNames potentialInterception;       // EIP, per layer
  std::string correctedRadiationStatistics;  // RGEX
  int correctedRadiationStatisticsCode = 0;

  std::array<double, 4> radiation{};  // a0..a3: global / clear-sky radiation of the relative sunshine
  std::array<double, 4> sunshine{};   // c0..c3: relative sunshine of the radiation ratio
  double sunshineThreshold = 0.0;     // r0: radiation ratio below which there is no sunshine
  double transmissivityMean = 0.0;       // tau0 [-]
  double transmissivityAmplitude = 0.0;  // tau1 [-]
  double amplitudeHeightScale = 0.0;     // zA [m]
  MonthlyValues temperatureAmplitude{};  // [K]
  double dayFraction = 0.0;              // fD [-]
  double nightFraction = 0.0;            // 1 - fD [-]
  double annualVariability = 0.0;        // vA [-]

  std::string cloudinessStatistics;
  int cloudinessStatisticsCode = 0;
};

// The radiation ratio r0 at which the relative sunshine c0 + c1 r + c2 r^2
// + c3 r^3 starts: the stationary point of a cubic, the larger root in
// 0..1 of a quadratic, the root of a linear relation. Empty when none lies
// in 0..1; the caller checks first that the relation is at least linear.
std::optional<double> SunshineThreshold(const std::array<double, 4>& c);

// x^2 + a x + b = 0: the number of real roots (0, 1 or 2) with x1 <= x2;
// both 0 without a real root.
int SolveQuadratic(double& x1, double& x2, double a, double b);

}  // namespace tavrin
