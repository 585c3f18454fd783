#pragma once

#include "soil/column/soil_column_arrays.h"

// Exchange of a river cell's soil layers with the river of its subbasin.
// Exfiltration after the river package of McDonald and Harbaugh (1988):
// QEX = kappa * (Z_gw - Z_b) * W / cellsize [m/s over the cell], kappa the
// leakage coefficient of the bed [1/s], Z_b the bed, W the river width;
// infiltration QIN = (Z_b + H_r - H_g) * kappa * W * cellsize [m3/s], H_r
// the water depth of the river, limited by the discharge the cell may take.

namespace tavrin::soil_column {

struct RiverCell {
  int interaction = 0;            // surface water interaction: 0 off, 1 exfiltration, >= 2 both ways
  int lakeSwitch = 0;             // lake model switch
  bool lakeCell = false;          // lake_codes holds a value
  double pondingStorage = 0.0;    // ponding_storage [mm]
  double depth = 0.0;             // river_depth below the surface [m]
  double width = 0.0;             // river_width [m]
  double kolmation = 0.0;         // kolmation, leakage coefficient [1/s]
  bool linked = false;            // river_links names a subbasin (value > 0)
  double flow = 0.0;              // flowm3s of the subbasin's record [m3/s]
  double speed = 0.0;             // speed of the record [m/s]
  double remaining = 0.0;         // discharge the cell may still take in this inner step [m3/s]
  double cellSize = 0.0;          // [m]
  double groundwaterDistance = 0.0;  // groundwater_distance [m, negative below]
};

struct RiverTotals {
  double qin = 0.0;  // infiltration from the river [m/s]
  double qex = 0.0;  // exfiltration into the river [m/s]
};

// Fills IN and EX of layers 1..n and the totals; k the groundwater layer.
void RiverSoilExchange(LayerColumn& c, const RiverCell& river, int k, double dt, RiverTotals& totals);

}  // namespace tavrin::soil_column
