#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "soil/column/soil_column.h"
#include "soil/column/soil_column_arrays.h"
#include "tables/soil_hydraulics.h"
#include "tables/soil_table_entry.h"

// Soil entries and columns built in code for the column tests: uniform
// layers of one soil, retention tables from van Genuchten parameters or
// from given curves at the fixed suctions, and a column in hydrostatic
// equilibrium with its water table.

namespace tavrin::soil_column::testing {

inline SoilTableEntry UniformSoil(int n, double dz, double thetaS, double thetaR, double ksat) {
  SoilTableEntry soil(1);
  soil.LayerCount = n;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  soil.thickness.assign(size, dz);
  soil.theta_sat.assign(size, thetaS);
  soil.theta_res.assign(size, thetaR);
  soil.ksat.assign(size, ksat);
  soil.maxratio = 1000.0;
  soil.EvapMaxDepth = 0.1;
  soil.PMacroThresh = 1.0;  // macropores off unless a test sets them
  soil.MacroCapacity = 0.0;
  soil.MacroDepth = 0.0;
  soil.CapacityRedu = 1.0;
  soil.SoilDepth = n * dz;
  return soil;
}

// Van Genuchten (1980) and Mualem (1976) tables, alpha [1/m].
inline SoilTableEntry VanGenuchtenSoil(int n, double dz, double thetaS, double thetaR, double ksat, double alpha,
                                       double vgN) {
  SoilTableEntry soil = UniformSoil(n, dz, thetaS, thetaR, ksat);
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  soil.alpha.assign(size, alpha);
  soil.Par_n.assign(size, vgN);
  soil.Par_m.assign(size, 1.0 - 1.0 / vgN);
  soil.Par_tau.assign(size, 0.5);
  soil.CapacityIntervals = 1;
  BuildSoilLayerTables(soil);
  return soil;
}

// Gardner (1958) soil: K = Ks exp(-a s), theta = thetaR + (thetaS - thetaR)
// exp(-a s) at suction s, tabulated at the fixed suctions; a [1/m].
inline SoilTableEntry GardnerSoil(int n, double dz, double thetaS, double thetaR, double ksat, double a) {
  SoilTableEntry soil = UniformSoil(n, dz, thetaS, thetaR, ksat);
  std::array<double, 31> theta{};
  std::array<double, 31> kRel{};
  for (int i = 1; i <= kRetentionTablePoints; ++i) {
    const double e = std::exp(-a * kFixedSuctions[static_cast<std::size_t>(i)]);
    theta[static_cast<std::size_t>(i)] = thetaR + (thetaS - thetaR) * e;
    kRel[static_cast<std::size_t>(i)] = e;
  }
  theta[30] = thetaR;
  kRel[30] = 0.0;
  for (int layer = 0; layer <= n; ++layer) soil.BuildRetentionTablesFromValues(layer, theta, kRel);
  return soil;
}

// One column with its own stack columns, scratch and inputs.
struct Column {
  Column(const SoilTableEntry& entry, int landuseLayers = 0)
      : soil(entry),
        n(entry.LayerCount),
        theta(static_cast<std::size_t>(n) + 1, 0.0),
        h(static_cast<std::size_t>(n) + 1, 0.0),
        z(static_cast<std::size_t>(n) + 1, 0.0),
        q(static_cast<std::size_t>(n) + 1, 0.0),
        landuse(static_cast<std::size_t>(landuseLayers) + 1),
        scratch(n, landuseLayers) {
    z[0] = surface;
    for (int k = 1; k <= n; ++k) z[k] = z[k - 1] - soil.thickness[k];
    state.theta = theta.data();
    state.h = h.data();
    state.z = z.data();
    state.q = q.data();
    in.landuse = landuse.data();
    in.landuseLayers = landuseLayers;
    settings.cellSize = 100.0;
  }

  double Mid(int k) const { return (z[k - 1] + z[k]) / 2.0; }
  double Water() const {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += theta[k] * soil.thickness[k];
    return 1000.0 * sum;
  }

  // Hydrostatic equilibrium with the table at the top of layer
  // firstSaturated: theta from the suction above the table, heads all at
  // the table; groundwater_level and Theta_in_GWLEVEL as the initial state
  // sets them.
  void Equilibrium(int firstSaturated) {
    const double table = z[firstSaturated - 1];
    for (int k = 1; k <= n; ++k) {
      const double above = Mid(k) - table;
      theta[k] = above > 0.0 ? soil.GetTheta(k, above) : soil.theta_sat[k];
      h[k] = table;
    }
    state.groundwaterLevel = firstSaturated;
    state.groundwaterDistance = table - z[0];
    state.thetaInTableLayer = theta[firstSaturated - 1];
  }

  SoilColumnResult Step(IterationObserver observer = {}) {
    return ComputeSoilColumn(settings, soil, n, in, state, scratch, observer);
  }

  double surface = 100.0;
  SoilTableEntry soil;
  int n;
  std::vector<double> theta, h, z, q;
  std::vector<LanduseLayerInput> landuse;
  SoilColumnScratch scratch;
  SoilColumnState state;
  SoilColumnInputs in;
  SoilColumnSettings settings;
};

// A view on a column's arrays for calling the layer operations directly.
struct LayerArrays {
  explicit LayerArrays(Column& column)
      : o(column.theta), m(column.theta), p(column.theta), psi(column.theta.size(), 0.0),
        L(column.theta.size(), 0.0), EX(column.theta.size(), 0.0), IN(column.theta.size(), 0.0),
        work(column.theta.size(), 0.0) {
    c.n = column.n;
    c.soil = &column.soil;
    c.dz = column.soil.thickness.data();
    c.theta_s = column.soil.theta_sat.data();
    c.theta_r = column.soil.theta_res.data();
    c.z = column.z.data();
    c.v = column.soil.ksat.data();
    c.theta_o = o.data();
    c.theta_n = column.theta.data();
    c.theta_m = m.data();
    c.theta_p = p.data();
    c.psi_o = psi.data();
    c.h = column.h.data();
    c.q = column.q.data();
    c.L = L.data();
    c.EX = EX.data();
    c.IN = IN.data();
    c.ksatWork = work.data();
  }
  LayerArrays(const LayerArrays&) = delete;
  LayerArrays& operator=(const LayerArrays&) = delete;

  // Takes the column's current contents as start and mean contents.
  void Reload(const Column& column) { o = m = p = column.theta; }

  std::vector<double> o, m, p, psi, L, EX, IN, work;
  LayerColumn c;
};

}  // namespace tavrin::soil_column::testing
