/*
 * Balances the heat fluxes at a snow surface over one step and turns the outcome into sublimation
 * or rime, refreezing, pack warming and melt. The cold case searches for the surface temperature
 * at which the residual vanishes, then updates pack temperature and storages; the warm case fixes
 * the surface at or below the melting point and converts surplus heat. Both use the same residual
 * terms and change the caller's pack in place. The pack must come in with solid snow and a
 * temperature in K, because its storages serve as divisors.
 */
#include "surface/snow_energy_balance.h"

#include <algorithm>
#include <cmath>

namespace tavrin::snow {

namespace {

constexpr double kSensibleFactor = 18.85;
constexpr double kLatentFactor = 32.82;
constexpr double kWarmAirStart = 2.0;        // TK above the melting point by this: Ts starts there [K]
constexpr double kColdStartOffset = 2.0;     // start Ts = TK - 2 [K]
constexpr double kFirstStep = 10.0;          // first correction of Ts [K]
constexpr double kResidualTolerance = 0.25;  // [W/m2]
constexpr double kLargestAirSurfaceGap = 13.0;  // Ts stays within TK - 13 [K]
constexpr double kPackConductivity = 0.3;    // share and conduction factor of the pack temperature update
constexpr double kFreshWaterDensity = 1000.0;
constexpr double kRefreezeCooling = 3.0;     // [K]
constexpr double kResidualConstant = 1.0;    // [W/m2]

double WindFunction(double u) { return 0.098 * u + 0.18; }

// Precipitation overrides the cloudiness classes. The bounds are not alike: exactly 0.2 still
// gives 0.08, while exactly 0.6 already gives 0.2.
double CloudCoefficient(double precipitation, double cloudiness) {
  if (precipitation != 0.0) return 0.24;
  if (cloudiness <= 0.2) return 0.08;
  if (cloudiness < 0.6) return 0.17;
  return 0.2;
}

double AirVaporPressure(const EnergyBalanceForcing& f) {
  return AirSaturationVaporPressure(f.airTemperature) * f.humidity;
}

// Same term as in Residual, for the cold case to form again once it has moved the surface
// temperature after the search.
double Latent(const EnergyBalanceForcing& f, double surfaceVaporPressure) {
  return kLatentFactor * WindFunction(f.windSpeed) * (AirVaporPressure(f) - surfaceVaporPressure);
}

// Takes a deficit of the solid storage from the liquid storage; returns the
// part of it that neither could supply (<= 0).
double TakeDeficitFromLiquid(EnergyPack& pack) {
  // With solid -3 and liquid 1 both storages end at 0 and -2 is returned; with liquid 5 they end
  // at 0 and 2 and nothing is unmet.
  if (pack.solid >= 0.0) return 0.0;
  pack.liquid += pack.solid;
  pack.solid = 0.0;
  if (pack.liquid >= 0.0) return 0.0;
  const double unmet = pack.liquid;
  pack.liquid = 0.0;
  return unmet;
}

}  // namespace

// At 0 deg C this gives 6.1071, equal to kMeltingSurfaceVaporPressure, so the surface value does
// not jump when the temperature is capped at the melting point.
double MagnusIce(double temperature) { return 6.1071 * std::exp(22.4429 * temperature / (temperature + 272.44)); }

double AirSaturationVaporPressure(double temperature) {
  if (temperature + kMeltingPoint > kMeltingPoint) {
    return 6.1078 * std::exp(17.08085 * temperature / (temperature + 234.175));
  }
  return MagnusIce(temperature);
}

namespace {

// The residual as a function of the surface temperature: the terms that do
// not depend on it are formed once per call of the balance.
class Residual {
 public:
  explicit Residual(const EnergyBalanceForcing& f)
      : windFunction_(WindFunction(f.windSpeed)),
        vaporPressure_(AirVaporPressure(f)),
        longWaveOut_(f.longWaveOutCorrection * kStefanBoltzmann) {
    const double tk = f.airTemperature + kMeltingPoint;
    const double a = CloudCoefficient(f.precipitation, f.cloudiness);
    const double tk2 = tk * tk;
    const double longIn = f.longWaveInCorrection * kStefanBoltzmann * tk2 * tk2 *
                          (0.61 + 0.05 * std::sqrt(vaporPressure_)) * (1.0 + a * f.cloudiness * f.cloudiness);
    const double shortWave = (1.0 - f.albedo) * f.globalRadiation * kSecondsPerMinute / f.timeStep;
    // Snowfall and rain enter unweighted, as a flux over the whole step; the weight comes in later
    // with the seconds. For example 2 mm of snow at -5 deg C in 60 minutes gives 2100 * -5 * 2 /
    // 3600 = -5.8 W/m2.
    const double precipitationHeat =
        (kHeatCapacityIce * f.airTemperature * f.snowfall + kHeatCapacityWater * f.airTemperature * f.rain) /
        (kSecondsPerMinute * f.timeStep);
    airTemperature_ = tk;
    fixed_ = shortWave + longIn + precipitationHeat + kResidualConstant;
  }

  // The result falls as the surface warms, since outgoing radiation grows and the sensible and
  // latent terms shrink. The search relies on this to choose its direction.
  double operator()(double surfaceTemperature, double surfaceVaporPressure, double& latent) const {
    const double ts2 = surfaceTemperature * surfaceTemperature;
    const double sensible = kSensibleFactor * windFunction_ * (airTemperature_ - surfaceTemperature);
    latent = kLatentFactor * windFunction_ * (vaporPressure_ - surfaceVaporPressure);
    return fixed_ - longWaveOut_ * ts2 * ts2 + sensible + latent;
  }

 private:
  double windFunction_;
  double vaporPressure_;
  double longWaveOut_;
  double airTemperature_ = 0.0;
  double fixed_ = 0.0;
};

}  // namespace

double EnergyResidual(const EnergyBalanceForcing& f, double surfaceTemperature, double surfaceVaporPressure,
                      double& latent) {
  return Residual(f)(surfaceTemperature, surfaceVaporPressure, latent);
}

double WetBulbTemperature(double airTemperature, double vaporPressure, double elevation) {
  const double p = 1013.25 * std::pow(1.0 - 0.0065 * elevation / 288.15, 5.255);
  const double x = 0.622 * vaporPressure / (p - vaporPressure);
  // The quotient reduces to vaporPressure / 6.112, so lambda is its logarithm and the vapour
  // pressure must be above 0. The next line inverts the Magnus form to get the dew point.
  const double lambda = std::log(p * x / ((x + 0.622) * 6.112));
  const double dewPoint = 272.62 * lambda / (22.46 - lambda);
  double wetBulb = (dewPoint + 2.0 * airTemperature) / 3.0;
  double d = (airTemperature + wetBulb) / 2.0;
  for (int pass = 1; pass <= kWetBulbPasses; ++pass) {
    const double g = 6.1115 * std::exp(22.46 * wetBulb / (272.62 + wetBulb)) -
                     (airTemperature - wetBulb) * 0.00066 * p * (1.0 + 0.00115 * wetBulb);
    d = g > vaporPressure ? -d : std::fabs(d) / 2.0;
    wetBulb += d;
    if (std::fabs(d) <= 0.025) break;
  }
  return wetBulb;
}

namespace {

double ColdStartSurface(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double gridSurface,
                        const EnergyPack& pack) {
  const double tk = f.airTemperature + kMeltingPoint;
  // The order decides: liquid water holds the surface at the melting point even when a surface
  // grid is given, and so does air more than 2 K above it. Without a grid, air at -5 deg C starts
  // the search at 266.16 K.
  if (pack.liquid > 0.0) return kMeltingPoint;
  if (tk > kMeltingPoint + kWarmAirStart) return kMeltingPoint;
  if (hasSurfaceGrid) return gridSurface;
  return tk - kColdStartOffset;
}

// The surface temperature at which the residual vanishes, by a secant-like
// search of bounded length; with a given surface grid one correction only.
struct SurfaceSearch {
  double surface = 0.0;
  double residual = 0.0;
  double latent = 0.0;
  int corrections = 0;
};

SurfaceSearch SearchSurfaceTemperature(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double start,
                                       bool liquidPresent) {
  const Residual residual(f);
  SurfaceSearch r;
  r.surface = start;
  double step = -kFirstStep;
  double previous = 0.0;
  bool halving = false;
  for (int k = 1;; ++k) {
    r.residual = residual(r.surface, MagnusIce(r.surface - kMeltingPoint), r.latent);
    const double q = r.residual;
    // Leaving here keeps residual and latent in step with the surface temperature. The last pass
    // only evaluates, so at most 150 corrections are made. With liquid present there is a single
    // evaluation, and its residual is later used for refreezing.
    if (std::fabs(q) <= kResidualTolerance || k == kMaxSurfaceCorrections + 1 || liquidPresent) break;
    if (k == 1) {
      step = q < 0.0 ? -kFirstStep : kFirstStep;
    } else if ((q < 0.0 && 0.0 < previous) || (previous <= 0.0 && 0.0 <= q)) {
      // A change of sign brackets the root, and the step goes back to where the line through both
      // residuals crosses zero. With 40 before, -10 now and a step of 10 K, the ratio is 0.2 and
      // the next step -2 K.
      const double ratio = std::fabs(q / (q - previous));
      step = ratio < 1.0 ? -step * ratio : -step * 0.5;
      halving = true;
    } else if (halving) {
      // Until the first change of sign the full 10 K step is repeated; afterwards, each pass that
      // stays on the same side halves it.
      step *= 0.5;
    }
    r.surface += step;
    ++r.corrections;
    if (hasSurfaceGrid) break;
    previous = q;
  }
  return r;
}

}  // namespace

EnergyBalanceResult ColdCaseEnergyBalance(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double gridSurface,
                                          double weight, EnergyPack& pack) {
  const double tk = f.airTemperature + kMeltingPoint;
  SurfaceSearch search =
      SearchSurfaceTemperature(f, hasSurfaceGrid, ColdStartSurface(f, hasSurfaceGrid, gridSurface, pack),
                               pack.liquid > 0.0);
  double ts = search.surface;
  double latent = search.latent;
  if (!hasSurfaceGrid) {
    // Air at -2 deg C and a search result of 255 K give a gap of 16.16 K, so the surface is raised
    // to 258.16 K. The latent flux must follow, as sublimation is computed from it.
    if (tk - ts > kLargestAirSurfaceGap) {
      ts = tk - kLargestAirSurfaceGap;
      latent = Latent(f, MagnusIce(ts - kMeltingPoint));
    }
    if (ts > kMeltingPoint) {
      ts = kMeltingPoint;
      latent = Latent(f, kMeltingSurfaceVaporPressure);
    }
  }

  const double seconds = kSecondsPerMinute * f.timeStep;
  const double tsn = pack.snowTemperature;
  double tsnNew = tsn + kPackConductivity * (ts - tsn) *
                            (2.0 * kPackConductivity * kFreshWaterDensity * seconds * weight) /
                            (kHeatCapacityIce * pack.total * pack.total);
  // The change grows with the inverse square of the storage, so a thin pack would shoot past the
  // surface temperature. From 268 K toward 264 K in one hour, 100 mm cools by 0.12 K, but 10 mm
  // would cool by 12.3 K and is stopped at 264 K.
  tsnNew = tsn < ts ? std::min(ts, tsnNew) : std::max(ts, tsnNew);
  tsnNew = std::min(tsnNew, kMeltingPoint);

  // E < 0 (air drier than the surface) takes snow by sublimation, E > 0
  // deposits rime: E is added to the pack, and what the pack cannot give is
  // left out of E, as in the warm case.
  double e = latent * seconds / kLatentSublimation * weight;
  pack.solid += e;
  const double unmet = TakeDeficitFromLiquid(pack);
  // With e = -3, solid 1 and liquid 0.5, the unmet part is -1.5 and e becomes -1.5, exactly what
  // the pack held. An unmet part below 0 means an empty pack, so refreezing is skipped.
  e -= unmet;
  if (unmet >= 0.0) {
    // A negative residual is heat lost, expressed here as mm of water it can freeze: -50 W/m2 over
    // an hour at weight 1 gives 180000 / 337500 = 0.53 mm.
    const double refreeze = -search.residual * seconds * weight / kLatentFusion;
    if (refreeze > 0.0 && pack.liquid > 0.0) {
      if (pack.liquid >= refreeze) {
        pack.liquid -= refreeze;
        pack.solid += refreeze;
      } else {
        const double moved = pack.liquid;
        pack.solid += moved;
        pack.liquid = 0.0;
        // Cold left after all liquid has frozen cools the pack, including the new ice. With 1.5 mm
        // left over and 50 mm solid this is 4.8 K; a pack at 273.16 K under a surface at 273.16 K
        // is then held at 270.16 K by the limit below.
        tsnNew -= (refreeze - moved) * kLatentFusion / (kHeatCapacityIce * pack.solid);
        if (ts - kRefreezeCooling > tsnNew) {
          tsnNew = ts - kRefreezeCooling;
        } else if (tsnNew > kMeltingPoint) {
          tsnNew = kMeltingPoint;
        }
      }
    }
  }
  pack.total = pack.solid + pack.liquid;
  pack.surfaceTemperature = ts;
  pack.snowTemperature = tsnNew;
  EnergyBalanceResult result;
  result.evaporation = -e;
  result.residual = search.residual;
  result.corrections = search.corrections;
  result.empty = pack.total <= 0.0;
  return result;
}

EnergyBalanceResult WarmCaseEnergyBalance(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double gridSurface,
                                          double weight, EnergyPack& pack) {
  const double ts = hasSurfaceGrid ? std::min(gridSurface, kMeltingPoint) : kMeltingPoint;
  const double seconds = kSecondsPerMinute * f.timeStep;
  double latent = 0.0;
  const double q = EnergyResidual(f, ts, kMeltingSurfaceVaporPressure, latent);
  double e = latent * seconds * weight / kLatentSublimation;

  double tsn = pack.snowTemperature;
  // A residual at or below 0 leaves the pack temperature as it is; this case does no refreezing.
  if (q > 0.0) {
    const double heat = q * seconds * weight;
    if (pack.liquid > 0.0) {
      tsn += heat * ((pack.solid / pack.total) / (kHeatCapacityIce * pack.solid) +
                     (pack.liquid / pack.total) / (kHeatCapacityWater * pack.liquid));
    } else {
      tsn += heat / (kHeatCapacityIce * pack.solid);
    }
  }

  EnergyBalanceResult result;
  if (tsn > kMeltingPoint) {
    // Heat above the melting point is taken out of the temperature again. At 275.16 K and 100 mm
    // solid it is 420000 J/m2, which gives 1.24 mm of melt, or 0.15 mm of extra sublimation when
    // the wet-bulb temperature is not above 0.
    const double heat = (tsn - kMeltingPoint) * kHeatCapacityIce * pack.solid;
    tsn = kMeltingPoint;
    // The heat already carries the part's weight: it is not applied again.
    // Only this surplus asks for the wet-bulb temperature.
    if (WetBulbTemperature(f.airTemperature, AirVaporPressure(f), f.elevation) > 0.0) {
      // Melt is only reported; the pack's storages are not reduced by it here, nor does the empty
      // flag take it into account.
      result.melt = heat / kLatentFusion;
    } else {
      e -= heat / kLatentSublimation;
    }
  }
  // Unlike the cold case, a flux toward the snow is neither added to the pack nor reported as
  // negative evaporation.
  if (e < 0.0) {
    pack.solid += e;
    e -= TakeDeficitFromLiquid(pack);
    pack.total = pack.solid + pack.liquid;
    result.evaporation = -e;
  }
  pack.surfaceTemperature = ts;
  pack.snowTemperature = tsn;
  result.residual = q;
  result.empty = pack.total <= 0.0;
  return result;
}

}  // namespace tavrin::snow
