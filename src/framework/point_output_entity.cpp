/*
 * Turns the text of one entity into a checked record that the collection can use without parsing
 * or placing points again. The keys are read first, then the counts are compared, the coordinates
 * converted to grid cells, the grid looked up and the levels tested against it. The order matters:
 * later loops index by point and need equal counts, and the level check needs the record index. A
 * bad count, point or level is reported through FailWith with its own code, while unreadable text
 * throws from the parsers.
 */
#include "framework/point_output_entity.h"

#include <array>
#include <cmath>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/model_object.h"
#include "framework/point_output_parsers.h"

namespace tavrin {

namespace {

// Grids of fluxes: their point values are the sums over the sub-steps.
constexpr std::array<std::string_view, 22> kAccumulatedFluxes = {"baseflow",
                                                                 "irrigation_amounts",
                                                                 "macropore_infiltration",
                                                                 "groundwater_recharge",
                                                                 "Capillar_Uprise",
                                                                 "Percolation",
                                                                 "DirectRunoffSiltingUp",
                                                                 "directflow",
                                                                 "interflow",
                                                                 "infiltration_excess",
                                                                 "total_infiltration",
                                                                 "drainage_flow",
                                                                 "river_infiltration",
                                                                 "river_exfiltration",
                                                                 "q_down",
                                                                 "SurfaceRoutingFluxes",
                                                                 "SurfaceRoutingTotalInput",
                                                                 "SurfaceRoutingQIn",
                                                                 "SurfaceRoutingQOut",
                                                                 "gw_flow_x_",
                                                                 "gw_flow_y_",
                                                                 "gw_leakage_"};

// Runs before the points are placed, because pointCount is later taken from Xcoords alone and used
// to index rows, columns and Level. Two X values with one Y value, for instance, would leave rows
// one short.
void CheckCounts(const SpecialOutputEntity& e, const PointOutputContext& c) {
  if (e.Xcoords.size() != e.Ycoords.size()) {
    FailWith(c.log, error_code::kSpecialOutputCoordinateCount,
             "FATAL: Error in section [special_output]: count of X coordinates dos not match the number of Y "
             "coordinates for entity ",
             e.ID);
  }
  // An entity without levels passes, but once a level is given the number must match: three points
  // with two levels fail.
  if (e.HasLevels() && e.Level.size() != e.Xcoords.size()) {
    FailWith(c.log, error_code::kSpecialOutputLevels,
             "FATAL: Error in section [special_output]: number of levels dos not match the number of X and Y "
             "coordinates for entity ",
             e.ID, ". EIther each point has a level or none has.");
  }
}

// The cell index 1..count, or 0 outside (compared as reals, so that no
// coordinate far outside, or not finite, is ever converted).
int CellIndex(double cells, int count) { return cells >= 1.0 && cells <= count ? static_cast<int>(cells) : 0; }

// Columns count from the left edge and rows from the top, both from 1, while y grows upwards. With
// xllcorner 1000, yllcorner 2000, cellsize 100, ncols 10 and nrows 10, the point x 1250, y 2250
// gives ceil(2.5) = 3 and 10 - floor(2.5) = 8, so column 3, row 8.
void PlacePoints(SpecialOutputEntity& e, const PointOutputContext& c) {
  for (std::size_t i = 0; i < e.Xcoords.size(); ++i) {
    const double x = e.Xcoords[i];
    // A point on the line between two columns belongs to the left one; one exactly on the left
    // border of the grid gives 0 and is rejected.
    const int column = CellIndex(std::ceil((x - c.xllcorner) / c.cellsize), c.ncols);
    if (column == 0) {
      FailWith(c.log, error_code::kSpecialOutputOutsideGrid, "FATAL: Error in section [special_output]: x-coordinate ",
               x, ", defined as point ", static_cast<long long>(i), " for entity ", e.ID,
               ", is located outside the actual grid.");
    }
    e.columns.push_back(column);
  }
  for (std::size_t i = 0; i < e.Ycoords.size(); ++i) {
    const double y = e.Ycoords[i];
    // A point on the line between two rows belongs to the upper one, so the lower border lies
    // inside the grid while the upper border gives row 0 and is rejected.
    const int row = CellIndex(c.nrows - std::floor((y - c.yllcorner) / c.cellsize), c.nrows);
    if (row == 0) {
      FailWith(c.log, error_code::kSpecialOutputOutsideGrid, "FATAL: Error in section [special_output]: y-coordinate ",
               y, ", defined as point ", static_cast<long long>(i), " for entity ", e.ID,
               ", is located outside the actual grid.");
    }
    e.rows.push_back(row);
  }
}

// A stack holds the levels 0..level count; a level outside them would
// read beside the stack, so it is rejected here rather than written as
// nodata every step.
void CheckLevels(const SpecialOutputEntity& e, const PointOutputContext& c) {
  // The record is null for an unregistered ID; then, as for a grid without a stack, only the test
  // for negative levels applies.
  const GridRecord* record = e.recordIndex != 0 && c.registry != nullptr ? &(*c.registry)[e.recordIndex] : nullptr;
  const bool stack = record != nullptr && record->stack != nullptr;
  for (std::size_t i = 0; i < e.Level.size(); ++i) {
    const int level = e.Level[i];
    if (level < 0) {
      FailWith(c.log, error_code::kSpecialOutputLevels, "FATAL: Error in section [special_output]: level ", level,
               ", defined as point ", static_cast<long long>(i), " for entity ", e.ID, ", is below 0.");
    }
    // levelCount itself is a valid level because the numbering starts at 0: with levelCount 3, the
    // levels 0 to 3 pass and 4 fails.
    if (stack && level > record->levelCount) {
      FailWith(c.log, error_code::kSpecialOutputLevels, "FATAL: Error in section [special_output]: level ", level,
               ", defined as point ", static_cast<long long>(i), " for entity ", e.ID,
               ", is beyond the stack, which holds the levels 0 to ", record->levelCount, ".");
    }
  }
}

}  // namespace

bool NamesAccumulatedFlux(std::string_view internalName) {
  for (std::string_view flux : kAccumulatedFluxes) {
    // The listed name may stand anywhere in the internal name, in the same case, so "gw_flow_x_"
    // also matches "gw_flow_x_1".
    if (internalName.find(flux) != std::string_view::npos) return true;
  }
  return false;
}

SpecialOutputEntity ReadSpecialOutputEntity(std::string_view text, const PointOutputContext& context) {
  SpecialOutputEntity e;
  e.ID = ParseWordValue(text, "ID");
  e.Symbol = ParseWordValue(text, "Symbol");
  e.Xcoords = ParseRealList(text, "Xcoords");
  e.Ycoords = ParseRealList(text, "Ycoords");
  // A missing Level key gives an empty list, which means points without levels; a missing ID or
  // Symbol throws instead.
  e.Level = ParseIntList(text, "Level");
  CheckCounts(e, context);
  PlacePoints(e, context);
  e.pointCount = static_cast<int>(e.Xcoords.size());
  // An ID that is not registered is no error: its points are written as nodata.
  e.recordIndex = context.owner != nullptr ? context.owner->FindGrid(e.ID) : 0;
  CheckLevels(e, context);
  // With a single sub-step the entity stays plain and takes its grid at the end of the step.
  // Otherwise Collect sums a flux over the sub-step calls, and the end-of-step call leaves that
  // sum alone.
  e.accumulate = context.subSteps > 1 && NamesAccumulatedFlux(e.ID);
  return e;
}

}  // namespace tavrin
