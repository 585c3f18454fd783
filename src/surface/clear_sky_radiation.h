#pragma once

#include <array>

// The radiation of a cell in one step: the clear-sky global radiation of
// the step's daylight (summed over sub-intervals of the sun's path), the
// ratio B of the actual to the clear-sky radiation, the relative sunshine
// s, the radiation on the cell's slope and the cloudiness.
//
//   S = sum_i 1367 W/m2 * dt_i * tau^(p / 1013 / cos Z_i) * cos Z_i      [Wh/m2]
//   B = a0 + a1 s + a2 s^2 + a3 s^3  (Angstrom-type, s given)
//   s = c0 + c1 B + c2 B^2 + c3 B^3  (B = Rg / S, radiation given)
//   cloudiness = 0.997 + 0.4473 B - 1.4059 B^2

namespace tavrin {

inline constexpr int kMaxSunSubIntervals = 24;

// The sun of the step, the same for every cell.
struct SunOfStep {
  bool night = true;       // the step counts as night: no clear-sky computation
  int count = 0;           // m sub-intervals of the daylight
  double length = 0.0;     // of each [h]
  std::array<double, kMaxSunSubIntervals + 1> cosZenith{};  // entries 1..m
  double logTransmissivity = 0.0;  // ln tau of the day
  double dayShare = 0.0;           // D [-]
  double timeStepMinutes = 0.0;
  // The clear-sky sum is formed only when the middle sub-interval's sun stands above the horizon limit.
  bool SunHighEnough() const;
};

// tau0 + tau1 cos(((month - 1) 30.5 + 10 + day) 2 pi / 365).
double ClearSkyTransmissivity(double mean, double amplitude, int day, int month);

// S [Wh/m2] at air pressure p [hPa].
double ClearSkySum(const SunOfStep& sun, double pressure);
// Whether a cell of the step forms S (and so reads its pressure): a day
// step with the radiation or the sunshine missing and the sun high enough.
bool FormsClearSkySum(const SunOfStep& sun, bool radiationGiven, bool sunshineGiven);

// min(1, 0.997 + 0.4473 B - 1.4059 B^2), 0 above B = 1.
double Cloudiness(double ratio);

// The inputs of one cell (radiation and sunshine as given, else unused).
struct CellRadiationInputs {
  bool radiationGiven = false;   // a global or net radiation grid
  bool sunshineGiven = false;    // a relative sunshine grid
  double radiation = 0.0;        // Rg of the step [Wh/m2]
  double sunshine = 0.0;         // ss [-]
  double pressure = 1013.0;      // [hPa]
  bool corrected = false;        // a radiation correction grid exists
  double correction = 1.0;       // f: the slope's share of direct radiation against the horizontal [-]
  double albedo = 0.0;           // [-]
  double meanSunshine = 0.5;     // SSDTemp: for night steps [-]
};

struct CellRadiation {
  double sunshine = 0.0;            // s [-]
  double ratio = 0.0;               // B [-]
  double correctedRadiation = 0.0;  // Rc on the slope [Wh/m2]
  double netShortWave = 0.0;        // Rs = (1 - albedo) Rc [Wh/m2]
  double cloudiness = 0.5;          // [-]
  double radiationGridValue = 0.0;  // the corrected radiation that replaces the input grid's value, when corrected
  bool daytime = false;             // s adds to the day's sunshine sum
};

struct RadiationCoefficients {
  std::array<double, 4> radiation{};  // a0..a3
  std::array<double, 4> sunshine{};   // c0..c3
  double sunshineThreshold = 0.0;     // r0
};

CellRadiation RadiationOfCell(const SunOfStep& sun, const RadiationCoefficients& k, const CellRadiationInputs& in);

}  // namespace tavrin
