#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// The physics of one groundwater cell: leakage between two layers, the
// transmissivity between two neighbouring cells, and the new head of a cell
// in a relaxed Gauss-Seidel sweep of the time-weighted finite-difference
// balance (block-centred finite differences as in McDonald and Harbaugh
// 1988; successive over-relaxation after Young 1971). Heads, thicknesses
// and elevations in m, conductivities in m/s, transmissivities in m2/s,
// leakage coefficients in 1/s, times in s. No registry, no I/O, no
// allocation.

namespace tavrin::groundwater {

// Half of the head rise above a layer top that counts a cell as saturated
// to its top [m].
inline constexpr double kSaturatedMargin = 0.01;
// The largest head difference that drives leakage [m].
inline constexpr double kLeakageHeadLimit = 1.0;
// Share of a confined cell's head change that counts for convergence.
inline constexpr double kConfinedChangeDivisor = 5.0;

// Leakage lambda from the lower layer (head t, top u) up into the upper
// layer (head h) [m/s], kappa the leakage coefficient [1/s]:
//   lower layer not full and not pushing up (t <= h, t < u):
//       w = 0 when h < u, else max(-1, u - h)  (the upper water drains into it)
//   otherwise w = t - h limited to -1..1;
//   lambda = kappa w.
inline double Leakage(double lowerHead, double upperHead, double lowerTop, double coefficient) {
  double w = 0.0;
  if (lowerHead <= upperHead && lowerHead < lowerTop) {
    const double v = lowerTop - upperHead;
    w = v > 0.0 ? 0.0 : std::max(-kLeakageHeadLimit, v);
  } else {
    w = std::clamp(lowerHead - upperHead, -kLeakageHeadLimit, kLeakageHeadLimit);
  }
  return w * coefficient;
}

// A cell as its transmissivity towards one neighbour sees it.
struct TransmissivityCell {
  double thickness = 0.0;         // b [m]
  double thawedThickness = 0.0;   // b*: b less the frozen part (layer 1), else b [m]
  double head = 0.0;              // h [m]
  double upperLimit = 0.0;        // u [m]
  double conductivity = 0.0;      // k in the direction [m/s]
  double glacier = 0.0;           // share g, 0..1
};

// The neighbour east or south of the cell.
struct TransmissivityNeighbour {
  bool exists = false;            // inside the grid, a domain cell, of the same zone under switch 3
  double thickness = 0.0;         // b' [m]
  double reducedThickness = 0.0;  // bE or bS: 0 under a full glacier, less its frozen part [m]
  double head = 0.0;              // [m]
  double upperLimit = 0.0;        // [m]
  double conductivity = 0.0;      // [m/s]
  double glacier = 0.0;           // its glacier value
};

// Transmissivity between the cell and its neighbour [m2/s], the harmonic
// mean T = 2 N Q / (N + Q) of the own term N and the neighbour's term Q:
//   N = bx k (0 under any glacier), bx = b when the cell is saturated to its
//       top (h above u + 0.01 in x, at or above it in y), else h - u + b*;
//   Q = b' k' (0 without neighbour or under a neighbour's glacier), b' the
//       neighbour's thickness when it is saturated to its top, else its
//       head - its top + bE.
// A dry side (term <= 0) takes the other side's term only when water flows
// into it: a dry cell can fill from a higher neighbour, a dry neighbour
// from a higher cell.
inline double Transmissivity(const TransmissivityCell& cell, const TransmissivityNeighbour& next, bool xDirection) {
  const bool saturated =
      xDirection ? cell.head > cell.upperLimit + kSaturatedMargin : cell.head >= cell.upperLimit + kSaturatedMargin;
  const double saturatedThickness = saturated ? cell.thickness : cell.head - cell.upperLimit + cell.thawedThickness;
  double own = cell.glacier == 0.0 ? saturatedThickness * cell.conductivity : 0.0;
  const bool open = next.exists && next.glacier <= 0.0;
  double neighbour = 0.0;
  if (open) {
    const double b = next.head >= next.upperLimit + kSaturatedMargin
                         ? next.thickness
                         : next.head - next.upperLimit + next.reducedThickness;
    neighbour = b * next.conductivity;
  }
  if (own <= 0.0) {
    own = neighbour > 0.0 && next.head > cell.head && cell.conductivity > 0.0 && cell.glacier == 0.0 ? neighbour : 0.0;
  }
  if (neighbour <= 0.0) {
    neighbour = open && own > 0.0 && cell.head > next.head && next.conductivity > 0.0 ? own : 0.0;
  }
  const double sum = own + neighbour;
  return sum > 0.0 ? 2.0 * own * neighbour / sum : 0.0;
}

// One cell of a sweep. Neighbour heads are time-weighted,
// h^_j = (1 - alpha) h°_j + alpha h_j, with the newest values of the sweep.
struct SweepCell {
  double startHead = 0.0;  // h° [m]
  double storage = 0.0;    // s [-]
  double area = 0.0;       // A = dx dy [m2]
  double dt = 0.0;         // [s]
  double sources = 0.0;    // R: leakage and fixed flux [m/s]
  double alpha = 1.0;
  double conductanceNorth = 0.0, conductanceSouth = 0.0;  // (dx/dy) Ty [m2/s]
  double conductanceEast = 0.0, conductanceWest = 0.0;    // (dy/dx) Tx [m2/s]
  double headNorth = 0.0, headSouth = 0.0, headEast = 0.0, headWest = 0.0;  // h^ [m]
};

// The terms of a cell's balance that stay fixed through the sweeps of a
// sub-step (its start head, storage, sources and conductances do not
// change while the layer is solved), so that a sweep reads them from one
// record instead of a dozen grids:
//   constant  = A (s h°/dt + R)
//   startTerm = (1 - alpha) sum_j T_j h°
//   diagonal  = alpha sum_j T_j + s A / dt
struct SweepCoefficients {
  double constant = 0.0;   // [m3/s]
  double diagonal = 0.0;   // [m2/s]
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;  // conductances T_j [m2/s]
  double startTerm = 0.0;  // [m3/s]
};

inline SweepCoefficients CoefficientsOf(const SweepCell& c) {
  SweepCoefficients k;
  const double sumT = c.conductanceEast + c.conductanceWest + c.conductanceNorth + c.conductanceSouth;
  k.constant = c.area * (c.storage * c.startHead / c.dt + c.sources);
  k.diagonal = c.alpha * sumT + c.storage * c.area / c.dt;
  k.north = c.conductanceNorth;
  k.south = c.conductanceSouth;
  k.east = c.conductanceEast;
  k.west = c.conductanceWest;
  k.startTerm = (1.0 - c.alpha) * sumT * c.startHead;
  return k;
}

// The head h* that closes the cell balance
//   s A (h* - h°) / dt = sum_j T_j (h^_j - h^) + A R,  h^ = alpha h* + (1 - alpha) h°:
//   h* = [A (s h°/dt + R) + sum_j T_j h^_j - (1 - alpha) sum_j T_j h°] / (alpha sum_j T_j + s A / dt),
// from the cell's fixed terms and its neighbours' time-weighted heads h^_j.
inline double BalancedHead(const SweepCoefficients& k, double headNorth, double headSouth, double headEast,
                           double headWest) {
  const double numerator = k.constant + k.north * headNorth + k.south * headSouth + k.east * headEast +
                           k.west * headWest - k.startTerm;
  return numerator / k.diagonal;
}

// With alpha = 1 the start term is zero and the neighbours' heads are their
// current ones.
inline double BalancedHeadImplicit(const SweepCoefficients& k, double headNorth, double headSouth, double headEast,
                                   double headWest) {
  const double numerator =
      k.constant + k.north * headNorth + k.south * headSouth + k.east * headEast + k.west * headWest;
  return numerator / k.diagonal;
}

inline double BalancedHead(const SweepCell& c) {
  return BalancedHead(CoefficientsOf(c), c.headNorth, c.headSouth, c.headEast, c.headWest);
}

// The adaptive relaxation factor from the last two changes of the cell:
//   omega = 1 + (h* - h) / (h - h_p), 1 when h_p = h or omega <= 0, at most 2.
inline double AdaptiveFactor(double before, double balanced, double sweepHead) {
  if (sweepHead == before) return 1.0;
  const double omega = 1.0 + (balanced - before) / (before - sweepHead);
  if (omega <= 0.0) return 1.0;
  return std::min(omega, 2.0);
}

// A sum of adaptive relaxation factors that is exact, so that it does not
// depend on the order in which the cells are added (tiles, threads). Every
// factor AdaptiveFactor gives is 1 + q rounded, at most 2, or 1: a whole
// multiple of 2^-53 in (0, 2] (1 + q is exact for -1 <= q <= -1/2 and
// rounded to a double of [1/2, 2] otherwise). The sum is kept as a count
// of such units; a factor that is not a number makes the sum one.
class RelaxationFactorSum {
 public:
  static constexpr double kUnitsPerFactor = 0x1p53;

  void Add(double factor) {
    if (factor == factor) {
      units_ += static_cast<std::uint64_t>(factor * kUnitsPerFactor);
    } else {
      notANumber_ = true;
    }
  }
  void Add(const RelaxationFactorSum& other) {
    units_ += other.units_;
    notANumber_ = notANumber_ || other.notANumber_;
  }
  // The sum rounded once to the nearest double.
  double Value() const {
    return notANumber_ ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(units_) / kUnitsPerFactor;
  }

 private:
  using Units = unsigned __int128;  // 2^54 per factor: room for 2^74 factors
  Units units_ = 0;
  bool notANumber_ = false;
};

// The water volumes of a cell over one sub-step [m3]: what the saturated
// part held at the start and what each side brought in (negative: took out).
struct CellVolumes {
  double own = 0.0;  // v = dx dy S1 max(0, b_s)
  double north = 0.0, east = 0.0, south = 0.0, west = 0.0;
  double above = 0.0, below = 0.0;
  double Total() const { return own + north + east + south + west + above + below; }  // Rtot
};

inline double RelaxedHead(double before, double balanced, double omega) {
  return omega != 1.0 ? before + omega * (balanced - before) : balanced;
}

}  // namespace tavrin::groundwater
