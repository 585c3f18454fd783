#pragma once

#include <vector>

#include "framework/unit_conversions.h"
#include "tables/soil_table_entry.h"

// The working arrays of one soil column (layers 1..n, index 0 as stated per
// array) that the layer operations share. Fluxes are positive upward [m/s],
// lengths and elevations [m], water contents volumetric [-].

namespace tavrin::soil_column {

inline constexpr double kFieldCapacitySuction = 3.45;  // suction of the drainable limit [m]
inline constexpr double kSaturatedShare = 0.9995;      // a layer above this share of theta_s counts as saturated
inline constexpr double kNodata = -9999.0;

// Views on the arrays of one column; the caller owns every array.
struct LayerColumn {
  int n = 0;
  const SoilTableEntry* soil = nullptr;
  const double* dz = nullptr;       // layer thicknesses of the soil type
  const double* theta_s = nullptr;  // saturated water content
  const double* theta_r = nullptr;  // residual water content
  const double* z = nullptr;        // z[0] surface, z[j] bottom of layer j
  const double* f = nullptr;        // liquid fraction; null = 1 everywhere
  const double* v = nullptr;        // saturated conductivity in use [m/s]
  double* theta_o = nullptr;        // content at the start of the inner step
  double* theta_n = nullptr;        // current iterate (the cell's theta)
  double* theta_m = nullptr;        // iteration mean
  double* theta_p = nullptr;        // provisional content of the storage correction
  double* psi_o = nullptr;          // suction of theta_o [m]
  double* h = nullptr;              // hydraulic heads at the midpoints [m]
  double* q = nullptr;              // q[j] across the bottom of layer j, q[0] the surface
  double* L = nullptr;              // lateral outflow (interflow and drains), >= 0
  double* EX = nullptr;             // exfiltration into the river, >= 0
  double* IN = nullptr;             // infiltration from the river, >= 0
  double* ksatWork = nullptr;       // scratch for the permafrost copy of the conductivities
  const double* fieldCapacity = nullptr;  // content at kFieldCapacitySuction per layer; null = looked up
  // Per interface j the retention intervals (2j: layer j, 2j + 1: layer
  // j + 1, both in the table of layer j) of the unlimited flux's last suction
  // lookups, where the next ones start; any values serve. Null = none kept.
  int* suctionIntervals = nullptr;
  // Per layer the retention interval of its last head lookup, likewise.
  int* headIntervals = nullptr;
  // Per interface j the conductivity intervals of its last lookups in the
  // table of layer j (3j: layer j's mean content, 3j + 1: layer j + 1's,
  // 3j + 2: layer j's iteration mean), likewise.
  int* kRelIntervals = nullptr;
};

// The content of layer j at the suction of the drainable limit: the
// column's copy, or the soil table's lookup.
inline double FieldCapacity(const LayerColumn& c, int j) {
  return c.fieldCapacity != nullptr ? c.fieldCapacity[j] : c.soil->GetTheta(j, kFieldCapacitySuction);
}

// The part of one land-use layer's root uptake that depends on its root
// depth, the layer geometry and the soil tables alone: the rooted layers
// and, for layers 1..rooted, the root fractions, the weights before any
// stress and the dry limits (see root_uptake.h).
struct RootProfile {
  int rooted = 0;
  double builtFor = 0.0;   // the root depth R it was built for [m]
  double rootDepth = 0.0;  // R raised to dz[1] [m]
  double* fraction = nullptr;
  double* weights = nullptr;
  double* dryLimits = nullptr;
};

// Per-thread scratch of the column computation: made once outside the
// cell loop for the largest layer and land-use layer counts, reused by
// every cell and inner step.
struct SoilColumnScratch {
  SoilColumnScratch(int layers, int landuseLayers)
      : theta_o(Size(layers)), theta_m(Size(layers)), theta_p(Size(layers)), psi_o(Size(layers)),
        L(Size(layers)), EX(Size(layers)), IN(Size(layers)), ET(Size(layers)), ES(Size(layers)),
        Bin(Size(layers)), Bout(Size(layers)), ksatWork(Size(layers)), rootFraction(Size(layers)),
        rootWeights(Size(layers)), extraction(Size(layers)), macroCapacity(Size(layers)),
        macroInflow(Size(layers)), fieldCapacity(Size(layers)), demand(Size(landuseLayers)), transpiration(Size(landuseLayers)),
        transpirationStep(Size(landuseLayers)), suctionIntervals(2 * Size(layers), 0),
        headIntervals(Size(layers), 0), kRelIntervals(3 * Size(layers), 0),
        rootProfiles(Size(landuseLayers)), rootProfileValues(3 * Size(layers) * Size(landuseLayers), 0.0) {}

  std::vector<double> theta_o, theta_m, theta_p, psi_o, L, EX, IN, ET, ES, Bin, Bout, ksatWork;
  std::vector<double> rootFraction, rootWeights, extraction, macroCapacity, macroInflow;
  std::vector<double> fieldCapacity;      // content at kFieldCapacitySuction of the cell's soil, k = 1..n
  std::vector<double> demand;             // Dk of the inner step [mm], k = 0..N
  std::vector<double> transpiration;      // Tk of the sub-step [mm], k = 0..N (the result)
  std::vector<double> transpirationStep;  // Tk of the inner step [mm]
  std::vector<int> suctionIntervals;      // LayerColumn::suctionIntervals
  std::vector<int> headIntervals;         // LayerColumn::headIntervals
  std::vector<int> kRelIntervals;         // LayerColumn::kRelIntervals
  // The root profiles of the land-use layers k = 0..N and their values
  // (fractions, weights and dry limits of layers 0..n, three runs per k).
  // The column sets rootProfilesKept for the inner steps of a sub-step after
  // the first, whose inputs and geometry stay the same: they take the
  // profiles built by the first. Any other caller leaves it false.
  std::vector<RootProfile> rootProfiles;
  std::vector<double> rootProfileValues;
  bool rootProfilesKept = false;
  double lastMeanSuction = 0.0;           // of the thread's last head computation [m] (the cell dump)

 private:
  static std::size_t Size(int count) { return static_cast<std::size_t>(count < 0 ? 0 : count) + 1; }
};

}  // namespace tavrin::soil_column
