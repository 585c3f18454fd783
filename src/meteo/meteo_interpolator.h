#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/hru_list.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "meteo/bicubic_splines.h"
#include "meteo/distance_methods.h"
#include "meteo/elevation_regression.h"
#include "meteo/grid_list.h"
#include "meteo/interpolation_settings.h"
#include "meteo/nearest_station_memo.h"
#include "meteo/lookup_stations.h"
#include "meteo/regression_file.h"
#include "meteo/spline_mesh.h"
#include "meteo/station_file.h"
#include "meteo/station_mesh.h"

// The interpolator of one meteorological variable of [meteo_names]: it reads
// its section "[<variable>]" and its station file, steps record by record
// through the simulated period, and every step computes the variable's grid
// (registered under the variable's name) with its zonal statistic. The
// first interpolator of a run is the model clock: the application takes the
// date of every step from it.
//
// Methods: 1 distance weighting, 2 regression file, 3 regression file with
// distance weighting, 4 nearest station, 5 bilinear look-up on a station
// mesh, 6 the same of two files combined with the elevation, 7 bicubic
// splines on the mesh, 8 the same of two files combined with the elevation,
// 9 a list of ready-made grids, 10 elevation regression fitted every step,
// 11 the same with distance weighting, 12 nearest station with lapse rate.

namespace tavrin {

namespace error_code {
inline constexpr int kInterpolatorSetup = 103;  // construction failed for a reason without its own code
inline constexpr int kInterpolationDate = 52;   // the step's date differs from the interpolator's
inline constexpr int kStationFileDates = 73;    // the station files of one interpolator disagree
inline constexpr int kNoCellWeights = 74;       // "RelCellArea" is not registered
}  // namespace error_code

class meteointerpol : public modelobject {
 public:
  // resultRecord: the free registry record for the result grid; start: the
  // first date of the run. Any failure logs its FATAL entry and throws its
  // code (103 for a failure without a code of its own).
  meteointerpol(DiagnosticLog* log, StatisticsTable& statistics, int capacity, std::string name,
                const SubModelSettings& settings, int resultRecord, const RegionTable* regions, const ModelDate& start);
  ~meteointerpol() override;
  meteointerpol(const meteointerpol&) = delete;
  meteointerpol& operator=(const meteointerpol&) = delete;

  std::string variableName;     // as named in [meteo_names]
  int interpolationMethod = 0;  // 1..12

  // Releases the grids, their registry records and the statistic.
  void ReleaseMemory() override;
  // 1: warn about cells without a station within the search radius.
  virtual void SetSearchRadiusWarning(int flag) { searchRadiusWarning_ = flag; }
  // Shift from the hour of a record to the end of its step [h].
  virtual void SetTimeStepHours(double hours) { timeStepEndShift_ = hours; }

  // --- inputs (meteo_interpolator_inputs.cpp) --------------------------------
  // The date of the current record.
  virtual void GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) const;
  // Moves every input to its next record; 73 when two station files disagree.
  virtual void ReadNextTimeStep();
  // 1 once the inputs are exhausted or the end date is reached.
  virtual int EndOfData() const { return endOfData_; }
  // Makes the current date the end date: the next read ends the data.
  virtual void SetStopDate();
  // Every input back to the start record (spin-up repetitions).
  virtual void RewindInputs();
  // Whether the next ReadNextTimeStep delivers a record, and its date;
  // false where the data end (or the end date is reached) instead. The
  // current record stays current.
  virtual bool PeekNextDate(ModelDate& next);
  // The current record lies at or after the end date of the run.
  bool AtEndDate() const { return DateKey(currentDate_) >= EndDateKey(); }

  // --- time step (meteo_interpolator_step.cpp) -------------------------------
  // Computes the result grid for the date (52 when it is not the date of the
  // current record) and adds it to the statistic.
  virtual void RunTimeStep(const ModelDate& date);
  // Writes the result grid and its period outputs as its write code asks.
  virtual void WriteResultGrid();
  // Appends the buffered statistics rows to the statistics file.
  virtual void FlushStatistics();
  // Methods 10 and 11: fits the elevation regression of this step to the
  // current values of station file 0.
  virtual void ElevationRegression(int file);

  // --- value at a point (meteo_interpolator_point.cpp) ------------------------
  // The interpolator's value at map coordinates (x, y) and elevation z [m],
  // post-processed as a cell (without scaling grid), or a value below -N
  // when there is none. work: scratch of at least the station count of file
  // 0 plus 1 (ScratchSize()). Refreshes the scenario values of the current day; never call it
  // while the cell loop runs.
  double ValueAtPoint(std::span<double> work, double x, double y, double z);

  const InterpolationSettings& Settings() const { return settings_; }
  // Methods 2 and 10: the regression alone; methods 3 and 11 mix it with
  // the distance weighting.
  bool UsesRegressionOnly() const;
  bool UsesRegression() const;
  // Doubles of the scratch that ValueAtPoint and the cell loop need.
  std::size_t ScratchSize() const { return scratchCount_; }
  // The regression of the current step: fitted (methods 10 and 11) or the
  // current record of the regression file (methods 2 and 3).
  ElevationRegressionSet& RegressionSet() { return regression_; }
  const StationFile& Stations(int file) const { return *stationFiles_.at(static_cast<std::size_t>(file)); }
  StationFile& Stations(int file) { return *stationFiles_.at(static_cast<std::size_t>(file)); }
  const Matrix& ResultGrid() const { return resultGrid_; }
  int ResultGridIndex() const { return resultGridIndex_; }

 private:
  // --- construction (meteo_interpolator.cpp) ---------------------------------
  void Construct(const SubModelSettings& settings, StatisticsTable& statistics, int capacity);
  void TakeResponseUnitGrids();
  void TakeCoordinateGrids();
  void ReadInterpolationSection();
  void RegisterResultGrid();
  void ReadFirstScenarioGrid();
  void CreateStatistic(StatisticsTable& statistics, int capacity);
  bool UsesStationFiles() const;
  bool UsesRegressionFile() const;
  bool UsesMesh() const;
  bool UsesTwoFiles() const;
  void OpenStationFiles();
  void ReadNextStationRecords();
  void SizeScratch();
  // The second file of methods 6 and 8 must hold the stations of the first.
  void CheckSameStations(const StationFile& second, const StationFile& first) const;
  void SetUpDistanceMethods();

  // --- method inputs and working data (meteo_interpolator_methods.cpp) -----
  void OpenRegressionFile();
  void NextRegressionRecord();
  void OpenGridList();
  // Methods 5 to 8: the mesh direction replaces the anisotropy settings.
  void TakeMeshOrientation();
  void SetUpMeshMethods();
  void SetUpSplines();
  // Methods 7 and 8: the splines of the current station values.
  void ComputeSplines();
  void ReleaseMethodData();
  // Registers and fills "CoordXRot_<variable>" and "CoordYRot_<variable>".
  void RotatedCoordinateGrids();
  void CheckAnisotropy();
  void TakeScalingGrid();
  const Matrix& RegisteredGrid(const char* internalName);

  // --- time step (meteo_interpolator_step.cpp) -------------------------------
  void CheckDateOfCall(const ModelDate& date) const;
  void WriteTimeLine(const ModelDate& date);
  void UpdateScenario(const ModelDate& date);
  void ReadScenarioGrid(int month);
  // The stations of a record that are all equal, with their common value
  // per file.
  struct CommonRecord {
    bool allEqual = false;
    bool valid = false;  // every file has a valid common value
    std::array<double, 2> value{};
  };
  void PrepareWholeGrid();
  // The first valid value of the station file when its values are all equal.
  bool CommonStationValue(int file, double& value) const;
  CommonRecord CommonValuesOfRecord() const;
  void InterpolateCells();
  void InterpolateRow(int row, std::span<double> scratch, const CommonRecord& common);
  std::span<double> ThreadScratch(int thread);
  // The thread's two rows of work for the row forms of the distance methods.
  std::span<double> ThreadRowWork(int thread);
  // The distance method's values of the row's span (the cells that do not
  // take them included) where the method takes them for every computed
  // cell, from the row form; null otherwise.
  const double* DistanceValuesOfRow(int row, const RowSpan& span, std::span<double> work);
  bool UsesNearestStation() const;
  // The common value of the cell when the stations of the record are all
  // equal; false when the cell must keep its previous value.
  bool CommonCellValue(int row, int column, const CommonRecord& common, double& value) const;
  // rowValue: the cell's value from DistanceValuesOfRow, or null.
  double InterpolateCell(int row, int column, std::span<double> scratch, const double* rowValue) const;
  double WeightedByDistance(std::span<double> scratch, double x, double y) const;
  double WeightedByDistance(int file, std::span<double> scratch, double x, double y) const;
  double RegressionAtCell(int row, int column) const;
  double LookupValue(int file, int row, int column, std::span<double> scratch, double x, double y) const;
  // The cell of a point, held to the grid.
  void CellOfPoint(double x, double y, int& row, int& column) const;
  double WeightedAtPoint(std::span<double> work, double x, double y) const;
  RotatedPoint FramePoint(double x, double y) const;
  double RawValueAtPoint(std::span<double> work, double x, double y, double z, int row, int column) const;
  // Scaling factor, limits and scenario change of a valid value.
  double ScaleLimitAndChange(double value, int row, int column, double x, double y) const;
  double NearestWithLapseRate(int row, int column) const;
  // Methods 7, 8 and 9 at a point: the nearest station to the point's cell.
  double NearestToCellAtPoint(int file, std::span<double> work, int row, int column) const;
  // Methods 3 and 11: the regression mixed with the distance weighting.
  double RegressionWithDistanceWeighting(double regression, double weighted) const;
  void WarnNoStationInReach(TextPiece prefix, double x, double y) const;
  // Scaling factor, limits, scenario change and scaling grid of one cell.
  double PostProcess(int row, int column, double value) const;
  // The scenario change at a cell (grids) or at map coordinates (table rows).
  double ScenarioValue(int row, int column, double x, double y) const;
  void RefreshScenarioDay(const ModelDate& date);
  // The cells of a row the step computes: domain cells of this instance,
  // and where response units are copied, only the masters.
  struct ComputedCellsOfRow {
    const double* zones;
    const double* regions;
    const double* masters;  // null without the response-unit copy
    double nodata;
    double instance;
    bool operator()(int column) const {
      return zones[column] != nodata && regions[column] == instance &&
             (masters == nullptr || masters[column] != nodata);
    }
  };
  ComputedCellsOfRow ComputedCellsOf(int row) const;
  // The cells of the row that count, into the statistic's row sums.
  void AddRowToStatistic(int row);
  // The rows' sums into the statistic, after the cell loop.
  void AddStepToStatistic(const ModelDate& date);
  void CopyCellsFromMasters();
  bool CountsInStatistic(int row, int column) const;
  void CopyFromMaster(int row, int column);

  InterpolationSettings settings_;
  DistanceWeighting weighting_;
  LapseSettings lapse_;
  ElevationRegressionSet regression_;  // as the cell loop passes it: one lapse rate without a fixed upper one
  ModelDate startDate_;
  int resultGridIndex_ = 0;
  int timeLineInterval_ = 0;
  int searchRadiusWarning_ = 0;
  short endOfData_ = 0;

  const ZoneTable* zones_ = nullptr;
  const Matrix* zoneGrid_ = nullptr;
  const Matrix* elevationGrid_ = nullptr;
  const Matrix* relCellArea_ = nullptr;
  const Matrix* coordX_ = nullptr;
  const Matrix* coordY_ = nullptr;
  const Matrix* distanceX_ = nullptr;  // coordX_ or the rotated grid
  const Matrix* distanceY_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* masterHruGrid_ = nullptr;
  const Matrix* scalingGrid_ = nullptr;

  // The nearest station of every cell, for the nearest-station methods;
  // nearestKnown_ while the step's stations are those it was found among.
  NearestStationMemo nearestStations_;
  bool nearestKnown_ = false;

  std::vector<std::unique_ptr<StationFile>> stationFiles_;  // the grid list's header for method 9
  std::unique_ptr<RegressionFile> regressionFile_;          // methods 2 and 3
  std::unique_ptr<GridList> gridList_;                      // method 9
  MeshSpacing meshSpacing_;                                 // every station method
  LookupStations lookup_;                                   // methods 5 and 6
  StationMesh mesh_;                                        // methods 7 and 8
  std::unique_ptr<TSplines> splines_;
  // The splines of file 0 and file 1 of the step; kept apart from the
  // result grid, so that a step without values keeps the previous results.
  std::array<Matrix, 2> splineGrids_;

  Matrix resultGrid_;
  Matrix rotatedX_;
  Matrix rotatedY_;
  int rotatedXIndex_ = -1;
  int rotatedYIndex_ = -1;
  Matrix scenarioGrid_;
  int scenarioGridIndex_ = 0;
  int scenarioMonth_ = 0;

  std::vector<ZoneEntry> statisticZones_;
  std::unique_ptr<zonalstatistic> statistic_;
  // Scratch of the per-cell operations, one slice per thread, each of the
  // station count + 1 and apart from its neighbours by a cache line, so
  // that the threads never write into one line.
  std::vector<double> scratch_;
  std::size_t scratchCount_ = 1;
  std::size_t scratchStride_ = 0;
  std::size_t rowWorkCount_ = 0;  // elements of each of the two work rows
  bool released_ = false;
};

}  // namespace tavrin
