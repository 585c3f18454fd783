#include "soil/column/root_uptake.h"

#include <algorithm>

#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

constexpr double kRootMargin = 1e-5;  // [m]
// A stressed layer passes its missing share to the layer below, which takes
// at most this multiple of its own weight (it grows to 1 + this times it);
// the rest of the demand goes to soil evaporation.
constexpr double kLargestPassedMultiple = 2.0;

// The dry limit where the content at HReduDry lies at or below theta_r:
// uptake then drops over the lowest third of the pore range,
// thetaDry = theta_r + (theta_s - theta_r) / 3.
double FallbackDryLimit(double thetaR, double thetaS) { return (2.0 * thetaR + thetaS) / 3.0; }

// Uptake factor: 1, falling linearly to LimitReduWet between TReduWet * theta_s
// and theta_s, or to 0 between the dry limit and theta_r.
double UptakeFactor(const RootUptakeParameters& p, double theta, double thetaS, double thetaR, double thetaDry) {
  const double wetLimit = p.tReduWet * thetaS;
  if (theta > wetLimit) {
    const double width = thetaS - wetLimit;
    if (!(width > 0.0)) return p.limitReduWet;
    return 1.0 + (p.limitReduWet - 1.0) * (std::min(thetaS, theta) - wetLimit) / width;
  }
  if (thetaDry > theta) return theta > thetaR ? (theta - thetaR) / (thetaDry - thetaR) : 0.0;
  return 1.0;
}

// The dry limit of layer l: the content at HReduDry, or the fallback.
double DryLimit(const LayerColumn& c, const RootUptakeParameters& p, int l) {
  const double thetaR = c.theta_r[l];
  const double thetaDry = c.soil->GetTheta(l, p.hReduDry);
  return thetaR >= thetaDry ? FallbackDryLimit(thetaR, c.theta_s[l]) : thetaDry;
}

// Root fractions and normalised weights of the layers 1..rooted for the
// root depth R (already raised to dz[1]); returns rooted.
int RootWeights(const LayerColumn& c, const RootUptakeParameters& p, double R, double* fraction, double* weights) {
  const double bottom = c.z[0] - R - kRootMargin;
  int rooted = 0;
  double weightSum = 0.0;
  for (int l = 1; l <= c.n; ++l) {
    const bool whole = c.z[l] > bottom;
    const double part = whole ? c.dz[l] : c.z[l - 1] - bottom - kRootMargin;
    const double middle = whole ? c.z[0] - c.z[l] - part / 2.0 : R - part / 2.0;
    fraction[l] = part / R;
    weights[l] = (1.0 - middle / R) * (middle * p.rootDist / R + 1.0) * part / R;
    weightSum += weights[l];
    rooted = l;
    if (!whole) break;
  }
  if (weightSum != 0.0) {
    for (int l = 1; l <= rooted; ++l) weights[l] /= weightSum;
  }
  return rooted;
}

// The uptake from out.rootWeights (layers 1..rooted, the profile's
// weights), reduced by the dry limits (null: computed here), then the soil
// evaporation.
int Uptake(const LayerColumn& c, const RootUptakeParameters& p, int rooted, const double* dryLimits, double e,
           double dt, double evapMaxDepth, double V, double Tp, const double* theta, int k,
           const RootUptakeArrays& out) {
  const int n = c.n;
  double unmet = 0.0;
  for (int l = 1; l <= rooted; ++l) {
    const double thetaDry = dryLimits != nullptr ? dryLimits[l] : DryLimit(c, p, l);
    const double factor = UptakeFactor(p, theta[l], c.theta_s[l], c.theta_r[l], thetaDry);
    if (factor < 1.0) {
      const double missing = (1.0 - factor) * out.rootWeights[l];
      out.rootWeights[l] -= missing;
      if (l < k && l < rooted) {
        const double next = out.rootWeights[l + 1];
        const double passable = kLargestPassedMultiple * next;
        if (missing > passable) {
          out.rootWeights[l + 1] = next + passable;
          unmet += missing - passable;
        } else {
          out.rootWeights[l + 1] = next + missing;
        }
      } else {
        unmet += missing;
      }
    }
  }
  for (int l = 1; l <= rooted; ++l) {
    out.transpiration[l] = V * Tp * out.rootWeights[l];
    out.extraction[l] += out.transpiration[l];
  }

  // Soil evaporation down to EvapMaxDepth, never below the bottom layer.
  double demand = unmet * Tp * V + e;
  double depth = 0.0;
  for (int l = 1; l <= n && (l == 1 || depth < evapMaxDepth); ++l) {
    const double rho = (c.theta_s[l] - theta[l]) / c.theta_s[l];
    double possible = (1.0 - rho * rho) * demand;
    if (theta[l] <= (out.transpiration[l] * V + possible) * dt / c.dz[l]) {
      possible = (1.0 - V) * theta[l] * c.dz[l] / dt;
    }
    out.evaporation[l] = std::min(demand, possible);
    demand -= out.evaporation[l];
    out.extraction[0] += out.evaporation[l];
    depth += c.dz[l];
  }
  return rooted;
}

}  // namespace

int ExtractTranspiration(const LayerColumn& c, const RootUptakeParameters& p, double e, double dt,
                         double evapMaxDepth, double& R, double V, double Tp, const double* theta, int k,
                         const RootUptakeArrays& out) {
  const int n = c.n;
  for (int l = 1; l <= n; ++l) out.transpiration[l] = out.evaporation[l] = out.rootWeights[l] = 0.0;
  if (n < 1) return 0;
  R = std::max(R, c.dz[1]);
  const int rooted = RootWeights(c, p, R, out.rootFraction, out.rootWeights);
  return Uptake(c, p, rooted, nullptr, e, dt, evapMaxDepth, V, Tp, theta, k, out);
}

void BuildRootProfile(const LayerColumn& c, const RootUptakeParameters& p, double R, RootProfile& profile) {
  profile.builtFor = R;
  profile.rooted = 0;
  profile.rootDepth = R;
  if (c.n < 1) return;  // nothing rooted, R kept, as ExtractTranspiration does
  profile.rootDepth = std::max(R, c.dz[1]);
  profile.rooted = RootWeights(c, p, profile.rootDepth, profile.fraction, profile.weights);
  for (int l = 1; l <= profile.rooted; ++l) profile.dryLimits[l] = DryLimit(c, p, l);
}

int ExtractTranspiration(const LayerColumn& c, const RootUptakeParameters& p, const RootProfile& profile, double e,
                         double dt, double evapMaxDepth, double& R, double V, double Tp, const double* theta, int k,
                         const RootUptakeArrays& out) {
  const int n = c.n;
  for (int l = 1; l <= n; ++l) out.transpiration[l] = out.evaporation[l] = out.rootWeights[l] = 0.0;
  if (n < 1) return 0;
  R = profile.rootDepth;
  const int rooted = profile.rooted;
  for (int l = 1; l <= rooted; ++l) {
    out.rootFraction[l] = profile.fraction[l];
    out.rootWeights[l] = profile.weights[l];
  }
  return Uptake(c, p, rooted, profile.dryLimits, e, dt, evapMaxDepth, V, Tp, theta, k, out);
}

}  // namespace tavrin::soil_column
