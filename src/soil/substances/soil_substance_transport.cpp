#include "soil/substances/soil_substance_transport.h"

#include <algorithm>
#include <cmath>

namespace tavrin::substance {

namespace {

// Every outflow of layer k in the step, the rise across its top included;
// an inflow does not lessen them: it is water passing through.
double LayerOutflow(const SoilWaterOfStep& water, int k) {
  return water.lateral[k] + water.baseflow[k] + water.exfiltration[k] + std::max(-water.flux[k], 0.0) +
         std::max(water.flux[k - 1], 0.0);
}

constexpr double kCoveredShare = 0.99999;  // a layer whose water covers its outflows
constexpr double kDryContent = 0.001;      // below it a layer gives no share of its amount [m3/m3]
constexpr double kLitresPerCubicMetre = 1000.0;

// What the step needs of one layer k while the layers are walked.
struct LayerView {
  const SoilWaterOfStep& water;
  const OutflowScratch& outflows;
  std::span<const double> old;  // o, the values at the start of the step
  bool amounts;
  double cap;  // max_conc (amount form)
  double c;    // litres per m2 of a unit rate
  int k;
  // What the water that entered layer k in the step carries per unit rate:
  // the part of an outflow the layer's own water cannot cover is that water
  // passing through.
  double entering = 0.0;

  double Share() const { return outflows.share[k]; }
};

// The part D x of an outflow x that the layer's own water covers carries
// the layer's value: its concentration, or in the amount form the share of
// its amount that the flow takes.
double OwnPart(const LayerView& v, double covered) {
  if (!v.amounts) return covered * v.old[v.k] * v.c;
  const double theta = v.water.thetaOld[v.k];
  if (!(theta > kDryContent)) return 0.0;
  return v.water.dt * covered / v.water.dz[v.k] * v.old[v.k] / theta;
}

// An outflow x of layer k: its covered part with the layer's value, the
// rest with the value of the water that entered; in the amount form no
// flow carries more than x max_conc. withPassing false: the rest carries
// nothing (a lateral outflow of the amount form below a dry layer).
double Outflow(const LayerView& v, double x, bool withPassing = true) {
  if (!(x > 0.0)) return 0.0;
  const double covered = v.Share() * x;
  double carried = OwnPart(v, covered);
  if (withPassing) carried += (x - covered) * v.entering;
  return v.amounts ? std::min(x * v.cap * v.c, carried) : carried;
}

// The amount entering layer 1 from the surface store when water infiltrates
// (q[0] < 0): the store's value in the concentration form, in the amount
// form the infiltrating share of the store.
double FromSurface(const LayerView& v) {
  const double q0 = v.water.flux[0];
  if (!v.amounts) return -q0 * v.old[0] * v.c;
  const double surfaceWater = v.water.directRunoff - q0;
  const double infiltrating = surfaceWater > 0.0 ? -q0 * v.old[0] / surfaceWater : 0.0;
  return std::min(infiltrating, -q0 * v.cap * v.c);
}

// What rises from layer n + 1 below the transported range into its last
// layer R (q[R] > 0): the untransported layer's value, as it stands.
double RisingFromBelowRange(const LayerView& v, int R) {
  const SoilWaterOfStep& w = v.water;
  const double q = w.flux[R];
  if (!(q > 0.0) || R >= w.layers) return 0.0;
  if (!v.amounts) return q * v.old[R + 1] * v.c;
  const double theta = w.thetaOld[R + 1];
  const double share = theta > kDryContent ? w.dt * q / w.dz[R + 1] * v.old[R + 1] / theta : 0.0;
  return std::min(q * v.cap * v.c, share);
}

// --- mixing of the saturated layers G..n with the groundwater

void MixConcentrations(const SoilWaterOfStep& water, const GroundwaterBelow& below, double& groundwater,
                       std::span<double> s) {
  const int n = water.layers;
  double volume = 0.0;
  double mass = 0.0;
  for (int l = water.groundwaterLayer; l <= n; ++l) {
    volume += water.thetaNew[l] * water.dz[l];
    mass += s[l] * water.thetaNew[l] * water.dz[l];
  }
  if (below.active) {
    volume += below.thicknessBelowProfile * water.thetaSat[n];
    mass += groundwater * water.thetaSat[n] * below.thicknessBelowProfile;
  }
  const double mean = volume > 0.0 ? mass / volume : 0.0;
  for (int l = water.groundwaterLayer; l <= n; ++l) s[l] = mean;
  if (below.active) groundwater = mean;
}

void MixAmounts(const SoilWaterOfStep& water, const GroundwaterBelow& below, double& groundwater,
                std::span<double> s) {
  const int n = water.layers;
  const int g = water.groundwaterLayer;
  double volume = 0.0;
  double amount = 0.0;
  for (int l = g; l <= n; ++l) {
    volume += water.thetaNew[l] * water.dz[l];
    amount += s[l];
  }
  if (below.active) {
    volume += below.thicknessBelowProfile * water.thetaSat[g];
    amount += groundwater * water.thetaSat[g] * kLitresPerCubicMetre * below.thicknessBelowProfile;
  }
  for (int l = g; l <= n; ++l) s[l] = volume > 0.0 ? water.dz[l] * water.thetaNew[l] * amount / volume : 0.0;
  if (below.active) groundwater = volume > 0.0 ? amount / volume / kLitresPerCubicMetre : 0.0;
}

}  // namespace

double InnerStepDecay(double subStepDecay, int innerSteps) {
  if (subStepDecay <= 0.0) return 1.0;
  return std::pow(subStepDecay, 1.0 / innerSteps);
}

void PrepareOutflows(const SoilWaterOfStep& water, OutflowScratch& scratch) {
  const int n = water.layers;
  int m = water.groundwaterLayer + 1;
  while (m < n && water.fromBelow[m + 1] > 0.0) ++m;
  while (m < n && (water.infiltration[m + 1] > 0.0 || water.exfiltration[m + 1] > 0.0)) ++m;
  scratch.range = std::min(m, n);
  for (int k = 1; k <= scratch.range; ++k) {
    const double outflow = LayerOutflow(water, k);
    scratch.volume[k] = water.thetaOld[k] > 0.0 ? water.thetaOld[k] * water.dz[k] / water.dt : 0.0;
    scratch.share[k] = outflow > scratch.volume[k] ? scratch.volume[k] / outflow : 1.0;
  }
}

SubstanceTransfers TransportSubstance(const SoilWaterOfStep& water, const SubstanceSpecies& species,
                                      const OutflowScratch& outflows, const GroundwaterBelow& below,
                                      double riverConcentration, double& groundwater, std::span<double> s,
                                      std::span<double> old) {
  const int n = water.layers;
  const int range = outflows.range;
  const double c = water.Litres();
  const bool amounts = species.form == SubstanceForm::kAmount;
  std::copy_n(s.begin(), n + 1, old.begin());
  const std::span<double> rising = outflows.rising;
  LayerView v{water, outflows, old, amounts, species.maxConc, c, 0};

  auto river = [&](int k) { return water.infiltration[k] > 0.0 ? water.infiltration[k] * riverConcentration * c : 0.0; };
  auto risingGroundwater = [&](int k) { return below.active ? groundwater * water.fromBelow[k] * c : 0.0; };
  // The value per unit rate of the water entering layer k in the step,
  // fromAbove being what came across its top; never more than that water
  // brings, whatever the layer passes on.
  auto enteringValue = [&](int k, double fromAbove) {
    const double inflow = std::max(-water.flux[k - 1], 0.0) + std::max(water.flux[k], 0.0) +
                          water.infiltration[k] + water.fromBelow[k];
    const double passing = (1.0 - outflows.share[k]) * LayerOutflow(water, k);
    const double rate = std::max(inflow, passing);
    if (!(rate > 0.0)) return 0.0;
    const double fromBelow = water.flux[k] > 0.0 ? rising[k] : 0.0;
    return (fromAbove + fromBelow + river(k) + risingGroundwater(k)) / rate;
  };

  // Rising water first, from the bottom of the range up: a layer whose
  // water rises across its top takes in nothing from above, so what it
  // passes up depends only on what rises into it.
  rising[range] = RisingFromBelowRange(v, range);
  for (int k = range; k >= 1; --k) {
    rising[k - 1] = 0.0;
    if (!(water.flux[k - 1] > 0.0)) continue;
    v.k = k;
    v.entering = enteringValue(k, 0.0);
    rising[k - 1] = Outflow(v, water.flux[k - 1]);
  }

  SubstanceTransfers transfers;
  double down = 0.0;  // what went down across the bottom of the layer above
  double outflow = 0.0;
  for (int k = 1; k <= range; ++k) {
    v.k = k;
    const bool fedFromAbove = water.flux[k - 1] < 0.0;
    const double fromAbove = fedFromAbove ? (k == 1 ? FromSurface(v) : down) : 0.0;
    const double inflow = fedFromAbove ? fromAbove : -rising[k - 1];  // across the top, into the layer
    v.entering = enteringValue(k, fromAbove);
    outflow = water.flux[k] > 0.0 ? -rising[k] : Outflow(v, -water.flux[k]);  // across the bottom, out
    const bool passing = !amounts || water.thetaOld[k - 1] > kDryContent;
    const double lateral = Outflow(v, water.lateral[k], passing);
    const double base = Outflow(v, water.baseflow[k], passing) - risingGroundwater(k);
    const double exfiltration = Outflow(v, water.exfiltration[k], passing);
    const double fromRiver = river(k);
    const double change = inflow - outflow - lateral - base - exfiltration + fromRiver;
    if (amounts) {
      s[k] = old[k] + change;
      if (k == 1) s[0] -= inflow;
      transfers.interflowValue += lateral;
    } else {
      const double litres = water.dz[k] * kLitresPerCubicMetre * water.thetaNew[k];
      s[k] = water.thetaNew[k] > 0.0 ? (water.thetaOld[k] * kLitresPerCubicMetre * water.dz[k] * old[k] + change) /
                                           litres
                                     : 0.0;
      transfers.interflowValue += lateral / c;
    }
    if (k == 1) transfers.surface = inflow;
    transfers.lateral += lateral;
    transfers.baseflow += base;
    transfers.exfiltration += exfiltration;
    transfers.river += fromRiver;
    if (k == n) transfers.bottom = outflow;
    down = outflow;
  }
  // What crosses the bottom of the transported range belongs to the layer
  // below it, which the step does not transport otherwise.
  if (range < n) {
    const int below = range + 1;
    if (amounts) {
      s[below] += outflow;
    } else if (water.thetaNew[below] > 0.0) {
      s[below] += outflow / (water.dz[below] * kLitresPerCubicMetre * water.thetaNew[below]);
    }
  }
  if (!amounts) transfers.interflowValue = water.interflow > 0.0 ? transfers.interflowValue / water.interflow : 0.0;
  if (amounts) {
    MixAmounts(water, below, groundwater, s);
  } else {
    MixConcentrations(water, below, groundwater, s);
  }
  for (int l = 0; l <= n; ++l) s[l] *= species.innerDecay;
  return transfers;
}

}  // namespace tavrin::substance
