#pragma once

#include <span>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/tracer_info.h"
#include "routing/reservoirs/waterlevel_volume_table.h"

// A reservoir that is a lake holds its water as ponding on the cells of
// "lake_codes" that carry its number N. The soil and the surface change
// that ponding during the step (rain, evaporation, exchange with the
// ground); at the start of its step the lake sums it into its volume and
// mixed concentrations and evens the level out over its cells, and after
// the release it writes the new level back:
//     ponding_i = 1000 (L - d_i) where L > d_i, else 0        [mm]
// with L the level that holds the volume V exactly, V = a sum max(0, L - d_i)
// (`LakeBed`); the table's interpolated level would bend the relation
// between two table levels and drain a resting lake.
//
// Substances in the ponding stand in level 0 of the soil's tracer stacks:
// an evaporating substance as its concentration c, any other as the
// amount c * ponding [mm], which the soil keeps when the water evaporates.
//
// A lake cell is a cell of its row's column range with a zone value other
// than nodata and the lake's code, so a cell outside the model never
// counts. The set-up finds them once, with their box; every pass of a step
// runs over them in row-major order. Main thread; no allocation after the
// set-up.

namespace tavrin {

class DiagnosticLog;

namespace error_code {
inline constexpr int kLakeLevelsDiffer = 213;     // a lake cell's DEM + max_ponding differs from the first one's
inline constexpr int kLakeOutsideSubbasin = 224;  // a lake cell in another subbasin, or a lake without cells
}  // namespace error_code

namespace routing {

// The registered grids of a lake; what may be missing is null.
struct LakeGrids {
  const Matrix* codes = nullptr;              // "lake_codes"
  Matrix* ponding = nullptr;                  // "ponding_storage" (or "ponding_storage_top") [mm]
  const Matrix* maxPonding = nullptr;         // "max_ponding_storage" [mm]
  const Matrix* zones = nullptr;              // "zonegrid_soilmodel"
  const Matrix* dem = nullptr;                // "[elevation_model]" [m a.s.l.]
  const Matrix* realTranspiration = nullptr;  // "real_transpiration1" [mm per step]
  const Matrix3D* qDown = nullptr;            // "q_down", level 0 [m/s]; may be missing
  const Matrix* baseflow = nullptr;           // "baseflow"; may be missing
  const Matrix* waterInput = nullptr;         // throughfall0, snowcover_outflow or precipitation [mm per step]
  std::vector<Matrix3D*> tracers;             // [k] "concstor_tracer_k_unsatzon_model", level 0; k = 1..n
};

// Where the lake lies in the model.
struct LakeGeometry {
  int rows = 0;
  int columns = 0;
  std::span<const RowSpan> rowSpans;  // [i] columns of row i in the zone grid; none: whole rows
  double cellsize = 0.0;              // [m]
  double nodata = -9999.0;            // of the zone grid
  std::span<const int> codeToIndex;   // [zone code] zone index
  int subbasinIndex = 0;              // zone index of the channel's subbasin
};

// First and last row and column of the lake cells.
struct LakeBox {
  int firstRow = 0, lastRow = -1;
  int firstColumn = 0, lastColumn = -1;
};

// The concentration of a cell's ponding from the value level 0 holds:
// amount form value / ponding (0 for a dry cell), else the value.
inline double PondConcentration(bool amount, double stored, double ponding) {
  if (!amount) return stored;
  return ponding > 0.0 ? stored / ponding : 0.0;
}
// The value level 0 holds for a concentration over the ponding [mm].
inline double PondStoredValue(bool amount, double concentration, double ponding) {
  return amount ? concentration * ponding : concentration;
}

// What the soil moved through the lake's wet cells in the step, booked for
// the balance only [m3]; the ponding already holds it.
struct LakeFluxes {
  double evapotranspiration = 0.0;  // ETR: real_transpiration1 a / 1000
  double precipitation = 0.0;       // PREC: water input a / 1000
  double ground = 0.0;              // QGW: q_down a s where |q_down| > 1e-10, else -baseflow a s
};

class Lake {
 public:
  // The grids and geometry handed over by the channel; tracers [t], t = 1..n.
  void Link(LakeGrids grids, const LakeGeometry& geometry, std::span<const TracerInfo> tracers, int tracerCount);
  bool Linked() const { return grids_.codes != nullptr; }

  // Finds the lake cells of N and builds and writes the waterlevel-volume
  // table ("W_V_Table_NN.dat" in the working directory). 213 for a cell
  // whose DEM + max_ponding / 1000 differs from the first cell's by more
  // than 0.01 m, 224 for a cell outside the subbasin (subbasinCode names it)
  // and for a lake without cells, 225 and 11 for the file.
  void Init(DiagnosticLog* log, int number, int subbasinCode);
  // Level of entry R of the table (top = 0), the bottom level with one
  // WARNING when R > E - 1.
  void SetOverflowLevel(DiagnosticLog* log, int ruleRows);

  double OverflowLevel() const { return overflowLevel_; }
  const WaterlevelVolumeTable& Table() const { return table_; }
  const LakeBed& Bed() const { return bed_; }
  const LakeBox& Box() const { return box_; }
  int CellCount() const { return bed_.Cells(); }

  // Table level of a volume and table volume of a level.
  double VolumeToLevel(double volume) const { return routing::VolumeToLevel(table_, volume); }
  double LevelToVolume(double level) const { return routing::LevelToVolume(table_, level); }

  // state[0] := the ponding water [m3]; state[k] := its volume-weighted
  // concentration of tracer k (0 without water).
  void StateFromPonding(std::span<double> state) const;
  // Writes the level that holds the volume to the ponding and the
  // concentrations state[1..n] to the tracers' level 0; returns the area
  // of the cells it left wet [m2].
  double SetLevel(double volume, std::span<const double> state);
  // The state of the first wet cell in row-major order: the volume its
  // level holds on the lake, its concentrations; zeros without a wet cell.
  void StateOfFirstWetCell(std::span<double> state) const;
  // Step part a, before the lake is evened out (s: step seconds).
  LakeFluxes StepFluxes(double stepSeconds) const;
  // StepFluxes and StateFromPonding in one pass over the cells.
  LakeFluxes StepFluxesAndState(double stepSeconds, std::span<double> state) const;
  // A: the area of the wet cells [m2].
  double WettedArea() const;

 private:
  // Calls visit(i, j) for every lake cell in row-major order; stops when
  // visit returns false.
  template <class Visit>
  void ForEachCell(Visit&& visit) const {
    for (const Cell& c : cells_) {
      if (!visit(c.row, c.column)) return;
    }
  }
  double CellArea() const { return geometry_.cellsize * geometry_.cellsize; }
  // What a wet cell adds to the state and the fluxes.
  void AddCell(int i, int j, double ponding, std::span<double> state) const;
  void DivideByVolume(std::span<double> state) const;
  void AddFluxes(int i, int j, double stepSeconds, LakeFluxes& f) const;

  struct Cell {
    int row = 0, column = 0;
  };
  std::vector<Cell> cells_;  // the lake cells of the box, row-major

  LakeGrids grids_;
  LakeGeometry geometry_;
  std::vector<char> amount_;  // [k] tracer k held as an amount
  int tracers_ = 0;
  int number_ = 0;
  LakeBox box_;
  LakeBed bed_;
  WaterlevelVolumeTable table_;
  double overflowLevel_ = 0.0;  // [m a.s.l.]
};

}  // namespace routing
}  // namespace tavrin
