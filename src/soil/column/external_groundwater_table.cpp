/*
 * Imposes a water table from outside on one column and reports the water this adds or removes.
 * ApplyExternalGWTableCell compares the external elevation with the current one and calls
 * LowerTable or RaiseTable, which change theta and the stored level and return metres of water.
 * Afterwards it updates the distance from the elevation actually applied. DrainablePoreVolume uses
 * the same drainable share but changes nothing.
 */
#include "soil/column/external_groundwater_table.h"

#include <algorithm>

#include "soil/column/soil_column_arrays.h"
#include "soil/column/groundwater_level.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

double Drainable(const SoilTableEntry& soil, int l) {
  return soil.theta_sat[static_cast<std::size_t>(l)] - soil.GetTheta(l, kFieldCapacitySuction);
}

// Lowers the table from Zgw (layer g) to E; returns the water removed [m].
double LowerTable(const SoilTableEntry& soil, int n, ExternalTableCell& cell, int g, double Zgw) {
  const double* z = cell.z;
  double* theta = cell.theta;
  const auto& d = soil.thickness;
  double E = cell.externalTable;
  int e = 0;
  for (int l = g; l <= n; ++l) {
    if (z[l] <= E) {
      e = l;
      break;
    }
  }
  // No layer bottom reaches down to E, so the table is clipped to the column bottom. The clipped
  // value is written back because the caller derives the new distance from it.
  if (e == 0) {
    E = z[n];
    cell.externalTable = E;
    e = n;
  }
  double V = 0.0;
  if (e == g) {
    // A drainable share of 0.15 and a fall of 0.2 m release 0.03 m; in a layer 0.5 m thick theta
    // drops by 0.06.
    V = Drainable(soil, g) * (Zgw - E);
    theta[g] -= V / d[static_cast<std::size_t>(g)];
  } else {
    // The first layer drains only from the old table down to its bottom, the layers between over
    // their full thickness, and the last from its top down to E.
    V = Drainable(soil, g) * (Zgw - z[g]);
    theta[g] -= V / d[static_cast<std::size_t>(g)];
    for (int l = g + 1; l <= e - 1; ++l) {
      theta[l] -= Drainable(soil, l);
      V += Drainable(soil, l) * d[static_cast<std::size_t>(l)];
    }
    const double last = Drainable(soil, e) * (z[e - 1] - E);
    theta[e] -= last / d[static_cast<std::size_t>(e)];
    V += last;
  }
  cell.groundwaterLevel = e;
  return V;
}

// Fills layer l by the given height of its pore space, never above
// saturation; returns the water it received [m].
double FillLayer(const SoilTableEntry& soil, double* theta, int l, double height) {
  const double phi = soil.theta_sat[static_cast<std::size_t>(l)];
  const double dz = soil.thickness[static_cast<std::size_t>(l)];
  const double before = theta[l];
  // The height fills its share of the space still empty: with phi 0.45, theta 0.25, dz 0.2 and
  // height 0.1, theta becomes 0.35 and 0.02 m is returned. The cap matters when E lies above the
  // surface and height exceeds dz.
  theta[l] = std::min(phi, theta[l] + height * (phi - theta[l]) / dz);
  return std::max(0.0, theta[l] - before) * dz;
}

// Raises the table from Zgw (layer i) to E; returns the water added [m].
double RaiseTable(const SoilTableEntry& soil, ExternalTableCell& cell, int i, double Zgw) {
  const double* z = cell.z;
  const double E = cell.externalTable;
  double* theta = cell.theta;
  if (i > 1 && E > z[i - 1]) {
    // Climbs to the layer whose top reaches E, or stops at layer 1; everything below it down to i
    // is filled completely.
    int v = i - 1;
    while (v > 1 && !(z[v - 1] >= E)) --v;
    double V = FillLayer(soil, theta, i, soil.thickness[static_cast<std::size_t>(i)]);
    for (int l = i - 1; l >= v + 1; --l) V += FillLayer(soil, theta, l, soil.thickness[static_cast<std::size_t>(l)]);
    V += FillLayer(soil, theta, v, E - z[v]);
    cell.groundwaterLevel = v;
    return V;
  }
  cell.groundwaterLevel = i;
  return FillLayer(soil, theta, i, E - Zgw);
}

}  // namespace

void ApplyExternalGWTableCell(const SoilTableEntry& soil, int n, ExternalTableCell& cell) {
  if (cell.externalTable <= kNodata) {
    cell.balance = 0.0;
    return;
  }
  // The distance is negative below the surface: z[0] = 10 and a distance of -1.5 give a table at
  // 8.5.
  const double Zgw = cell.z[0] + cell.groundwaterDistance;
  const int g = soil::GroundwaterLayerIndex(cell.groundwaterLevel, n);
  if (cell.externalTable < Zgw) {
    cell.balance = -kMmPerM * LowerTable(soil, n, cell, g, Zgw);
  } else {
    cell.balance = kMmPerM * RaiseTable(soil, cell, g, Zgw);
  }
  cell.baseflow = 0.0;
  cell.groundwaterDistance = cell.externalTable - cell.z[0];
}

double DrainablePoreVolume(const SoilTableEntry& soil, double groundwaterLevel, int n) {
  const int k = soil::GroundwaterLayerIndex(groundwaterLevel, n);
  double volume = 0.0;
  // Counts whole layers at their full drainable share, whatever they hold now; a level in the soil
  // type's last layer gives 0.
  for (int l = k; l <= soil.LayerCount - 1; ++l) {
    volume += kMmPerM * soil.thickness[static_cast<std::size_t>(l)] * Drainable(soil, l);
  }
  return volume;
}

}  // namespace tavrin::soil_column
