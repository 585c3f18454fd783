/*
 * Exchanges water between a layer column and the zone below it, working on theta in place and
 * booking rates in Bin and Bout. ExchangeAtBottom and PumpFromSaturatedLayers run before the
 * iteration and share one draining routine that starts at the table layer. The layer G that
 * ExchangeAtBottom returns is what TrackGroundwaterTable needs afterwards to turn the solved
 * contents into a table elevation. Rates become content changes through dt / dz.
 */
#include "soil/column/bottom_exchange.h"

#include <algorithm>
#include <cmath>

#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

// Takes a rate [m/s] from layers G..n, from the table layer downward, each
// down to its content at 3.45 m suction, and adds it to Bout. rest: what the
// layers could not give; passed: the layers found at or brought to that
// content before the rate was met.
struct DrainedLayers {
  double rest = 0.0;
  int passed = 0;
};

// With dz 0.1 m, dt 100 s, content 0.40 and a limit of 0.30, a layer can give 1e-4 m/s, so a rate
// of 1.5e-4 passes 5e-5 on to the next layer.
DrainedLayers DrainToFieldCapacity(LayerColumn& c, int G, double rate, double dt, double* theta, double* Bout) {
  DrainedLayers out{rate, 0};
  for (int k = G; k <= c.n; ++k) {
    const double fieldCapacity = FieldCapacity(c, k);
    c.theta_p[k] = fieldCapacity;
    if (theta[k] > fieldCapacity) {
      if (theta[k] - out.rest * dt / c.dz[k] >= fieldCapacity) {
        theta[k] -= out.rest * dt / c.dz[k];
        Bout[k] += out.rest;
        out.rest = 0.0;
        // Leaving here skips the count, so the layer that meets the rate is not in passed and G
        // stays on it.
        break;
      }
      const double given = (theta[k] - fieldCapacity) * c.dz[k] / dt;
      Bout[k] += given;
      out.rest -= given;
      theta[k] = fieldCapacity;
    }
    ++out.passed;
  }
  return out;
}

}  // namespace

int TableLayer(const LayerColumn& c, const double* theta) {
  for (int l = c.n; l >= 2; --l) {
    if (theta[l] <= kSaturatedShare * c.theta_s[l]) return l;
  }
  // Layer 1 is returned untested, even when it is saturated too; TrackGroundwaterTable tests it
  // again for that reason.
  return 1;
}

double PumpFromSaturatedLayers(LayerColumn& c, double rate, double dt, double* theta, double* Bout) {
  // Written as a negation so that a NaN rate also returns 0 and leaves the column untouched.
  if (!(rate > 0.0)) return 0.0;
  return rate - DrainToFieldCapacity(c, TableLayer(c, theta), rate, dt, theta, Bout).rest;
}

double OwnBaseflowRate(double Q0, double inverseKelsqlat, double groundwaterDistance, double mmPerInnerStepRate) {
  return Q0 * std::exp(groundwaterDistance * inverseKelsqlat) / mmPerInnerStepRate;
}

int LowestUnsaturatedLayer(const LayerColumn& c, const double* theta) {
  for (int l = c.n; l >= 1; --l) {
    if (theta[l] <= kSaturatedShare * c.theta_s[l]) return l;
  }
  return 0;
}

int ExchangeAtBottom(LayerColumn& c, double& baseflow, double dt, double* theta, double* Bin, double* Bout) {
  const int n = c.n;
  double K = baseflow;
  if (K < 0.0) {
    // In a full column s is 0, the loop is skipped and the whole inflow goes to Bin[0].
    const int s = LowestUnsaturatedLayer(c, theta);
    for (int k = s; k >= 1 && K < 0.0; --k) {
      const double room = (c.theta_s[k] - theta[k]) * c.dz[k] / dt;
      if (-K >= room) {
        Bin[k] = room;
        theta[k] = c.theta_s[k];
        K += room;
      } else {
        Bin[k] = -K;
        theta[k] += -K * dt / c.dz[k];
        K = 0.0;
      }
    }
    if (K < 0.0) Bin[0] = -K;
  }
  // Determined after the filling, so layers just saturated no longer count as the table layer.
  int G = TableLayer(c, theta);
  if (baseflow >= 0.0) {
    const DrainedLayers drained = DrainToFieldCapacity(c, G, baseflow, dt, theta, Bout);
    baseflow -= drained.rest;
    // Layers drained to their limit lie above the table now; G = 3 with 3 layers passed and n = 5
    // gives 5.
    G = std::min(G + drained.passed, n);
  }
  return G;
}

double TrackGroundwaterTable(const LayerColumn& c, int G, double netOutflow, double dt, const double* theta,
                             double& thetaInTableLayer) {
  const double* z = c.z;
  if (netOutflow > 0.0) {
    const double lowered = thetaInTableLayer - netOutflow * dt / c.dz[G];
    thetaInTableLayer = std::max(lowered, FieldCapacity(c, G));
  }
  if (G == 1 && theta[1] > kSaturatedShare * c.theta_s[1]) return z[0];
  const double room = c.theta_s[G] - thetaInTableLayer;
  // Splits the layer into a saturated part below and a part at thetaInTableLayer above, keeping
  // its water. With theta_s 0.45, theta 0.35, thetaInTableLayer 0.25 and dz 0.2 the table stands
  // 0.1 m above z[G]. Almost no room left puts it at the layer top and avoids a division by nearly
  // zero.
  const double candidate = room > 1e-4 ? z[G] + (theta[G] - thetaInTableLayer) * c.dz[G] / room : z[G - 1];
  if (z[G] > candidate) return z[G];
  return G <= 1 ? candidate : std::min(z[G - 1], candidate);
}

}  // namespace tavrin::soil_column
