/*
 * Computes the crust of one cell from plain numbers, without shared state. Grain diameter, sand
 * and days since tillage give the final capacity and the disposition; intensity, cover and rain
 * pause give the accumulated energy. Both sets meet in the step capacity, above which water runs
 * off and takes tracer with it. The rain pause must be known before the energy, because it can
 * restart the sum.
 */
#include "surface/silting_up_cell.h"

#include <algorithm>
#include <cmath>
#include "framework/unit_conversions.h"

namespace tavrin {

namespace {

// log10 of the products of the class bounds [um], as the model has them.
constexpr GrainSizeFractions kGrainClassLogs = {5.100385157531412, 2.1003620619491743, -1.0969100130080562,
                                                7.100370545117563, 8.100370545117563,  9.100370545117563,
                                                10.100370545117563};
constexpr double kNoTillageBelow = -9997.0;
constexpr double kTillageDayValue = 0.3;
constexpr double kEnergyAtLimit = 28.33;
constexpr double kEnergyIntercept = 11.89;
constexpr double kEnergySlope = 8.73;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kPercent = 100.0;

}  // namespace

double GeometricMeanGrainDiameter(const GrainSizeFractions& fractions) {
  double sum = 0.0;
  for (std::size_t i = 0; i < fractions.size(); ++i) sum += fractions[i] * kGrainClassLogs[i];
  // The class logs belong to products of two bounds, so half their weighted sum is the log of a
  // geometric mean. Pure sand gives 10^2.55, about 355 um.
  return std::pow(10.0, 0.5 * sum);
}

double DaysSinceTillage(int dayOfYear, int tillageCount, std::span<const int> days) {
  if (tillageCount < 1 || days.size() <= static_cast<std::size_t>(tillageCount)) return 0.0;
  if (static_cast<double>(days[0]) < kNoTillageBelow) return 0.0;
  const std::size_t n = static_cast<std::size_t>(tillageCount);
  double since = 0.0;
  if (dayOfYear >= days[n]) {
    since = dayOfYear - days[n];
  } else {
    // With days {-66, 100, 300}, day 50 counts from -66 and gives 116, while day 120 counts from
    // 100 and gives 20.
    for (std::size_t k = 1; k <= n; ++k) {
      if (dayOfYear < days[k]) {
        since = dayOfYear - days[k - 1];
        break;
      }
    }
  }
  // A tillage day must stay above zero: 0 is the sign for no tillage, and the negative default
  // power H would diverge there.
  return since <= 0.0 ? kTillageDayValue : since;
}

double UsleKineticEnergy(double intensity) {
  if (intensity <= kNoRainIntensity) return 0.0;
  if (intensity >= kEnergyLimitIntensity) return kEnergyAtLimit;
  return kEnergyIntercept + kEnergySlope * std::log10(intensity);
}

double RainPauseAfter(double previousPause, double intensity, double timeStepMinutes) {
  if (intensity > kNoRainIntensity) return 0.0;
  return previousPause + timeStepMinutes / kMinutesPerDay;
}

double FinalInfiltrationCapacity(const CrustParameters& p, double grainDiameter, double sand) {
  if (!(sand > 0.0)) return p.a;
  return p.b * std::pow(grainDiameter, p.c) * std::pow(kPercent * sand, p.d);
}

double SiltingDisposition(const CrustParameters& p, double grainDiameter, double sand, double daysSinceTillage) {
  if (!(sand > 0.0) || !(daysSinceTillage > 0.0)) return 0.0;
  return p.e * std::pow(kPercent * sand, p.f) * std::pow(grainDiameter, p.g) * std::pow(daysSinceTillage, p.h);
}

double AccumulatedEnergy(double previous, double daysSinceTillage, double minimumPause, double pause, double intensity,
                         double kineticEnergy, double cover, double timeStepMinutes) {
  if (!(daysSinceTillage > 0.0)) return 0.0;
  const double ofStep = intensity * kineticEnergy * (1.0 - cover) * timeStepMinutes / kMinutesPerHour;
  // A pause equal to the minimum already restarts the sum, which then holds the energy of this
  // step alone.
  return minimumPause > pause ? previous + ofStep : ofStep;
}

double StepInfiltrationCapacity(double initial, double final, double disposition, double energy,
                                double timeStepMinutes) {
  return ((initial - final) * std::exp(-disposition * energy) + final) * timeStepMinutes / kMinutesPerHour;
}

double GroundCover(double residueCover, double vegetationCover) {
  return std::min(1.0, residueCover + std::max(0.0, vegetationCover));
}

void TracerIntoDirectRunoff(const TracerInfo& tracer, double water, double runoff, SurfaceTracer& state) {
  // Without runoff, flux keeps the value the caller put in.
  if (!(runoff > 0.0)) return;
  if (tracer.evaporating == 1) {
    state.flux = state.stored;
    return;
  }
  // Stored 4, water 10, runoff 5 and max_conc 0.1 give min(2, 0.5) = 0.5 moved, which leaves 3.5
  // stored and a flux of 0.1.
  const double moved = water > 0.0 ? std::min(state.stored * runoff / water, runoff * tracer.max_conc) : 0.0;
  state.stored -= moved;
  state.flux = moved / runoff;
}

}  // namespace tavrin
