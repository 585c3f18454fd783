#pragma once

// The column's coupling to water tables outside it: the water an external
// model's table adds or removes when it is imposed on a column, and the
// drainable pore volume of the saturated part of a column. One cell each;
// the module loops over its cells.

namespace tavrin {
class SoilTableEntry;
}

namespace tavrin::soil_column {

struct ExternalTableCell {
  const double* z = nullptr;         // geodetic_heads of the cell, levels 0..n
  double* theta = nullptr;           // theta of the cell, levels 1..n
  double groundwaterLevel = 0.0;     // groundwater_level (in/out)
  double groundwaterDistance = 0.0;  // groundwater_distance [m] (in/out)
  double externalTable = 0.0;        // GWTableExtern [m] (in/out: clipped to the column bottom)
  double baseflow = 0.0;             // baseflow (out: 0)
  double balance = 0.0;              // Balance [mm] (out: water added, negative when removed)
};

// Imposes the external table on one computed cell; a table at or below
// nodata leaves the column alone with Balance 0. Lowering drains the layers
// down to their content at 3.45 m suction; raising fills them, never above
// saturation, and books the water they received.
void ApplyExternalGWTableCell(const SoilTableEntry& soil, int n, ExternalTableCell& cell);

// Water that can be drained from the saturated part of the column [mm]:
// layers from the groundwater layer to the last but one of the soil type.
double DrainablePoreVolume(const SoilTableEntry& soil, double groundwaterLevel, int n);

}  // namespace tavrin::soil_column
