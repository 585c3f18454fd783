/*
 * Moves one substance through the layers of a soil column during one inner water step.
 * PrepareOutflows must run first for the same water: it sets how deep the transport reaches and
 * scales down the outflows that a layer's own water cannot feed. TransportSubstance then walks
 * from the top down, handing the outflow across each layer's bottom to the next layer as inflow,
 * so that nothing is lost between them. After the walk it mixes the saturated layers, with the
 * groundwater where that is active, and applies the decay last.
 */
#include "soil/soil_substance_transport.h"

#include <algorithm>
#include <cmath>

namespace tavrin::substance {

namespace {

// The share is exactly 1 or a quotient below 1, so this threshold treats a shortfall of less than
// 0.001 percent as none.
constexpr double kCoveredShare = 0.99999;  // a layer whose water covers its outflows
constexpr double kDryContent = 0.001;      // below it a layer gives no share of its amount [m3/m3]
constexpr double kLitresPerCubicMetre = 1000.0;

// What the step needs of one layer k while the layers are walked down.
struct LayerView {
  const SoilWaterOfStep& water;
  const OutflowScratch& outflows;
  std::span<const double> old;  // o, the values at the start of the step
  std::span<const double> s;    // the values, updated down to layer k - 1
  int k;
  double c;  // litres per m2 of a unit rate

  bool Covered() const { return outflows.share[k] > kCoveredShare; }
  // Below layer 1 this is the value already updated in this step, because the water passing
  // through comes from a layer the walk has finished.
  double Above() const { return k == 1 ? old[0] : s[k - 1]; }
};

// --- concentration form: a flow carries the concentration of where it leaves

double ConcentrationOutflow(const LayerView& v, double flow, double scaled) {
  if (v.Covered()) return flow * v.old[v.k] * v.c;
  // The scaled part leaves with the layer's own concentration, the rest with that from above. For
  // 60 litres at a share of 0.5, with 2 above and 4 in the layer, this gives 30 * 2 + 30 * 4 =
  // 180.
  return (flow - scaled) * v.Above() * v.c + scaled * v.old[v.k] * v.c;
}

double ConcentrationTopInflow(const LayerView& v) {
  const double q0 = v.water.flux[0];
  // Fluxes are positive upward, so infiltration gives a positive inflow, while upward flow gives a
  // negative one with the concentration of layer 1.
  return q0 < 0.0 ? -q0 * v.old[0] * v.c : -q0 * v.old[1] * v.c;
}

double ConcentrationBottomOutflow(const LayerView& v) {
  const double q = v.water.flux[v.k];
  // Upward flow is a negative outflow carrying the concentration of the layer below. The last
  // layer has none below it and returns 0; water rising into it is accounted for through
  // fromBelow.
  if (q > 0.0) return v.k < v.water.layers ? -q * v.old[v.k + 1] * v.c : 0.0;
  if (v.Covered()) return -q * v.old[v.k] * v.c;
  const double scaled = v.outflows.flux[v.k];
  return -(q - scaled) * v.Above() * v.c - scaled * v.old[v.k] * v.c;
}

// --- amount form: a flow takes its share of the amount, capped by max_conc

double Share(const LayerView& v, double flow, int layer) {
  const double theta = v.water.thetaOld[layer];
  if (!(theta > kDryContent)) return 0.0;
  // The moved water depth over the depth stored: 5e-5 m/s for 600 s is 0.03 m, which from a 0.1 m
  // layer with content 0.3 takes the whole amount.
  return v.water.dt * flow / v.water.dz[layer] * v.old[layer] / theta;
}

// The amount that a flow part p passing an uncovered layer carries: the
// concentration of the level above times the litres of p.
double PassThrough(const LayerView& v, double p) {
  if (v.k == 1) {
    // The water at the surface is the runoff plus the infiltration, as flux[0] is negative
    // downward.
    const double surfaceWater = v.water.directRunoff - v.water.flux[0];
    return surfaceWater > 0.0 ? p * v.old[0] / surfaceWater : 0.0;
  }
  // The new water content belongs here, since s[k - 1] is already the amount after that layer's
  // update.
  const double theta = v.water.thetaNew[v.k - 1];
  return theta > 0.0 ? p * v.water.dt * v.s[v.k - 1] / (theta * v.water.dz[v.k - 1]) : 0.0;
}

double AmountOutflow(const LayerView& v, double flow, double scaled, double maxConc) {
  double available = 0.0;
  if (v.Covered()) {
    available = Share(v, flow, v.k);
  } else {
    available = Share(v, scaled, v.k);
    if (v.water.thetaOld[v.k - 1] > kDryContent) available += PassThrough(v, flow - scaled);
  }
  // The cap is the largest concentration times the litres moved; what it holds back stays in the
  // layer.
  return std::min(flow * maxConc * v.c, available);
}

double AmountTopInflow(const LayerView& v, double maxConc) {
  const double q0 = v.water.flux[0];
  if (q0 < 0.0) {
    const double surfaceWater = v.water.directRunoff - q0;
    // The surface store splits between infiltration and runoff: with 3e-6 m/s infiltrating and
    // 1e-6 m/s running off, three quarters of it enter the soil.
    const double infiltrating = surfaceWater > 0.0 ? -q0 * v.old[0] / surfaceWater : 0.0;
    return std::min(infiltrating, -q0 * maxConc * v.c);
  }
  return -std::min(q0 * maxConc * v.c, Share(v, q0, 1));
}

double AmountBottomOutflow(const LayerView& v, double maxConc) {
  const double q = v.water.flux[v.k];
  if (q > 0.0) return v.k < v.water.layers ? -std::min(q * maxConc * v.c, Share(v, q, v.k + 1)) : 0.0;
  const double scaled = v.outflows.flux[v.k];
  const double available = v.Covered() ? Share(v, -q, v.k) : Share(v, -scaled, v.k) + PassThrough(v, -(q - scaled));
  return std::min(-q * maxConc * v.c, available);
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
  // The mean is weighted by water volume: 0.03 m at 2 and 0.01 m at 6 give 0.12 / 0.04 = 3.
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
    // The groundwater is held as a concentration per litre in this form too, so it is converted to
    // an amount here and back after the mixing.
    amount += groundwater * water.thetaSat[g] * kLitresPerCubicMetre * below.thicknessBelowProfile;
  }
  // The total is shared out by water: amounts 2 and 6 in layers holding 0.03 m and 0.01 m become 6
  // and 2.
  for (int l = g; l <= n; ++l) s[l] = volume > 0.0 ? water.dz[l] * water.thetaNew[l] * amount / volume : 0.0;
  if (below.active) groundwater = volume > 0.0 ? amount / volume / kLitresPerCubicMetre : 0.0;
}

}  // namespace

double InnerStepDecay(double subStepDecay, int innerSteps) {
  // A value of 0 means no decay, not total loss. Otherwise the inner steps multiply back to the
  // sub-step's share: 0.81 over two steps is 0.9 each.
  if (subStepDecay <= 0.0) return 1.0;
  return std::pow(subStepDecay, 1.0 / innerSteps);
}

void PrepareOutflows(const SoilWaterOfStep& water, OutflowScratch& scratch) {
  const int n = water.layers;
  // The range reaches at least one layer below the water table, then on through adjoining layers
  // fed from below or exchanging with the river. The first layer without such a flow ends each
  // search, and the cap at n covers a water table in the last layer.
  int m = water.groundwaterLayer + 1;
  while (m < n && water.fromBelow[m + 1] > 0.0) ++m;
  while (m < n && (water.infiltration[m + 1] > 0.0 || water.exfiltration[m + 1] > 0.0)) ++m;
  scratch.range = std::min(m, n);
  for (int k = 1; k <= scratch.range; ++k) {
    double share = 1.0;
    if (water.thetaOld[k] <= 0.0) {
      scratch.volume[k] = 0.0;
    } else {
      // This is the rate that would empty the layer within the step. A content of 0.3 in 0.1 m
      // over 600 s gives 5e-5 m/s, so an outflow of 1e-4 m/s gets the share 0.5.
      scratch.volume[k] = water.thetaOld[k] * water.dz[k] / water.dt;
      const double outflow = water.lateral[k] + water.baseflow[k] - water.flux[k] + water.exfiltration[k];
      if (outflow > scratch.volume[k]) share = scratch.volume[k] / outflow;
    }
    scratch.share[k] = share;
    scratch.lateral[k] = share * water.lateral[k];
    scratch.baseflow[k] = share * water.baseflow[k];
    scratch.exfiltration[k] = share * water.exfiltration[k];
    scratch.flux[k] = share * water.flux[k];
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
  const double cap = species.maxConc;
  // The flows draw on the values at the start of the step, while s is overwritten on the way down;
  // both spans need n + 1 entries.
  std::copy_n(s.begin(), n + 1, old.begin());
  SubstanceTransfers transfers;
  double inflow = 0.0;  // across the top of the current layer, into it
  for (int k = 1; k <= range; ++k) {
    const LayerView v{water, outflows, old, s, k, c};
    double outflow = 0.0;  // across its bottom, out of it downward
    double lateral = 0.0;
    double base = 0.0;
    double exfiltration = 0.0;
    if (amounts) {
      if (k == 1) inflow = transfers.surface = AmountTopInflow(v, cap);
      outflow = AmountBottomOutflow(v, cap);
      lateral = AmountOutflow(v, water.lateral[k], outflows.lateral[k], cap);
      base = AmountOutflow(v, water.baseflow[k], outflows.baseflow[k], cap);
      exfiltration = AmountOutflow(v, water.exfiltration[k], outflows.exfiltration[k], cap);
    } else {
      if (k == 1) inflow = transfers.surface = ConcentrationTopInflow(v);
      outflow = ConcentrationBottomOutflow(v);
      lateral = ConcentrationOutflow(v, water.lateral[k], outflows.lateral[k]);
      base = ConcentrationOutflow(v, water.baseflow[k], outflows.baseflow[k]);
      exfiltration = ConcentrationOutflow(v, water.exfiltration[k], outflows.exfiltration[k]);
    }
    // The baseflow transfer is therefore a net value and turns negative when rising groundwater
    // brings more than is withdrawn.
    if (below.active) base -= groundwater * water.fromBelow[k] * c;  // rising groundwater brings its concentration
    const double river = water.infiltration[k] > 0.0 ? water.infiltration[k] * riverConcentration * c : 0.0;
    const double change = inflow - outflow - lateral - base - exfiltration + river;
    if (amounts) {
      s[k] = old[k] + change;
      // Only the amount form draws down the surface store; a negative inflow adds to it.
      if (k == 1) s[0] -= inflow;
      transfers.interflowValue += lateral;
    } else {
      // The balance is made in amounts and divided by the new water: 30 litres at 4 plus a change
      // of 30, now in 25 litres, give 150 / 25 = 6.
      const double litres = water.dz[k] * kLitresPerCubicMetre * water.thetaNew[k];
      s[k] = water.thetaNew[k] > 0.0 ? (water.thetaOld[k] * kLitresPerCubicMetre * water.dz[k] * old[k] + change) /
                                           litres
                                     : 0.0;
      transfers.interflowValue += lateral / c;
    }
    transfers.lateral += lateral;
    transfers.baseflow += base;
    transfers.exfiltration += exfiltration;
    transfers.river += river;
    // The bottom transfer is set only when the range reaches the last layer.
    if (k == n) transfers.bottom = outflow;
    inflow = outflow;
  }
  // What crosses the bottom of the transported range belongs to the layer
  // below it, which the step does not transport otherwise.
  if (range < n) {
    // This local name hides the groundwater argument inside the block. A negative inflow, from
    // upward flow, takes from this layer what the range above received.
    const int below = range + 1;
    if (amounts) {
      s[below] += inflow;
    } else if (water.thetaNew[below] > 0.0) {
      s[below] += inflow / (water.dz[below] * kLitresPerCubicMetre * water.thetaNew[below]);
    }
  }
  // The sum of rate times concentration becomes the mean concentration of the interflow; in the
  // amount form it stays a plain sum.
  if (!amounts) transfers.interflowValue = water.interflow > 0.0 ? transfers.interflowValue / water.interflow : 0.0;
  if (amounts) {
    MixAmounts(water, below, groundwater, s);
  } else {
    MixConcentrations(water, below, groundwater, s);
  }
  // The decay also covers the surface level and the layers below the range. The transfers and the
  // groundwater value are not reduced by it.
  for (int l = 0; l <= n; ++l) s[l] *= species.innerDecay;
  return transfers;
}

}  // namespace tavrin::substance
