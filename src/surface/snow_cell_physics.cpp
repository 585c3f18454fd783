/*
 * Advances the snow pack of one cell by a weighted part of a time step. SplitPrecipitation comes
 * first, dividing the precipitation into snow and rain by air temperature; SnowModelCell adds both
 * to the pack and then, by method number and temperature, runs an index melt, a refreezing or an
 * energy balance. The pack state is changed in place, but the melt of the index methods is just
 * returned, and the caller has to move it from solid to liquid. AlbedoAgeing stands apart and
 * reads a constant table.
 */
#include "surface/snow_cell_physics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "surface/seasonal_factors.h"
#include "surface/snow_energy_balance.h"
#include "surface/snow_methods.h"

namespace tavrin::snow {

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kWetStepPerDay = 2.4;           // precipitation above 2.4 / spd: a wet step [mm]
constexpr double kRainOnSnowRadiation = 0.6;     // [mm/(deg C d)]
constexpr double kPsychrometric = 0.662;
constexpr double kReferenceVaporPressure = 6.11;  // [hPa]
constexpr double kRainHeat = 0.006;              // [1/deg C]
constexpr double kCelsiusBelow = 100.0;          // surface grid values below this are deg C
constexpr double kFirstSurfaceOffset = 3.0;      // a pack without surface temperature starts at TK - 3 [K]

double StepsPerDay(const SnowCellParameters& p) { return kMinutesPerDay / p.timeStep; }

// Radiation-temperature index with the rain-on-snow form on wet steps
// (methods 3 and 4); e is the vapour pressure of the method.
double RadiationIndexMelt(const SnowCellParameters& p, const SnowCellForcing& f, double e) {
  const double spd = StepsPerDay(p);
  const double t = f.airTemperature;
  const double factor = p.C1 + p.C2 * f.windSpeed;
  if (f.precipitation > kWetStepPerDay / spd) {
    // The first three terms are daily rates cut to the step. The rain heat is not divided, as it
    // scales with the step's own precipitation: 2 mm at 5 degrees add 0.006 * 2 * 5 = 0.06.
    return kRainOnSnowRadiation * t / spd + factor * t / spd +
           (e - kReferenceVaporPressure) * factor / (kPsychrometric * spd) + kRainHeat * f.precipitation * t;
  }
  const double radiation = f.hasRadiationCorrection ? (1.0 + f.radiationCorrection) / 2.0 : 1.0;
  return (t - p.T0) * radiation * f.rmf / spd;
}

// SnowModelCell calls this above T0 only, so excess is positive. With C0 = 3, an excess of 4 and
// an hourly step, the degree-day form gives 3 * 4 / 24 = 0.5.
double IndexMelt(const SnowCellParameters& p, const SnowCellForcing& f) {
  const double spd = StepsPerDay(p);
  const double excess = f.airTemperature - p.T0;
  if (IsTemperatureIndex(p.method)) return p.C0 * excess / spd;
  if (IsTemperatureWindIndex(p.method)) return (p.C1 + p.C2 * f.windSpeed) * excess / spd;
  if (p.method == 3) return RadiationIndexMelt(p, f, SaturationVaporPressureIce(f.airTemperature));
  if (p.method == 4) return RadiationIndexMelt(p, f, f.vaporPressure);
  return 0.0;
}

// Refreezing of methods 3 and 4 below T0.
void Refreeze(const SnowCellParameters& p, const SnowCellForcing& f, double weight, SnowCellState& s) {
  const double amount = std::fabs(p.CRFR * f.rmf * (f.airTemperature - p.T0) / StepsPerDay(p)) * weight;
  const double moved = std::min(amount, s.liquid);
  s.liquid -= moved;
  s.solid += moved;
}

// Pack temperatures are in kelvin, so 0 cannot be a real value and is treated as not yet set.
bool IsUnset(double value, double nodata) { return value == nodata || value == 0.0; }

struct WorkingTemperatures {
  double surface = 0.0;
  double snow = 0.0;
};

// Step 4: start values of the pack temperatures (methods 5..14). A nodata
// cell of the surface grid falls back to the cell's own surface temperature.
WorkingTemperatures StartTemperatures(const SnowCellParameters& p, const SnowCellForcing& f, SnowCellState& s) {
  const double tk = f.airTemperature + kMeltingPoint;
  if (IsUnset(s.surfaceTemperature, p.nodata)) s.surfaceTemperature = tk - kFirstSurfaceOffset;
  WorkingTemperatures w;
  w.surface = s.surfaceTemperature;
  if (f.hasSurfaceTemperatureGrid && f.surfaceTemperatureGrid != p.nodata) {
    w.surface = f.surfaceTemperatureGrid < kCelsiusBelow ? f.surfaceTemperatureGrid + kMeltingPoint
                                                         : f.surfaceTemperatureGrid;
  }
  // Snow cannot be warmer than its melting point. With air 4 degrees above it, the fallback start
  // value lies 1 above and is cut here, while the value stored in s stays uncut.
  w.surface = std::min(w.surface, kMeltingPoint);
  w.snow = IsUnset(s.snowTemperature, p.nodata) ? std::min(tk, kMeltingPoint) : s.snowTemperature;
  return w;
}

EnergyBalanceForcing EnergyForcing(const SnowCellParameters& p, const SnowCellForcing& f,
                                   const PrecipitationSplit& split) {
  EnergyBalanceForcing e;
  e.airTemperature = f.airTemperature;
  e.humidity = f.airHumidity;
  e.cloudiness = f.cloudiness;
  e.precipitation = f.precipitation;
  e.globalRadiation = f.globalRadiation;
  e.albedo = f.albedo;
  e.windSpeed = f.windSpeed;
  e.elevation = f.elevation;
  e.timeStep = p.timeStep;
  e.snowfall = split.snowfall;
  e.rain = split.rain;
  e.longWaveInCorrection = p.LWINcorr;
  e.longWaveOutCorrection = p.LWOUTcorr;
  return e;
}

SnowCellResult EnergyBalanceCall(const SnowCellParameters& p, const SnowCellForcing& f,
                                 const PrecipitationSplit& split, double weight, const WorkingTemperatures& w,
                                 SnowCellState& s) {
  EnergyPack pack{s.solid, s.liquid, s.total, w.snow, w.surface};
  const EnergyBalanceForcing forcing = EnergyForcing(p, f, split);
  const EnergyBalanceResult r = f.airTemperature > p.T0
                                    ? WarmCaseEnergyBalance(forcing, f.hasSurfaceTemperatureGrid, w.surface, weight, pack)
                                    : ColdCaseEnergyBalance(forcing, f.hasSurfaceTemperatureGrid, w.surface, weight, pack);
  s.solid = pack.solid;
  s.liquid = pack.liquid;
  s.total = pack.total;
  // Nodata marks the pack as gone, so that StartTemperatures derives fresh values from the air
  // temperature when snow returns.
  s.surfaceTemperature = r.empty ? p.nodata : pack.surfaceTemperature;
  s.snowTemperature = r.empty ? p.nodata : pack.snowTemperature;
  return SnowCellResult{r.melt, r.evaporation, r.residual, r.corrections};
}

// exp(k n) for the whole ages n below kDays.
class AgeingTable {
 public:
  static constexpr int kDays = 64;
  AgeingTable() {
    for (int n = 0; n < kDays; ++n) {
      const auto i = static_cast<std::size_t>(n);
      warm_[i] = std::exp(kWarmAgeing * static_cast<double>(n));
      cold_[i] = std::exp(kColdAgeing * static_cast<double>(n));
    }
  }
  // Null where the age is not a whole number of days in the table.
  const double* Find(double age, bool warm) const {
    // Negative ages, ages from 64 up and NaN fail the negated test, and AlbedoAgeing then calls
    // exp itself. Fractional ages, as steps shorter than a day produce, go the same way.
    if (!(age >= 0.0 && age < kDays) || age != std::trunc(age)) return nullptr;
    const auto i = static_cast<std::size_t>(age);
    return warm ? &warm_[i] : &cold_[i];
  }

 private:
  std::array<double, kDays> warm_{};
  std::array<double, kDays> cold_{};
};

// Filled at program start and just read afterwards, so the row threads can share it without a
// lock.
const AgeingTable kAgeingTable;

}  // namespace

double AlbedoAgeing(double age, double airTemperature) {
  const bool warm = airTemperature > 0.0;
  if (const double* tabulated = kAgeingTable.Find(age, warm)) return *tabulated;
  return std::exp((warm ? kWarmAgeing : kColdAgeing) * age);
}

double SnowShare(double airTemperature, double T0R, double transzone) {
  // The two tests leave the division to temperatures inside the band, so a transzone of 0 gives a
  // sharp switch at T0R and no division by zero. With T0R = 0 and transzone = 1, 0.5 degrees gives
  // (1 - 0.5) / 2 = 0.25.
  if (airTemperature > T0R + transzone) return 0.0;
  if (airTemperature <= T0R - transzone) return 1.0;
  return (T0R + transzone - airTemperature) / (2.0 * transzone);
}

PrecipitationSplit SplitPrecipitation(const SnowCellParameters& p, const SnowCellForcing& f) {
  PrecipitationSplit split;
  split.snowShare = f.lakeCell ? 0.0 : SnowShare(f.airTemperature, p.T0R, p.transzone);
  split.snowfall = split.snowShare * f.precipitation;
  split.rain = (1.0 - split.snowShare) * f.precipitation;
  // Applied last, so the index raises the snowfall without lowering the rain or changing
  // snowShare: 10 mm with a share of 0.6 and an index of 0.5 gives 9 of snow and 4 of rain.
  if (AppliesDepositionIndex(p.method)) split.snowfall *= 1.0 + f.depositionIndex;
  return split;
}

SnowCellResult SnowModelCell(const SnowCellParameters& p, const SnowCellForcing& f, const PrecipitationSplit& split,
                             double weight, SnowCellState& s) {
  s.solid += split.snowfall * weight;
  s.liquid += split.rain * weight;
  s.total = s.liquid + s.solid;

  WorkingTemperatures working;
  const bool temperatures = HasExtendedGrids(p.method);
  if (temperatures) working = StartTemperatures(p, f, s);

  const bool energyBalance = IsEnergyBalance(p.method);
  // Tested after the precipitation is added, so fresh snow counts as a pack. The energy balance is
  // not run without solid snow, while an index method at or below T0 goes on, because refreezing
  // can build solid storage from liquid alone.
  if (s.solid <= 0.0 && (f.airTemperature > p.T0 || energyBalance)) {
    if (temperatures) {
      s.surfaceTemperature = p.nodata;
      s.snowTemperature = p.nodata;
    }
    return SnowCellResult{};
  }
  if (energyBalance) return EnergyBalanceCall(p, f, split, weight, working, s);
  // The melt may exceed the solid storage; limiting it is left to the caller.
  if (f.airTemperature > p.T0) return SnowCellResult{IndexMelt(p, f) * weight, 0.0, 0.0, 0};
  if (IsRadiationIndex(p.method)) Refreeze(p, f, weight, s);
  return SnowCellResult{};
}

}  // namespace tavrin::snow
