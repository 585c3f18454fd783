#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/calendar.h"
#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/matrix.h"
#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/model_error.h"
#include "framework/running_statistic.h"

namespace tavrin {

class BlockText;
struct GridWriteFailure;
struct LakeSection;
struct LakeSectionLines;


struct PartitionTables;   // per-instance cell counts of the domain partition
struct HruList;           // hydrologic response units of spin-up
struct SubModelSettings;  // what the application hands to every module

// First and last column of a grid row inside the model domain; a row
// without domain cells has a last column below 1.
struct RowSpan {
  int first = 0;
  int last = -1;
};

// Base of every model object: control-file access, the grid geometry, a
// running statistic, the current and end dates, the model log and the
// hooks of cooperating instances.
// The model log of an instance ("modell_%d.log").
inline std::string ModelLogFileName(int instanceNumber) { return "modell_" + std::to_string(instanceNumber) + ".log"; }

class modelobject : public memory_handling {
 public:
  modelobject(DiagnosticLog* log, std::string controlFileName, int unused, bool writeAsciiGrids, bool writeDoubleGrids,
              std::string inputDirectory, std::string outputDirectory, const PartitionTables* partitionTables,
              int spinUp, const HruList* hrus);
  ~modelobject() override = default;

  // Appends the calendar time and the text to the model log "modell_0.log".
  void WriteModelLog(int ignored, std::string_view text);
  // The model log of this instance ("modell_%d.log").
  std::string ModelLogName() const { return ModelLogFileName(instanceNumber_); }

  void SetEndDate(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // The date at which grid output names and dates its files.
  void SetCurrentDate(const ModelDate& date) { currentDate_ = date; }
  const ModelDate& EndDate() const { return endDate_; }
  std::int64_t EndDateKey() const { return endDateKey_; }

  void SetLogInterval(int hours) { logInterval_ = hours; }
  int GetLogInterval() const { return logInterval_; }
  double GetTimeStepEndShift() const { return timeStepEndShift_; }

  // Control-file access on the open control file.
  bool FindSection(std::string_view section, bool required);
  template <class T>
  int ReadValue(ControlFile& file, T& value, std::string_view label, std::string& rest);
  template <class T1, class T2>
  int ReadTwoValues(ControlFile& file, T1& value1, T2& value2, std::string_view label, std::string& rest);
  [[noreturn]] void ControlFileError(std::string_view what, std::string_view where);
  // The lines of the lake section that this module reads (lake_section.h);
  // opens and closes the control file.
  LakeSection ReadLakeSection(std::string_view section, const LakeSectionLines& lines);
  // Logs the entry of ControlFileError without ending the run (a section
  // that may be missing).
  void ReportControlFileError(std::string_view what, std::string_view where);
  [[noreturn]] void WriteError(std::string_view fileName, long long number);
  [[noreturn]] void ReadError(std::string_view fileName, long long number);

  void ResetStatistic(double nodata) { statistic_.Reset(nodata); }
  void AddToStatistic(double value, double weight) { statistic_.Add(value, weight); }
  StatisticSummary GetStatistic() const { return statistic_.Get(); }

  // Linear interpolation at x through (x0, y0) and (x1, y1); y0 when x1 = x0.
  static double Interpolate(double x0, double y0, double x1, double y1, double x) {
    if (x1 == x0) return y0;
    return y0 * (x1 - x) / (x1 - x0) + y1 * (x - x0) / (x1 - x0);
  }

  void SetInitialized(int flag) { ready_ = flag; }
  // Releases the object's buffers; every override ends by calling this.
  virtual void ReleaseMemory();

  void SetGifGeoreference(const Matrix* mask, double xllcorner, double yllcorner, double cellsize);

  // --- grid registry ---------------------------------------------------------
  // Index 1..999 of the record with that internal name (exact, case-sensitive),
  // or 0; the search ends at the first record without a name.
  int FindGrid(std::string_view internalName) const;
  // The same, ending the run with code 33 when the name is not registered.
  int GetGridIndex(std::string_view internalName);
  // Index of the first of the names, in argument order, that is registered.
  int GetOneOfThreeGrids(std::string_view a, std::string_view b, std::string_view c);
  int GetOneOfFourGrids(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
  // Fills record index (1000 ends the run with code 12) and allocates the
  // accumulators its write code asks for. The grid and stack stay owned by
  // the caller.
  void RegisterGrid(int index, std::string_view fileName, Matrix* grid, Matrix3D* stack, int levelCount,
                    std::string_view internalName, int writeCode);
  // Releases what the registry allocated for the record and clears it.
  void ReleaseGrid(int index);

  // --- grid and stack files ------------------------------------------------
  // Reads an ASCII, binary double, binary float or GIF grid of the model
  // geometry; fill modes 1 and 2 fill the holes inside the model domain.
  void ReadGrid(std::string_view fileName, Matrix& grid, int fillMode, bool allocate, bool verbose, double fillValue,
                bool report);
  // Writes the grid as it stands (binary: rows without domain cells become nodata).
  void WriteGrid(std::string_view fileName, Matrix& grid, bool ascii, bool doubles);
  // Sets the cells outside the model domain to nodata in the grid, then writes it.
  void WriteMaskedGrid(std::string_view fileName, Matrix& grid, bool ascii, bool doubles);
  // Reads a stack [1..nrows][1..ncols][0..L] and returns L.
  int ReadStack(std::string_view fileName, Matrix3D& stack);
  void WriteStack(std::string_view fileName, const Matrix3D& stack, int levelCount, bool ascii, bool doubles);

  // Whether the owner updates a grid again within the same step.
  enum class StepUpdates { kLast, kMoreFollow };
  // Updates the record's accumulators and writes the files its write code
  // asks for at the current date (grid_output.cpp). Before a later update in
  // the same step (whose call comes at the same or a later date), the
  // undated file of the grid itself is left to that update's call, which
  // would overwrite it; the accumulators still take every update.
  void WriteGridOutput(int index, int regionFlag, StepUpdates updates = StepUpdates::kLast);
  // Writes the record's stack when its output mode asks for it.
  void WriteStackOutput(int index);

  const std::array<double, 12>& LastFileHeader() const { return fileHeader_; }

 protected:
  // The columns of the row inside the model domain (the whole row when the
  // row has no span).
  RowSpan SpanOfRow(int row) const;
  // Takes the geometry, the output control, the registry, the row spans,
  // the end date and the cell weights ("RelCellArea") of the run.
  void TakeSharedSettings(const SubModelSettings& settings);

  // Sub-model settings, filled by the sub-model base.
  int subModelValue_ = 0;
  std::vector<int> outputListCodes_;  // [output_list] sub-basin codes
  double minToIntEnd_ = 0.0;          // shift from the data hour to the time-step end [min]
  double timeStepEndShift_ = 0.0;     // the same shift [h]

  calendar::MonthLengths monthLengths_{};  // entries 1..12, February of the object's own year rule

  std::string workText1_;  // scratch text of section readers
  std::string workText2_;
  std::string controlFileName_;
  ControlFile controlFile_;

  RunningStatistic statistic_;

  // Geometry shared by every grid of the run.
  int ncols_ = 0;
  int nrows_ = 0;
  double xllcorner_ = 0.0;
  double yllcorner_ = 0.0;
  double cellsize_ = 0.0;
  double nodata_ = 0.0;
  const Matrix* cellWeights_ = nullptr;  // "RelCellArea" when registered

  struct GifGeoreference {
    double xllcorner = 0.0;
    double yllcorner = 0.0;
    double cellsize = 0.0;
    const Matrix* mask = nullptr;
  } gif_;
  struct GifMapping {
    double f1 = 0.0, x1 = 0.0, f2 = 0.0, x2 = 0.0;
    int threshold = 0;
  } gifMapping_;

  std::array<double, 12> fileHeader_{};  // last grid or stack header read or written
  std::vector<RowSpan> rowSpans_;        // rowSpans_[row] for rows 1..nrows; a row without an entry counts whole

  ModelDate currentDate_;
  ModelDate endDate_;
  std::int64_t endDateKey_ = 0;

  bool writeAsciiGrids_ = false;
  bool writeDoubleGrids_ = false;  // binary grids as doubles, else as floats
  std::string inputDirectory_;
  std::string outputDirectory_;

  int instanceNumber_ = 0;  // this system always runs as instance 0 of 1
  int instanceCount_ = 1;
  const PartitionTables* partitionTables_ = nullptr;
  int spinUp_ = 0;
  const HruList* hrus_ = nullptr;
  int logInterval_ = 0;  // interval of the time line [h]

  GridRegistry* gridRegistry_ = nullptr;  // shared, not owned
  const Matrix* regionGrid_ = nullptr;    // "MPIRegions", cached on first use
  const Matrix* helperGrid_ = nullptr;    // "MPIHelper", cached on first use

 private:
  // Grid-file helpers (grid_read.cpp, grid_write.cpp, grid_nodata_fill.cpp).
  void WriteGridFile(std::string_view fileName, Matrix& grid, bool ascii, bool doubles, bool masked);
  // The ASCII rows of a grid (masked outside the spans when asked), handed
  // to write(data, 1, size) in row order.
  template <class Write>
  void WriteAsciiRows(Matrix& grid, bool masked, Write& write);
  // The ASCII rows formatted on all threads into texts, one per block; the
  // number of blocks.
  std::size_t FormatAsciiBlocks(Matrix& grid, bool masked, std::vector<BlockText>& texts);
  void FormatAsciiBlock(Matrix& grid, bool masked, int rowsPerBlock, int block, BlockText& text);
  // The text rows of a stack (levels 0..levelCount of every cell, a value
  // per line), handed to write(data, 1, size) in row order (stack_files.cpp).
  template <class Write>
  void WriteStackTextRows(const Matrix3D& stack, int levelCount, Write& write);
  void ReportGridWriteFailure(const GridWriteFailure& failure);
  void FillNodata(const std::string& name, Matrix& grid, int fillMode, bool verbose, double fillValue, bool report);
  // The geometry-mismatch entry: grid files name the zone grid's file and
  // the file on a line of their own, stack files do not.
  void LogGeometryMismatch(const std::string& name, bool gridForm);
  void ReadGifPicture(const std::string& name, Matrix& grid, bool allocate);
  const std::string& ZoneGridFileName() const;
  const Matrix* ZoneGrid() const;
  // Grid-output helpers (grid_output.cpp).
  struct OutputDates;
  OutputDates DatesOfThisCall() const;
  void CacheRegionGrids();
  void FindVegetationGrids(GridRecord& record);
  std::string DatedName(GridRecord& record) const;

  // Entry with the next word of the control file, logged when a value
  // cannot be read.
  void ReportNextWord(ControlFile& file);
};

template <class T>
int modelobject::ReadValue(ControlFile& file, T& value, std::string_view label, std::string& rest) {
  const int count = file.Read(value);
  if (count != 1) {
    ReportNextWord(file);
    ControlFileError(label, moduleName_);
  }
  rest = file.ReadRestOfLine();
  return count;
}

template <class T1, class T2>
int modelobject::ReadTwoValues(ControlFile& file, T1& value1, T2& value2, std::string_view label, std::string& rest) {
  int count = file.Read(value1) == 1 ? 1 : 0;
  if (count == 1 && file.Read(value2) == 1) ++count;
  if (count != 2) ControlFileError(label, moduleName_);
  rest = file.ReadRestOfLine();
  return count;
}

}  // namespace tavrin
