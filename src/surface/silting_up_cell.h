#pragma once

#include <array>
#include <span>

#include "framework/tracer_info.h"

// The crust of a tilled soil surface in one cell and step: its infiltration
// capacity falls from I_0 towards I_inf with the kinetic energy of the rain
// accumulated since the last long rain pause, the faster the fresher the
// tillage; the water above that capacity runs off directly. No registry, no
// I/O, no allocation.

namespace tavrin {

// Parameters of the crust relations (methods 1 and 2):
//   I_inf = B Dg^C (100 sand)^D            final infiltration capacity [mm/h]
//   C_v   = E (100 sand)^F Dg^G TSBB^H     silting disposition [-]
// with A = I_0, the initial infiltration capacity [mm/h].
struct CrustParameters {
  double a = 65.0;
  double b = 12.2;
  double c = 0.52;
  double d = -0.64;
  double e = 0.013;
  double f = -1.03;
  double g = 0.7;
  double h = -0.19;
};

// Grain-size fractions in the soil table's order: sand, silt, clay, stones1..4.
using GrainSizeFractions = std::array<double, 7>;

// Geometric mean grain diameter Dg [um] (Shirazi and Boersma 1984):
//   Dg = 10^(0.5 sum_i f_i k_i),  k_i = log10 of the product of the class
// bounds in um (clay 0.04..2, silt 2..63, sand 63..2000, stones up to 200000).
double GeometricMeanGrainDiameter(const GrainSizeFractions& fractions);

// Days since the last soil tillage at day of the year D, with the tillage
// days d_1..d_N ascending and d_0 = d_N - 366 (days[0..N]); 0 without
// tillage days, 0.3 on a tillage day.
double DaysSinceTillage(int dayOfYear, int tillageCount, std::span<const int> days);

// Rain intensity below or at this counts as no rain [mm/h].
inline constexpr double kNoRainIntensity = 0.05;
// Intensity from which the kinetic energy no longer grows [mm/h].
inline constexpr double kEnergyLimitIntensity = 76.2;

// Kinetic energy of the rain per mm [J m-2 mm-1], Universal Soil Loss
// Equation (Wischmeier and Smith 1978), metric form:
//   E_kin = 11.89 + 8.73 log10(I) for 0.05 < I < 76.2, 28.33 above, 0 below.
double UsleKineticEnergy(double intensity);

// Rain pause after the step [d]: 0 when it rains, else grows by dt.
double RainPauseAfter(double previousPause, double intensity, double timeStepMinutes);

// The crust relations of one cell; sand <= 0 leaves them undefined (zero to
// negative powers), so such a soil gets the capacity of an uncrusted
// surface: I_inf = I_0 and C_v = 0.
double FinalInfiltrationCapacity(const CrustParameters& p, double grainDiameter, double sand);
double SiltingDisposition(const CrustParameters& p, double grainDiameter, double sand, double daysSinceTillage);

// Accumulated kinetic energy after the step:
//   E_cum = E_cum + I E_kin (1 - c) dt/60 while the pause is below the zone's minimum,
//   E_cum = I E_kin (1 - c) dt/60 once the pause reached it, 0 without tillage.
double AccumulatedEnergy(double previous, double daysSinceTillage, double minimumPause, double pause,
                         double intensity, double kineticEnergy, double cover, double timeStepMinutes);

// Infiltration capacity of the step [mm]:
//   I_c = ((I_0 - I_inf) exp(-C_v E_cum) + I_inf) dt / 60.
double StepInfiltrationCapacity(double initial, double final, double disposition, double energy,
                                double timeStepMinutes);

// Ground cover c = min(1, residue cover + vegetation cover); a negative
// (nodata) vegetation cover counts as 0.
double GroundCover(double residueCover, double vegetationCover);

// Direct runoff of the water Pt through a crust of capacity I_c [mm].
inline double DirectRunoff(double water, double capacity) { return water - (water < capacity ? water : capacity); }

// A tracer in the surface water Pt that loses the direct runoff R_d: an
// evaporating tracer (concentration Cs) leaves at Cs; a non-evaporating
// one (amount Cs) loses m = min(Cs R_d / Pt, R_d max_conc), and the runoff
// carries m / R_d. Nothing moves without runoff.
struct SurfaceTracer {
  double stored = 0.0;  // Cs
  double flux = 0.0;    // Cf
};
void TracerIntoDirectRunoff(const TracerInfo& tracer, double water, double runoff, SurfaceTracer& state);

}  // namespace tavrin
