/*
 * Works out one step of snow, firn and ice melt for a single cell. The three potential functions
 * return a signed rate, negative when T is below T0, so the limiting to zero happens later: in
 * ReleaseMelt for a pack, and in the static and dynamic glacier functions for firn and ice. On a
 * dynamic glacier levels[0] decides between ice and firn, so it must hold the current firn total
 * on entry; TakeFromFirnLevels renews it after each withdrawal.
 */
#include "surface/glacier_melt.h"

#include <algorithm>

namespace tavrin::snow {

namespace {
bool ByTemperatureIndex(int method) { return !GlacierMeltUsesRadiation(method); }
}  // namespace

double GlacierSnowMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                                double radiation, double stepsPerDay) {
  if (ByTemperatureIndex(p.method)) return p.DDFsnow * (T - p.T0) / stepsPerDay;
  return (p.MF / stepsPerDay + a.Asnow * radiation) * (T - p.T0);
}

double IceMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T, double radiation,
                        double debris, double stepsPerDay) {
  const double factor = debris * p.debrisScaling;
  if (ByTemperatureIndex(p.method)) return factor * p.DDFice * (T - p.T0) / stepsPerDay;
  return factor * (p.MF / stepsPerDay + a.Aice * radiation) * (T - p.T0);
}

double FirnMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T, double radiation,
                         double stepsPerDay) {
  if (ByTemperatureIndex(p.method)) return (T - p.T0) * p.DDFfirn / stepsPerDay;
  // RadiationCoefficients has no firn value, so firn shares the snow coefficient here.
  return (p.MF / stepsPerDay + a.Asnow * radiation) * (T - p.T0);
}

PackRelease ReleaseMelt(double melt, double holdingCapacity, double& solid, double& liquid) {
  PackRelease r;
  // A negative melt moves nothing, so cold steps never refreeze liquid water.
  r.moved = std::max(0.0, std::min(melt, solid));
  liquid += r.moved;
  solid -= r.moved;
  // The capacity follows the solid storage left after melting. Solid 10, liquid 0.5, melt 4 and
  // holding capacity 0.1 leave solid 6, liquid 4.5 and capacity 0.6, so 3.9 flows out.
  const double capacity = holdingCapacity * solid;
  if (liquid > capacity) {
    r.outflow = liquid - capacity;
    if (r.moved > 0.0) r.meltOnly = r.outflow;
    liquid = capacity;
  }
  return r;
}

double FirnTotal(const double* levels, int levelCount) {
  double total = 0.0;
  for (int k = 1; k <= levelCount; ++k) total += levels[k];
  return total;
}

FirnMelt TakeFromFirnLevels(double* levels, int levelCount, double H) {
  FirnMelt m;
  double rest = std::max(0.0, H);
  for (int k = 1; k <= levelCount && rest > 0.0; ++k) {
    double& level = levels[k];
    if (level < 0.0) level = 0.0;
    if (level >= rest) {
      level -= rest;
      rest = 0.0;
    } else {
      rest -= level;
      level = 0.0;
    }
  }
  m.rest = rest;
  // Levels of 3 and 5 with H = 10 both empty, giving fromFirn 8 and rest 2.
  m.fromFirn = std::max(0.0, H) - rest;
  levels[0] = levelCount >= 1 ? FirnTotal(levels, levelCount) : 0.0;
  return m;
}

GlacierMelt StaticGlacierMelt(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                              double radiation, double debris, double stepsPerDay, double iceFirnCode, double Mg) {
  GlacierMelt m;
  if (iceFirnCode == kIceCell) {
    const double ice = IceMeltPotential(p, a, T, radiation, debris, stepsPerDay) - Mg;
    if (ice > 0.0) m.ice = ice;
  } else if (iceFirnCode == kFirnCell) {
    const double firn = FirnMeltPotential(p, a, T, radiation, stepsPerDay) - Mg;
    if (firn > 0.0) m.firn = firn;
  }
  return m;
}

GlacierMelt DynamicGlacierMelt(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                               double radiation, double debris, double stepsPerDay, double Mg, double* levels,
                               int levelCount) {
  GlacierMelt m;
  const double total = levelCount >= 1 ? levels[0] : 0.0;
  // The negated test also sends a NaN total to the ice branch.
  if (!(total > 0.0)) {
    const double ice = IceMeltPotential(p, a, T, radiation, debris, stepsPerDay) - Mg;
    if (ice > 0.0) m.ice = ice;
    return m;
  }
  const double H = std::max(0.0, FirnMeltPotential(p, a, T, radiation, stepsPerDay) - Mg);
  const FirnMelt taken = TakeFromFirnLevels(levels, levelCount, H);
  m.firn = taken.fromFirn;
  // The shortfall passes on in mm as computed with the firn factors; debris and the ice factor do
  // not enter.
  m.ice = taken.rest;
  return m;
}

}  // namespace tavrin::snow
