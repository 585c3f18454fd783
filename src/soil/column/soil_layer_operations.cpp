#include "soil/column/soil_layer_operations.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/same_bits.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

constexpr double kHeadTolerance = 0.001;  // [m]
constexpr int kBisectionTrials = 51;

double LiquidFraction(const LayerColumn& c, int j) { return c.f != nullptr ? c.f[j] : 1.0; }
double Midpoint(const LayerColumn& c, int j) { return (c.z[j - 1] + c.z[j]) / 2.0; }
double MeanContent(const LayerColumn& c, int j) { return (c.theta_o[j] + c.theta_m[j]) / 2.0; }

// The conductivity lookups of interface j, all in the table of layer j. The
// contents move little from one iteration to the next, so with intervals
// kept each lookup starts from its interval of the iteration before.
enum KRelSlot { kUpperMean = 0, kLowerMean = 1, kUpperIterate = 2 };

[[gnu::always_inline]] inline double KRelAt(const LayerColumn& c, int j, KRelSlot slot, double theta,
                                            double thetaMax) {
  int none = 0;
  int& interval = c.kRelIntervals != nullptr ? c.kRelIntervals[3 * j + slot] : none;
  return c.soil->GetKRelNear(j, theta, thetaMax, interval);
}

// The relative conductivity at the mean content of a layer in the table of
// the layer above, kept from one interface for the next.
struct KRelBelow {
  int layer = 0;  // 0 = none
  double value = 0.0;
};

// Ratio limit of neighbouring relative conductivities, both in the table
// of the upper layer j, then the harmonic mean near the table or the larger
// one well above it. The lookup of layer j's own content is the one of the
// interface above when layer j's table equals the table above it.
// Above the table layer the harmonic mean keeps a drier layer from drawing
// the table layer's water up at the table layer's conductivity. Where the
// table layer is the drier one, with a smaller share of its pores filled
// (the baseflow is taken from it first, down to 3.45 m suction, while the
// layers below stay saturated), that mean would be its low conductivity and
// close it to the water above, which then perches and runs off although the
// column has room: there the larger one is taken, as for the interfaces
// above it. Ice counts as water in the shares: a table layer filled with
// ice keeps its low conductivity.
double InterfaceConductivity(const LayerColumn& c, int j, int k, KRelBelow& kept) {
  const SoilTableEntry& soil = *c.soil;
  double ka = kept.layer == j && soil.SameKRelAsAbove(j)
                  ? kept.value
                  : KRelAt(c, j, kUpperMean, MeanContent(c, j), LiquidFraction(c, j));
  double kb = KRelAt(c, j, kLowerMean, MeanContent(c, j + 1), LiquidFraction(c, j + 1));
  kept = {j + 1, kb};
  const double ratio = soil.maxratio;
  if (ka > kb * ratio) {
    kb = ka / ratio;
  } else if (kb > ka * ratio) {
    ka = kb / ratio;
  }
  if (ka == 0.0) {
    ka = kb;
  } else if (kb == 0.0) {
    kb = ka;
  }
  const bool tableLayerDrier =
      j == k - 1 && MeanContent(c, j + 1) * c.theta_s[j] < MeanContent(c, j) * c.theta_s[j + 1];
  ka *= c.v[j];
  kb *= c.v[j + 1];
  if (k - 1 > j || tableLayerDrier) return std::max(ka, kb);
  const double denominator = kb * c.dz[j] + ka * c.dz[j + 1];
  if (ka == 0.0 && kb == 0.0) return 0.0;
  return ka * kb * (c.dz[j] + c.dz[j + 1]) / denominator;
}

// Lateral outflow of layer j above the table: interflow where the
// conductivity falls below the layer, the drain of the drain layer, both
// limited to the water above field capacity.
double LateralOutflow(const LayerColumn& c, const LayerFluxCell& cell, int j, double dt, double& drainage) {
  if (!(j < cell.groundwaterLayer && c.z[j] - c.h[j] < kFieldCapacitySuction)) return 0.0;
  const bool interflow = c.v[j] > c.v[j + 1];
  const double distance = cell.drainageDistance;
  const bool drained = cell.drainageLevel >= 1 && j == cell.drainageLevel && distance > 0.0 && distance != kNodata;
  if (!interflow && !drained) return 0.0;  // the lookup below only scales these two
  const double fieldCapacity = FieldCapacity(c, j);
  const double drainable = std::max(0.0, (c.theta_m[j] - fieldCapacity) * c.dz[j] / dt);
  const double kRel = KRelAt(c, j, kUpperIterate, c.theta_m[j], LiquidFraction(c, j));
  double lateral = 0.0;
  if (interflow) {
    lateral = kRel * c.v[j] * c.dz[j] * cell.flowDensity * std::min(1.0, cell.tanBeta);
  }
  if (drained) {
    const double drain = std::min(kRel * 2.0 * c.v[j] * c.dz[j] / distance * cell.cellSize / distance, drainable);
    drainage = drain;
    lateral += drain;
  }
  return std::min(lateral, drainable);
}

// Conductivities with the layers below the thaw depth frozen; the input of
// a frozen first layer is limited to the frozen conductivity.
void ApplyPermafrost(LayerColumn& c, const LayerFluxCell& cell, double& q0) {
  const auto& ksat = c.soil->GetLayerKsat();
  if (!cell.permafrost) {
    c.v = ksat.data();
    return;
  }
  double depth = 0.0;
  for (int l = 1; l <= c.n; ++l) {
    depth += c.dz[l];
    c.ksatWork[l] = depth > cell.thawDepth ? cell.reducedKsat : ksat[static_cast<std::size_t>(l)];
  }
  c.v = c.ksatWork;
  if (c.n >= 1 && c.dz[1] > cell.thawDepth && std::fabs(q0) > cell.reducedKsat) {
    q0 = std::copysign(cell.reducedKsat, q0);
  }
}

struct Storage {
  double theta1, theta2;
};

// Contents of layers j and j + 1 after the step with the flux qj across
// their boundary and the lateral outflow `lateral` of layer j. The layer
// values are read once, for the many trials of a bisection.
struct InterfaceStorage {
  InterfaceStorage(const LayerColumn& c, int j, double above, double below, double step)
      : qAbove(above), qBelow(below), dt(step), dzUpper(c.z[j - 1] - c.z[j]), dzLower(c.z[j] - c.z[j + 1]),
        thetaUpper(c.theta_o[j]), thetaLower(c.theta_o[j + 1]), lateralBelow(c.L[j + 1]) {}

  Storage After(double qj, double lateral) const {
    return {(qj - lateral - qAbove) * dt / dzUpper + thetaUpper, (qBelow - lateralBelow - qj) * dt / dzLower + thetaLower};
  }

  double qAbove, qBelow, dt;
  double dzUpper, dzLower;        // thicknesses from the boundary elevations
  double thetaUpper, thetaLower;  // theta_o of layers j and j + 1
  double lateralBelow;            // L[j + 1]
};

struct Heads {
  double h1, h2;
};

// The last suction looked up for the lower layer of an interface, in the
// table of `layer`. The content of layer j + 1 after the step is the same
// expression below interface j and above interface j + 1, so when
// interface j ends without a change of its flux, interface j + 1 starts
// from the same content and, in the same table, the same suction.
struct KnownSuction {
  int layer = 0;  // 0 = none
  double theta = 0.0;
  double suction = 0.0;
};

// The heads H1, H2 of layers j and j + 1 after the step, both suctions in
// the table of layer j. The trials of a bisection move the contents less
// and less, so their lookups first try the interval of the trial before.
struct HeadsAfterStep {
  const LayerColumn& c;
  int j;
  const InterfaceStorage& storage;
  double midUpper, midLower;
  int upperInterval = 0;  // of the last trial; 0 = none yet
  int lowerInterval = 0;

  bool SameTable(const KnownSuction& known) const {
    return known.layer >= 1 && (known.layer == j || (known.layer + 1 == j && c.soil->SameSuctionAsAbove(j)));
  }
  Heads Of(Storage t, KnownSuction& known) const {
    const double upper =
        SameTable(known) && SameBits(t.theta1, known.theta) ? known.suction : c.soil->GetSuction(j, t.theta1);
    const double lower = c.soil->GetSuction(j, t.theta2);
    known = {j, t.theta2, lower};
    return {midUpper - upper, midLower - lower};
  }
  // Of for the unlimited flux, whose contents move little from one
  // iteration of the column to the next: the lookups start from the
  // intervals of the interface's lookups in the iteration before.
  Heads OfKept(Storage t, KnownSuction& known, int* kept) const {
    if (kept == nullptr) return Of(t, known);
    const double upper = SameTable(known) && SameBits(t.theta1, known.theta)
                             ? known.suction
                             : c.soil->GetSuctionNear(j, t.theta1, kept[0]);
    const double lower = c.soil->GetSuctionNear(j, t.theta2, kept[1]);
    known = {j, t.theta2, lower};
    return {midUpper - upper, midLower - lower};
  }
  Heads At(double qj, double lateral, KnownSuction& known) const { return Of(storage.After(qj, lateral), known); }
  // At for a trial of the bisection.
  Heads AtTrial(double qj, double lateral, KnownSuction& known) {
    const Storage t = storage.After(qj, lateral);
    const double upper = SameTable(known) && SameBits(t.theta1, known.theta)
                             ? known.suction
                             : c.soil->GetSuctionNear(j, t.theta1, upperInterval);
    const double lower = c.soil->GetSuctionNear(j, t.theta2, lowerInterval);
    known = {j, t.theta2, lower};
    return {midUpper - upper, midLower - lower};
  }
};

// A bisection that reverses the heads at every trial halves the flux and
// the lateral outflow 51 times: it ends, exactly, at q0 / 2^51 and
// L0 / 2^51. The contents after the step are monotonic in the share of q0
// kept when q0 and q0 - L0 do not differ in sign, and the suction falls with
// the content, so the head difference at every trial lies between those of
// the unlimited flux (or the first trial) and the last trial: when both
// reverse the heads by more than the tolerance plus a margin far above the
// rounding of the heads, every trial does. The shares stay exact as long as
// the halved values are normal.
constexpr double kLastTrialShare = 0x1p-51;        // 2^-kBisectionTrials
constexpr double kSmallestHalvedValue = 0x1p-960;  // halved 51 times still normal
constexpr double kRoundingMargin = 1e-6;           // [m]

bool HalvesExactly(double value) { return value == 0.0 || std::fabs(value) >= kSmallestHalvedValue; }

bool HeadsMonotonicInTheShare(double q0, double l0) {
  const double kept = q0 - l0;
  if ((q0 > 0.0 && kept < 0.0) || (q0 < 0.0 && kept > 0.0)) return false;
  return HalvesExactly(q0) && HalvesExactly(l0) && HalvesExactly(kept);
}

bool ClearlyReverses(Heads after, bool falling) {
  constexpr double kBound = kHeadTolerance + kRoundingMargin;
  return falling ? after.h2 > after.h1 + kBound : after.h2 < after.h1 - kBound;
}

// Where q0 and q0 - L0 differ in sign (a lateral outflow larger than the
// flux it moves with), both contents move the same way with the share, and
// their head difference need not be monotonic; each head still is. So every
// trial's H1 lies between the H1 of the two ends, and its H2 between theirs:
// when the smaller H2 lies above the larger H1 by more than the bound (for
// falling heads; for rising ones the larger H2 below the smaller H1), every
// trial reverses.
bool EveryTrialReverses(Heads upperEnd, Heads lastTrial, bool falling) {
  constexpr double kBound = kHeadTolerance + kRoundingMargin;
  if (falling) return std::min(upperEnd.h2, lastTrial.h2) > std::max(upperEnd.h1, lastTrial.h1) + kBound;
  return std::max(upperEnd.h2, lastTrial.h2) < std::min(upperEnd.h1, lastTrial.h1) - kBound;
}

double LimitFluxOvershootKnowing(LayerColumn& c, int j, double qAbove, double qj, double qBelow, double dt,
                                 KnownSuction& known);

}  // namespace

int ActiveRangeEnd(const LayerColumn& c, int k, int offset, int s0) {
  int s = std::max(k + offset, s0);
  while (s < c.n && (c.IN[s + 1] > 0.0 || c.EX[s + 1] > 0.0)) ++s;
  return std::min(s + 2, c.n);
}

double ComputeHydraulicHeads(LayerColumn& c, int iteration, int s0, int k, double groundwaterTable) {
  const int end = ActiveRangeEnd(c, k, 0, s0);
  double meanSuction = 0.0;
  if (end < 1 || c.n < 2) return meanSuction;
  const SoilTableEntry& soil = *c.soil;
  // The mean contents move little from one iteration to the next: with
  // intervals kept, each lookup starts from the layer's last interval.
  int ownInterval = 0;
  for (int j = 1; j <= end && j < c.n; ++j) {
    const double fj = LiquidFraction(c, j);
    int& interval = c.headIntervals != nullptr ? c.headIntervals[j] : ownInterval;
    if (iteration == 0) c.psi_o[j] = soil.GetSuctionNear(j, fj * c.theta_o[j], interval);
    meanSuction = (soil.GetSuctionNear(j, fj * c.theta_m[j], interval) + c.psi_o[j]) / 2.0;
    const double mid = Midpoint(c, j);
    if (j < k) {
      c.h[j] = mid - meanSuction;
    } else if (j == k) {
      const bool tableInLayer = c.z[j - 1] >= groundwaterTable && groundwaterTable >= c.z[j];
      c.h[j] = tableInLayer ? groundwaterTable : mid - meanSuction;
    } else {
      c.h[j] = c.h[k] > mid ? c.h[k] : mid - meanSuction;
    }
  }
  return meanSuction;
}

void ComputeLayerFluxes(LayerColumn& c, const LayerFluxCell& cell, double& q0, double dt, LayerFluxTotals& totals) {
  const int k = cell.groundwaterLayer;
  ApplyPermafrost(c, cell, q0);
  c.q[0] = -q0;
  totals.drainage = 0.0;
  if (cell.groundwaterActive && cell.river != nullptr) RiverSoilExchange(c, *cell.river, k, dt, totals.river);

  int s = std::max(k + 1, cell.firstLayer);
  while (s < c.n && (c.IN[s + 1] > 0.0 || c.EX[s + 1] > 0.0)) ++s;
  const int last = std::min(s < c.n ? s : c.n - 1, c.n - 1);
  KRelBelow kept;
  for (int j = 1; j <= last; ++j) {
    double K = 0.0;
    const int clay = cell.clayLayer;
    if (clay > 0 && (j == clay || j + 1 == clay)) {
      K = KRelAt(c, j, j == clay ? kUpperMean : kLowerMean, MeanContent(c, clay), LiquidFraction(c, j)) * cell.clayKsat;
    } else if (k >= j) {
      K = InterfaceConductivity(c, j, k, kept);
    } else {
      K = c.v[j];
    }
    c.q[j] = LayerDarcyFlux(K, c.h[j], c.h[j + 1], c.dz[j], c.dz[j + 1]);
    c.L[j] = LateralOutflow(c, cell, j, dt, totals.drainage);
  }
  LimitLayerFluxes(c, last, dt);
}

void LimitLayerFluxes(LayerColumn& c, int last, double dt) {
  KnownSuction known;
  for (int j = 1; j <= last; ++j) c.q[j] = LimitFluxOvershootKnowing(c, j, c.q[j - 1], c.q[j], c.q[j + 1], dt, known);
}

double LimitFluxOvershoot(LayerColumn& c, int j, double qAbove, double qj, double qBelow, double dt) {
  KnownSuction none;
  return LimitFluxOvershootKnowing(c, j, qAbove, qj, qBelow, dt, none);
}

namespace {

double LimitFluxOvershootKnowing(LayerColumn& c, int j, double qAbove, double qj, double qBelow, double dt,
                                 KnownSuction& known) {
  const InterfaceStorage storage(c, j, qAbove, qBelow, dt);
  Storage t = storage.After(qj, c.L[j]);
  if (t.theta1 > c.theta_s[j] && qj > 0.0) {
    const double r = std::fabs((c.theta_s[j] - c.theta_o[j]) * storage.dzUpper / dt) / qj;
    qj = r < 1.0 ? r * qj : 0.0;
    t = storage.After(qj, c.L[j]);
  }
  HeadsAfterStep heads{c, j, storage, Midpoint(c, j), Midpoint(c, j + 1)};
  const bool falling = c.h[j] > c.h[j + 1];
  const bool rising = c.h[j] < c.h[j + 1];
  auto overshoots = [&](Heads after) {
    return (falling && after.h2 > after.h1 + kHeadTolerance) || (rising && after.h2 < after.h1 - kHeadTolerance);
  };
  const Heads start =
      heads.OfKept(t, known, c.suctionIntervals != nullptr ? c.suctionIntervals + 2 * j : nullptr);
  if (!overshoots(start)) return qj;

  const double q0 = qj;
  const double l0 = c.L[j];
  const bool monotonic = HeadsMonotonicInTheShare(q0, l0);
  const bool halves = HalvesExactly(q0) && HalvesExactly(l0) && HalvesExactly(q0 - l0);
  // Every trial's share lies between 1 (the start) and the last trial's,
  // so the start serves as the upper end as well as the first trial does.
  std::optional<Heads> lastTrial;  // looked up once, when needed
  auto allTrialsReverse = [&](Heads upperEnd) {
    if (!halves || !ClearlyReverses(upperEnd, falling)) return false;
    if (!lastTrial) lastTrial = heads.At(q0 * kLastTrialShare, l0 * kLastTrialShare, known);
    return monotonic ? ClearlyReverses(*lastTrial, falling) : EveryTrialReverses(upperEnd, *lastTrial, falling);
  };
  if (allTrialsReverse(start)) {
    c.L[j] = l0 * kLastTrialShare;  // what the 51 trials end at
    return q0 * kLastTrialShare;
  }
  double sign = -1.0;
  double step = 0.5;
  bool flag = true;
  double lateral = l0;  // L[j], written back when the bisection ends
  for (int trial = 1; trial <= kBisectionTrials; ++trial) {
    qj += q0 * sign * step;
    lateral += l0 * sign * step;
    const Heads after = heads.AtTrial(qj, lateral, known);
    if (overshoots(after)) {
      if (trial == 1 && allTrialsReverse(after)) {
        c.L[j] = l0 * kLastTrialShare;  // what the remaining 50 trials end at
        return q0 * kLastTrialShare;
      }
      if (!flag) {
        sign = -sign;
        flag = true;
      }
    } else {
      if (std::fabs(after.h2 - after.h1) <= kHeadTolerance) break;
      if (flag) {
        sign = -sign;
        flag = false;
      }
    }
    step /= 2.0;
  }
  c.L[j] = lateral;
  return qj;
}

struct LayerBoundaries {
  double& T;  // top, positive = leaving upward
  double& B;  // bottom, positive = entering from below
};

// Takes the excess B > 0 out of the lateral outflow or, with river
// exfiltration, out of EX; returns whether B could be placed.
bool TakeExcessFromOutflows(LayerColumn& c, int l, double& B, bool exfiltration, RiverTotals& totals) {
  if (c.L[l] > 0.0) {
    if (c.L[l] >= B) {
      c.L[l] -= B;
      B = 0.0;
    } else {
      B -= c.L[l];
      c.L[l] = 0.0;
    }
    return true;
  }
  if (exfiltration) {
    if (c.EX[l] >= B) {
      c.EX[l] -= B;
      totals.qex -= B;
      B = 0.0;
    } else {
      B -= c.EX[l];
      totals.qex -= c.EX[l];
      c.EX[l] = 0.0;
    }
    return true;
  }
  return false;
}

void CorrectOverflow(LayerColumn& c, int l, LayerBoundaries f, double E, bool infiltration, RiverTotals& totals) {
  double& T = f.T;
  double& B = f.B;
  if (T <= 0.0 && B > 0.0) {
    T += E;
    if (T > 0.0) {
      B -= T;
      T = 0.0;
      if (B < 0.0 && infiltration) {
        c.IN[l] += B;
        totals.qin += B;
        B = 0.0;
      }
    }
  } else if (T <= 0.0) {
    T += E;
    if (T > 0.0 && infiltration) {
      if (c.IN[l] < T) {
        T -= c.IN[l];
        totals.qin -= c.IN[l];
        c.IN[l] = 0.0;
      } else {
        c.IN[l] -= T;
        totals.qin -= T;
        T = 0.0;
      }
    }
  } else if (B >= 0.0) {
    B -= E;
    if (B < 0.0 && infiltration) {
      c.IN[l] += B;
      totals.qin += B;
      B = 0.0;
    }
  } else if (infiltration) {
    const double cut = std::min(c.IN[l], E);
    c.IN[l] -= cut;
    totals.qin -= cut;
  }
}

void CorrectUnderflow(LayerColumn& c, int l, LayerBoundaries f, double D, bool exfiltration, RiverTotals& totals) {
  double& T = f.T;
  double& B = f.B;
  if (T > 0.0 && B > 0.0) {
    T -= D;
    if (T < 0.0) {
      if (c.L[l] > 0.0) {
        c.L[l] += T;
        if (c.L[l] < 0.0) {
          T = c.L[l];
          c.L[l] = 0.0;
        } else {
          T = 0.0;
        }
      } else if (exfiltration) {
        if (c.EX[l] + T <= 0.0) {
          T += c.EX[l];
          totals.qex -= c.EX[l];
          c.EX[l] = 0.0;
        } else {
          c.EX[l] += T;
          totals.qex += T;
          T = 0.0;
        }
      }
    }
  } else if (T <= 0.0 && B > 0.0) {
    if (c.L[l] > 0.0) {
      c.L[l] -= D;
      if (c.L[l] <= 0.0) c.L[l] = 0.0;
    } else if (exfiltration) {
      const double cut = std::min(c.EX[l], D);
      c.EX[l] -= cut;
      totals.qex -= cut;
    }
  } else if (T > 0.0) {
    T -= D;
    if (T < 0.0) {
      B -= T;
      T = 0.0;
      if (B > 0.0) TakeExcessFromOutflows(c, l, B, exfiltration, totals);
    }
  } else {
    B += D;
    if (B > 0.0 && !TakeExcessFromOutflows(c, l, B, exfiltration, totals)) B = 0.0;
  }
}

}  // namespace

void CorrectFluxesForStorage(LayerColumn& c, int sweeps, int k, int s0, bool riverInfiltration,
                             bool riverExfiltration, double dt, RiverTotals& totals) {
  const int m = ActiveRangeEnd(c, k, 3, s0);
  // The corrections write through c's arrays; the views here read the same
  // ones without reloading them from c after every call.
  double* const q = c.q;
  double* const L = c.L;
  const double* const EX = c.EX;
  const double* const IN = c.IN;
  const double* const dz = c.dz;
  const double* const thetaO = c.theta_o;
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    bool changed = false;
    for (int l = m; l >= 1; --l) {
      LayerBoundaries f{q[l - 1], q[l]};
      const double p = (f.B - f.T - L[l] - EX[l] + IN[l]) * dt / dz[l] + thetaO[l];
      c.theta_p[l] = p;
      if (p > c.theta_s[l]) {
        const bool infiltration = riverInfiltration && IN[l] > 0.0;
        CorrectOverflow(c, l, f, (p - c.theta_s[l]) * dz[l] / dt, infiltration, totals);
        changed = true;
      } else if (p < c.theta_r[l]) {
        const bool exfiltration = riverExfiltration && EX[l] > 0.0;
        const double floor = std::min(thetaO[l], c.theta_r[l]);
        CorrectUnderflow(c, l, f, (floor - p) * dz[l] / dt, exfiltration, totals);
        changed = true;
      }
      if (L[l] < 0.0) L[l] = 0.0;
    }
    if (!changed) break;
  }
}

double UpdateWaterContents(LayerColumn& c, int iteration, int k, int s0, double dt) {
  const int m = ActiveRangeEnd(c, k, 0, s0);
  double largest = 0.0;
  // The first iterations take the mean of the last two contents; later ones
  // weight the running mean by the iterations past them, damping oscillation.
  constexpr int kPlainMeanIterations = 3;
  const int relaxation = iteration - kPlainMeanIterations;
  for (int j = 1; j <= m; ++j) {
    const double old = c.theta_n[j];
    const double updated = (c.q[j] - c.q[j - 1] - c.L[j] - c.EX[j] + c.IN[j]) * dt / c.dz[j] + c.theta_o[j];
    c.theta_n[j] = updated;
    largest = std::max(largest, std::fabs(old - updated));
    if (iteration <= kPlainMeanIterations) {
      c.theta_m[j] = (old + updated) / 2.0;
    } else {
      c.theta_m[j] = (relaxation * c.theta_m[j] + updated) / (relaxation + 1);
    }
  }
  return largest;
}

}  // namespace tavrin::soil_column
