#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/solar_geometry.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "framework/tracer_info.h"
#include "framework/tracer_link.h"

// Base of every time-step module (sub-model). It keeps the settings the
// application hands over, reads the module's switch and time step from the
// module's own control-file section, writes the time line of each step,
// reports a floating-point error once and gives the module its solar
// geometry. A module overrides the operations it needs.
//
// Construction reads, from the section "[<section name>]":
//     <switch>     flow control parameter for    (0: module inactive)
//     <minutes>    time interval for
// An active module's constructor continues reading the open control file
// right after the time-step line.

namespace tavrin {

namespace error_code {
inline constexpr int kTimeStepEndShift = 63;  // min_to_int_end reaches beyond the module's time step
}  // namespace error_code

class teilmodellklasse : public modelobject {
 public:
  static constexpr double kPi = kModelPi;                         // the model's pi, not the library's
  static constexpr double kDegreesPerRadian = 57.29577952383886;  // the model's conversion
  static constexpr double kMinutesPerDay = 1440.0;
  static constexpr double kMinutesPerHour = 60.0;
  // Allowed excess of the time-step-end shift over the time step [h].
  static constexpr double kShiftTolerance = 0.00001;
  static constexpr double kSecondsPerMinute = 60.0;

  // The most parts a time step of the given length can be split into (sub-
  // steps, sub-intervals): a part shorter than one second means nothing and
  // a larger count would only make a step endless.
  static int LargestSplitting(double timeStepMinutes);

  // Floating-point-error states: set by the SIGFPE handler, moved on by ReportFPE.
  static constexpr int kNoFloatingPointError = 0;
  static constexpr int kFloatingPointErrorRaised = 1;
  static constexpr int kFloatingPointErrorReported = 2;

  // Whether the module splits its step into a day and a night part
  // (DaylightShare). Those parts are taken from the last 24 hours of the
  // step, and a night share above 1 is folded back once, so the split
  // serves steps of at most two days.
  enum class StepSplit { kWhole, kDayAndNight };
  static constexpr double kLongestDayAndNightStep = 2880.0;  // [min]

  // The section name without brackets is the module's name. subSteps: the
  // initial sub-step count; sectionRequired: false only for a module that
  // stays inactive without its section. A failure logs its FATAL entry and
  // throws ModelError (17 control file, also for a time step the module's
  // split cannot use, 28 not opened, 63 shift beyond the time step).
  teilmodellklasse(DiagnosticLog* log, std::string sectionName, const SubModelSettings& settings, int subSteps,
                   bool sectionRequired, StepSplit split = StepSplit::kWhole);
  ~teilmodellklasse() override = default;

  virtual int IsActive() const { return switch_; }
  // The time step in whole minutes (truncated).
  virtual int GetTimeStep() const { return static_cast<int>(timeStep_); }
  virtual int GetNumberOfSubsteps() const { return subSteps_; }
  virtual void SetNumberOfSubsteps(int subSteps) { subSteps_ = subSteps; }

  // Reports the indices i1..i4 and values a1..a5 of the computation that
  // raised a floating-point error, once per error: a raised flag becomes
  // reported, any other state clears the flag so that the next error is
  // reported again.
  virtual void ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);

  // Solar geometry of the module (see SolarGeometry for the formulas and units).
  virtual double SolarDeclination(int day, int month) const;
  virtual double EquationOfTime(int day, int month) const;
  virtual SunElevationResult SunElevation(int day, int month, double latitude, double longitude, double hour) const;
  virtual double SunAzimuth(int day, int month, double& azimuth, double& elevation, double latitude, double longitude,
                            double hour) const;
  virtual double IncidenceCosine(double azimuth1, double angle1, double azimuth2, double angle2) const;
  virtual void SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude,
                             double longitude) const;
  // Daylight in the step of the date stored by RunTimeStep; writes the solar state.
  virtual DaylightResult DaylightShare();

  // Links the module's tracers (records 1..tracerCount of tracers): per
  // tracer its decay factor, a zonal statistic of the concentration with
  // its header, and the grids "concstor_tracer_<n>_<module>" (stored
  // concentration: read from its file when the module reads its storage
  // grids, else 0 in the domain) and "concflux_tracer_<n>_<module>" in the
  // first free registry records. Failures end the run (81 memory, 12 no
  // free record, the statistics writer's and the grid reader's codes, 103
  // anything else).
  virtual void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                               int capacity);
  // Mass of a substance: concentration * volume.
  virtual double TracerMass(double concentration, double volume) const;
  // Concentration after mixing volA of concA with volB of concB:
  //     (concA volA + concB volB) / (volA + volB), 0 without volume.
  virtual double MixConcentration(double concA, double concB, double volA, double volB) const;
  // Concentration after vol of conc lost the volume loss without its
  // substance:  conc vol / (vol - loss), 0 when nothing is left.
  virtual double EnrichConcentration(double conc, double vol, double loss) const;
  // Releases the tracer grids, their registry records and the statistics
  // (writing rows still buffered); every override ends by calling it.
  virtual void ReleaseTracerArrays();

  // Ranks the registered grid "zonegrid_soilmodel" (33 when missing) into
  // zones, as the zone grid is ranked: codes rounded half up, 0..32767
  // (else 3), at most 16000 zones counted and 10000 kept (else 4), weights
  // from "RelCellArea" (else 1); no valid cell or total weight 0 ends with 7.
  void RankZones(const Matrix*& zoneGrid, ZoneTable& zones);

  // A grid of the model geometry: nodata where the zone grid is nodata,
  // the value elsewhere.
  Matrix NewZoneGrid(double value);
  // Reads a storage grid of a warm start (holes in the domain filled) and
  // ends the run with the grid reader's code 22 at the first domain cell
  // that holds a negative amount or no number; `what` names the store.
  void ReadStorageGrid(std::string_view fileName, Matrix& grid, std::string_view what);
  // Ends the run with the code at the first cell (row by row, within the
  // row spans) where the zone grid holds a zone and the grid's value fails
  // the test, naming the file (kind "grid", "storage grid" ...), the rule,
  // the value and the cell.
  template <class Valid>
  void RequireCellValues(const Matrix& zones, const Matrix& grid, std::string_view kind, std::string_view fileName,
                         std::string_view rule, int code, Valid valid) const {
    const FailingCell c = FirstFailingCell(zones, [&](int row, int column) { return valid(grid[row][column]); });
    if (c.row != 0) FailAtCell(code, kind, fileName, rule, grid[c.row][c.column], c.row, c.column);
  }
  // A cell (and level of a stack) that fails a check; row 0 when none does.
  struct FailingCell {
    int row = 0;
    int column = 0;
    int level = 0;
  };
  // The first cell, row by row within the row spans, where the zone grid
  // holds a zone and valid(row, column) fails.
  template <class Valid>
  FailingCell FirstFailingCell(const Matrix& zones, Valid valid) const {
    for (int row = 1; row <= nrows_; ++row) {
      const RowSpan span = SpanOfRow(row);
      for (int column = span.first; column <= span.last; ++column) {
        if (zones[row][column] != nodata_ && !valid(row, column)) return FailingCell{row, column, 0};
      }
    }
    return FailingCell{};
  }
  // The same for the levels first..last of a stack: the first cell with a
  // level for which valid(value, row, column, level) fails, and that level.
  template <class Valid>
  FailingCell FirstFailingLevel(const Matrix& zones, const Matrix3D& stack, int first, int last, Valid valid) const {
    int level = first;
    FailingCell c = FirstFailingCell(zones, [&](int row, int column) {
      for (level = first; level <= last; ++level) {
        if (!valid(stack[row][column][level], row, column, level)) return false;
      }
      return true;
    });
    if (c.row != 0) c.level = level;
    return c;
  }
  [[noreturn]] void FailAtCell(int code, std::string_view kind, std::string_view fileName, std::string_view rule,
                               double value, int row, int column) const;

  int TracerCount() const { return tracerCount_; }
  // The linked tracer 1..TracerCount().
  const TracerLink& Tracer(int n) const { return tracerLinks_.at(static_cast<std::size_t>(n)); }

  // The base part of a module's time step: stores the date and writes the
  // time line when it is due. An inactive module stores nothing. A module
  // calls it once per model step, outside any parallel region.
  virtual void RunTimeStep(const ModelDate& date);

  double StepsPerDay() const { return stepsPerDay_; }
  const ModelDate& CurrentDate() const { return currentDate_; }
  const SolarState& SunState() const { return solar_.State(); }

 protected:
  // Whether the time line of the date is due (the interval of the time
  // line and the whole hours of the time-step-end shift).
  bool TimeLineDue(const ModelDate& date) const;

  // Settings handed over, unchanged for the run.
  double latitude_ = 0.0;           // [deg]
  double longitude_ = 0.0;          // [deg]
  double referenceMeridian_ = 0.0;  // [deg]
  double timeShift_ = 0.0;          // data time to local time [h]
  int outputListCount_ = 0;
  const ZoneTable* zones_ = nullptr;  // the ranked zone grid, shared
  const std::vector<LanduseTableEntry>* landuseTable_ = nullptr;
  const std::vector<SoilTableEntry>* soilTable_ = nullptr;
  const std::vector<MultilayerLanduseEntry>* multilayerLanduseTable_ = nullptr;  // null when there is none

  // Own state.
  const Matrix* zoneGrid_ = nullptr;  // registry record 1, "[zone_grid]"
  int switch_ = 0;                    // 0: the module is inactive
  double timeStep_ = 0.0;             // [min]
  double stepsPerDay_ = 0.0;          // 1440 / time step
  int subSteps_ = 0;
  int readStorageGrids_ = 0;  // 1: initial storage grids are read from files (read by the module)
  EquationOfTimeTable equationOfTime_ = kEquationOfTimeTable;  // [min]
  SolarGeometry solar_;

  // Tracers carried by the module.
  int tracerCount_ = 0;
  std::span<const TracerInfo> tracers_;  // records 1..tracerCount_, shared, not owned
  std::vector<TracerLink> tracerLinks_;  // 1..tracerCount_ (entry 0 empty); never resized while linked

 private:
  void TakeSettings(const SubModelSettings& settings);
  // Reads the section; false when an optional section is missing.
  bool ReadSwitchAndTimeStep(bool sectionRequired);
  void CheckTimeStep(StepSplit split);
  void CheckSubSteps();
  void CheckLogInterval();
  void CheckTimeStepEndShift(const std::string& sectionName);
  void WriteTimeLine(const ModelDate& date);

  void LinkTracer(int n, StatisticsTable& table, int capacity);
  void CopyZonesForTracer(TracerLink& link) const;
  // The first free registry record for the tracer's two grids.
  int FreeRecordForTracer();
  void CreateStoredConcentration(TracerLink& link, const TracerInfo& tracer, int n, int record);
  void CreateFluxConcentration(TracerLink& link, int n, int record);
  std::string TracerGridName(const char* kind, int n) const;
};

}  // namespace tavrin
