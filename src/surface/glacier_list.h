#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"

// The glacier list of the dynamic glacier methods (11, 12, 13): one record
// per glacier code of "GlacierCodes" with its cell count, area, volume,
// elevation range and elevation bands. A band holds the changeable cells of
// its elevation interval: the cells whose glacier fraction the annual update
// may raise or lower (margin cells and partly covered cells).
//
// Volume and area follow the volume-area scaling V = c * A^gamma
// (Bahr, Meier and Peckham 1997), A in km2, V in km2 * m (10^6 m3).
//
// The snow model owns the grids; the list only holds references to them and
// to their cells (the bands), so a grid must keep its cells where they are
// while the list lives (moving a Matrix keeps them).

namespace tavrin::glacier {

namespace error_code {
inline constexpr int kGlacierInTwoSubbasins = 84;  // one glacier code in two subbasins
}  // namespace error_code

// Selects every glacier in the operations that take a code.
inline constexpr int kAllGlaciers = -1;
// Code of a cell that the annual update took from its glacier.
inline constexpr double kRemovedCellCode = -9999.0;
// Floors of the volume-area relation.
inline constexpr double kMinimumArea = 0.01;      // km2
inline constexpr double kMinimumVolume = 0.0543;  // km2 * m
// Unset elevation range of a record.
inline constexpr double kUnsetLowest = 10000.0;    // m
inline constexpr double kUnsetHighest = -10000.0;  // m
inline constexpr double kSquareMetresPerSquareKilometre = 1.0e6;

// The grids the list works on; all owned by the snow model.
struct GlacierGrids {
  Matrix* fraction = nullptr;              // GlacierizedCells, glacier fraction of the cell [0..1]
  Matrix* codes = nullptr;                 // GlacierCodes, glacier code (> 0) or negative for none
  const Matrix* fractionOld = nullptr;     // GlacierizedCellsOld, fraction before the annual update
  const Matrix* codesOld = nullptr;        // GlacierCodesOld, code before the annual update
  Matrix* massBalance = nullptr;           // GlacierMassBalance, cumulative [mm w.e.]
  const Matrix* oldMassBalance = nullptr;  // OldGlacierMassBalance, at the last evaluation [mm w.e.]
  Matrix* firnTotal = nullptr;             // 2-D grid of firn_WE_stack, total firn [mm w.e.]; null: no firn
  Matrix3D* firnStack = nullptr;           // [row][column][0..firnLevels], level 0 = sum of 1..firnLevels
  int firnLevels = 0;                      // firn_levels (the stack's level count once read)
  const Matrix* elevation = nullptr;       // [elevation_model] [m]
  const Matrix* soilZones = nullptr;       // zonegrid_soilmodel, subbasin code of the cell
};

// Geometry of the domain: rows 1..rows, columns 1..columns, each row within
// its span (a row without a span counts whole); a domain cell has a
// subbasin value other than nodata.
struct GlacierDomain {
  int rows = 0;
  int columns = 0;
  const std::vector<RowSpan>* rowSpans = nullptr;
  double nodata = -9999.0;
  double cellSize = 0.0;  // [m]
};

// The [ice_firn] values the list copies into every record.
struct GlacierListSettings {
  double VAscaling = 0.0;          // c of V = c * A^gamma [km2^(1-gamma) * m]
  double VAexponent = 1.0;         // gamma
  int numElevBands = 1;            // elevation bands per glacier
  int extraWeightFactorBand0 = 0;  // extra changes of the lowest band per band pass
};

// One elevation band; band 0 is the lowest. The three lists run in step:
// the fraction and code of one cell, and its exhausted flag (1: the cell
// cannot change further in the current direction).
struct ElevationBand {
  double lower = 0.0;  // [m]
  double upper = 0.0;  // [m]
  double width = 0.0;  // [m]
  long cellCount = 0;
  std::vector<double*> fractions;  // cells of GlacierizedCells
  std::vector<double*> codes;      // the same cells of GlacierCodes
  std::vector<int> exhausted;
};

struct GlacierRecord {
  int code = 0;
  double cellSize = 0.0;  // [m]
  long cellCount = 0;
  double area = 0.0;             // [km2]
  double volume = 0.0;           // [km2 * m]
  double referenceArea = 0.0;    // [km2], at the last evaluation
  double referenceVolume = 0.0;  // [km2 * m], at the last evaluation
  double scaling = 0.0;          // VAscaling
  double exponent = 1.0;         // VAexponent
  double lowest = kUnsetLowest;    // [m]
  double highest = kUnsetHighest;  // [m]
  int bandCount = 0;
  double cellsToAdd = 0.0;  // negative: cells to remove
  double remainder = 0.0;   // change of a band pass left unplaced [cells]
  long bandCellCount = 0;
  int extraWeightBand0 = 0;
  int subbasin = 0;
  double lostMassBalance = 0.0;        // [mm * cells]
  double remainingFraction = 0.0;      // [cells]
  double massBalanceAddition = 0.0;    // [mm] per cell
  std::vector<ElevationBand> bands;
};

// The glacier code of a GlacierCodes value (its integer part), or -1 for
// a negative, nodata or out-of-range value.
int GlacierCodeOf(double cellCode);

// Volume-area relation with its floors: the area is raised to 0.01 km2
// before the volume is formed, the volume to 0.0543 before the area is.
// Each writes the raised input back into the record.
void VolumeFromArea(GlacierRecord& record);  // area -> volume
void AreaFromVolume(GlacierRecord& record);  // volume -> area
// The same on the reference values (construction).
void ReferenceAreaFromReferenceVolume(GlacierRecord& record);

// Replaces the bands by band-count empty bands evenly spaced over
// [lowest, highest] (width 0 for a glacier of one elevation).
void BuildElevationBands(GlacierRecord& record);
// Empties every band (no cells) and the record's band cell count.
void EmptyBands(GlacierRecord& record);
// Puts the cell into the first band whose interval holds the elevation (the
// last band also takes elevations at or above the highest, band 0 those at
// or below the lowest); a cell that fits no band is not added.
void AddCellToBand(GlacierRecord& record, double* fraction, double* code, double elevation);

class GlacierList {
 public:
  GlacierList(const GlacierGrids& grids, const GlacierDomain& domain, const GlacierListSettings& settings,
              DiagnosticLog* log);

  // Snow model construction, after the glacier grids are registered (and
  // GlacierizedCellsOld/GlacierCodesOld copied): builds the list from
  // GlacierizedCells and GlacierCodes. Ends the run with code 84 when a
  // glacier lies in two subbasins.
  void BuildGlacierList();
  // Snow model construction, right after BuildGlacierList: every record's
  // volume from its area, the reference volume and area from it, its bands;
  // then the changeable cells into the bands.
  void InitializeVolumesAndBands();

  // Recounts cell count, area and elevation range of the selected glaciers
  // (the caller resets them first). Code kAllGlaciers selects all.
  void CountGlacierCells(int code);
  // Refills the bands of the selected glaciers with their changeable cells
  // from the grids; writes no grid.
  void UpdateGlacierGrids(int code);
  // Snow time step, in the update step right after UpdateGlacierAreas with
  // kAllGlaciers: spreads the mass balance of the lost glacier parts over the
  // remaining glacier cells of the same glacier (adds to GlacierMassBalance).
  void UpdateGlacierList(int code);

  // Position of the record of the code, or -1 when the code is not listed.
  int PositionOfCode(int code) const;
  GlacierRecord* RecordOfCode(int code);
  std::vector<GlacierRecord>& Records() { return records_; }
  const std::vector<GlacierRecord>& Records() const { return records_; }
  std::size_t GlacierCount() const { return records_.size(); }

  GlacierGrids& Grids() { return grids_; }
  const GlacierGrids& Grids() const { return grids_; }
  const GlacierDomain& Domain() const { return domain_; }
  DiagnosticLog* Log() const { return log_; }

  // Cell helpers shared with the annual update.
  // Visits the domain cells row by row (row 1 first), columns ascending.
  template <class Visit>
  void ForEachDomainCell(Visit visit) const {
    for (int i = 1; i <= domain_.rows; ++i) {
      const RowSpan span = ColumnsOfRow(i);
      for (int j = span.first; j <= span.last; ++j) {
        if (IsDomainCell(i, j)) visit(i, j);
      }
    }
  }
  bool IsDomainCell(int row, int column) const;
  RowSpan ColumnsOfRow(int row) const;
  double FirnTotal(int row, int column) const;
  // Selected: code kAllGlaciers and a listed code, or exactly the code.
  bool Selects(int selection, double cellCode) const;

 private:
  bool IsBorderCell(int row, int column) const;
  void TakeCellIntoList(int row, int column);
  void CountCellInRecord(GlacierRecord& record, int row, int column, bool widensRange) const;
  void FillBandsFirstScan(int selection);
  void FillBandsSecondScan(GlacierRecord& record);
  [[noreturn]] void FailTwoSubbasins(const GlacierRecord& record, int row, int column) const;

  GlacierGrids grids_;
  GlacierDomain domain_;
  GlacierListSettings settings_;
  DiagnosticLog* log_ = nullptr;
  std::vector<GlacierRecord> records_;
  std::map<int, int> positions_;  // glacier code -> position in records_
};

}  // namespace tavrin::glacier
