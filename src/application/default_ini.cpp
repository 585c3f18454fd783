/*
 * Builds the model configuration step by step: a caller repeats InitStep until it sets done, and
 * each call runs one numbered step that reads settings or derives grids from what earlier steps
 * left in the members. Grids reach the later steps through the shared registry, where record 1 is
 * the zone grid and record 2 the elevation model, so the steps cannot be reordered freely. The
 * helpers at the end allocate, register and count derived grids, and ReleaseMemory uses the counts
 * to find the records to free.
 */
#include "application/default_ini.h"

#include <new>
#include <utility>

#include "application/control_file_preprocessing.h"
#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "tables/irrigation_table_reader.h"
#include "tables/landuse_table_reader.h"
#include "tables/soil_table_reader.h"

namespace tavrin {

namespace {
constexpr int kConstructionFailed = 103;
}  // namespace

defaultini::defaultini(DiagnosticLog* log, std::string controlFileName, StatisticsTable* statisticsTable,
                       int statisticsCapacity, int modelVariant, GridRegistry& registry)
    : modelobject(log, std::move(controlFileName), 0, false, false, "", "", nullptr, 0, nullptr),
      statisticsTable_(statisticsTable),
      statisticsCapacity_(statisticsCapacity),
      modelVariant_(modelVariant) {
  try {
    if (log_ != nullptr)
      *log_ << "file "
            << "defltqx"
            << ", compiled at " << __DATE__ << ", " << __TIME__ << kEndEntry;
    moduleName_ = "defaults";
    gridRegistry_ = &registry;
    // One null element makes HasLanduseLayers() true until step 13 either fills the list or
    // empties it for want of a land-use grid.
    landuseLayers_.assign(1, nullptr);
  } catch (const ModelError&) {
    throw;
  } catch (...) {
    throw ModelError{kConstructionFailed};
  }
}

defaultini::~defaultini() = default;

void defaultini::OpenControlFile(TextPiece failureText, int code) {
  if (!controlFile_.Open(controlFileName_)) FailWith(log_, code, failureText, controlFileName_);
}

// The control file is held in memory once it is read, so closing it
// cannot fail.
void defaultini::CloseControlFile() { controlFile_.Close(); }

// Steps 0 to 22 each advance the counter; the next call reaches the default branch and sets done
// without advancing, so further calls end there again. A step that throws leaves the counter where
// it was.
void defaultini::InitStep(bool& done) {
  switch (step_) {
    case 0:
      nameBuffer_ = controlFileName_;
      // From here on controlFileName_ names the preprocessed copy, which is what OpenControlFile
      // then opens, so this has to come before any section is read.
      controlFileName_ = CompileSymbols(*log_, controlFileName_);
      nameBuffer_ = controlFileName_;
      ReadOutputControl();
      minToIntEnd_ = output_.minToIntEnd;
      // Minutes to hours; dividing by 60.0 keeps the fraction, so 30 gives 0.5.
      timeStepEndShift_ = output_.minToIntEnd / 60.0;
      break;
    case 1:
      // This open serves steps 1 to 5, which share controlFile_; step 5 closes it.
      OpenControlFile("FATAL: error opening ", error_code::kFileOpen);
      ReadStandardGrids();
      break;
    case 2:
      ReadModelTime();
      SetEndDate(modelTime_.endYear, modelTime_.endMonth, modelTime_.endDay, modelTime_.endHour);
      break;
    case 3:
      ReadMultilayerLanduse();
      ReadLanduseTable();
      break;
    case 4:
      ReadSoilTable();
      break;
    case 5:
      // ReadIrrigationTable leaves the switch alone for model variants below 2, so step 15 then
      // finds 0 and skips the code check.
      irrigationSwitch_ = 0;
      ReadIrrigationTable();
      ReadRadiationCorrectionSwitch();
      CloseControlFile();
      break;
    case 6:
      zoneGrid_ = nullptr;
      elevation_ = nullptr;
      relCellArea_ = nullptr;
      ReadGridHeader();
      zoneGrid_ = (*gridRegistry_)[1].grid;
      break;
    case 7:
      RankZones(nullptr);
      break;
    case 8:
      ReadElevationAndStandardGrids();
      ReadVariableGrids();
      break;
    case 9:
      // An index of 0 means that there is no such grid; the pointer then keeps its null from step
      // 6, and cellWeights_ becomes null too.
      if (const int index = FindGrid("RelCellArea"); index != 0) relCellArea_ = (*gridRegistry_)[index].grid;
      cellWeights_ = relCellArea_;
      break;
    case 10:
      MakeCellSizeGrids();
      break;
    case 11:
      MakeCoordinateGrids();
      break;
    case 12:
      elevation_ = (*gridRegistry_)[2].grid;
      GridMaximum(2);
      break;
    case 13:
      MakeLanduseLayerArray();
      break;
    case 14:
      // False when step 13 found no land-use grid; the parameter grids are then not created here,
      // and UpdateLanduseParameters only writes log entries.
      if (HasLanduseLayers()) {
        *log_ << "generateMultiLayerParameterGrids..." << kEndEntry;
        generateMultiLayerParameterGrids(landuseLayerCount_);
        *log_ << "...ok" << kEndEntry;
      }
      break;
    case 15:
      if (irrigationSwitch_ != 0) {
        *log_ << "check_irrig_Codes" << kEndEntry;
        check_irrig_Codes(FindGrid("irrigation_codes"));
        *log_ << "...ok" << kEndEntry;
      } else {
        irrigationKept_ = false;
      }
      break;
    case 16:
      *log_ << "check_SOIL_Codes..." << kEndEntry;
      check_SOIL_Codes(FindGrid("soil_types"));
      *log_ << "...ok" << kEndEntry;
      break;
    case 17:
      break;
    case 18:
      *log_ << "make_Slope_and_Aspect..." << kEndEntry;
      make_Slope_and_Aspect();
      *log_ << "...ok" << kEndEntry;
      break;
    case 19:
      *log_ << "check_ice_firn_grid..." << kEndEntry;
      check_ice_firn_grid();
      *log_ << "...ok" << kEndEntry;
      break;
    case 20:
      *log_ << "MakeRegionWeightGrids..." << kEndEntry;
      MakeRegionWeightGrids();
      *log_ << "...ok" << kEndEntry;
      break;
    case 21:
      break;
    case 22:
      *log_ << "GetCouplingParameters..." << kEndEntry;
      GetCouplingParameters();
      *log_ << "...ok" << kEndEntry;
      break;
    default:
      CloseControlFile();
      SetLogInterval(1);
      done = true;
      return;
  }
  ++step_;
}

// --- run settings --------------------------------------------------------------

void defaultini::ReadOutputControl() {
  OpenControlFile("FATAL: Error opening ", error_code::kFileOpen);
  output_ = ReadOutputControlSections(*this, controlFile_);
  CloseControlFile();
  writeAsciiGrids_ = output_.writeAsciiGrids;
  writeDoubleGrids_ = output_.writeDoubleGrids;
  inputDirectory_ = output_.hasInitialStateDirectory ? output_.initialStateDirectory : std::string();
  outputDirectory_ = output_.hasDefaultOutputDirectory ? output_.defaultOutputDirectory : std::string();
  outputListCodes_ = output_.outputList;
}

// The qualifier picks the free function; the plain name would find this member instead. The table
// readers below are called the same way.
void defaultini::ReadModelTime() { tavrin::ReadModelTime(*this, controlFile_, modelTime_, monthLengths_); }

void defaultini::ReadRadiationCorrectionSwitch() {
  radiationCorrection_ = tavrin::ReadRadiationCorrectionSwitch(*this, controlFile_);
}

// Must run after step 0, since before it the name still points to the unprocessed file, and not
// between steps 1 and 5, whose open file it would close.
int defaultini::ReadSubstepCount() {
  OpenControlFile("FATAL: Error opening ", error_code::kFileOpen);
  const int substeps = ReadSubstepCountSection(*this, controlFile_);
  CloseControlFile();
  return substeps;
}

// --- tables ----------------------------------------------------------------------

void defaultini::ReadMultilayerLanduse() {
  multilayerTable_ = tavrin::ReadMultilayerLanduse(*this, controlFile_, *log_);
}

void defaultini::ReadLanduseTable() {
  tavrin::ReadLanduseTable(*this, controlFile_, *log_, modelVariant_, landuseTable_);
}

void defaultini::ReadSoilTable() { tavrin::ReadSoilTable(*this, controlFile_, *log_, modelVariant_, soilTable_); }

void defaultini::ReadIrrigationTable() {
  if (modelVariant_ < 2) return;
  IrrigationSettings settings = tavrin::ReadIrrigationTable(*this, log_, controlFile_, monthLengths_, modelVariant_);
  irrigationSwitch_ = settings.irrigationSwitch;
  irrigationTable_ = std::move(settings.table);
  irrigationKept_ = irrigationSwitch_ != 0;
}

// --- land-use layers -------------------------------------------------------------

void defaultini::MakeLanduseLayerArray() {
  const int landuse = FindGrid("landuse");
  CheckLanduseCodes(landuse);
  if (landuse == 0) {
    landuseLayers_.clear();
    landuseLayerCount_ = 0;
    return;
  }
  GridRecord& record = (*gridRegistry_)[landuse];
  if (!multilayerTable_.empty()) {
    landuseLayerCount_ = multilayerTable_[1].layerCount;
    MakeLanduseLayers();
    return;
  }
  // With a single layer, elements 0 and 1 point to the same matrix, so a change to the land-use
  // grid shows in layer 1 at once.
  landuseLayers_.assign(2, record.grid);
  record.internalName = "landuse1";
  landuseLayerCount_ = 1;
}

// --- release -----------------------------------------------------------------------

void defaultini::generateMultiLayerParameterGrids(int layerCount) {
  // The setup carries addresses of members, not copies, so the tables, layers and row spans must
  // stay in place while landuseParameters_ uses them.
  LanduseGridSetup setup;
  setup.owner = this;
  setup.registry = gridRegistry_;
  setup.log = log_;
  setup.table = &landuseTable_;
  setup.layers = &landuseLayers_;
  setup.layerCount = layerCount;
  setup.nrows = nrows_;
  setup.ncols = ncols_;
  setup.nodata = nodata_;
  setup.zoneGrid = zoneGrid_;
  setup.elevation = (*gridRegistry_)[2].grid;
  setup.rowSpans = &zones_.rowSpans;
  setup.startDate = ModelDate{modelTime_.startHour, modelTime_.startDay, modelTime_.startMonth, modelTime_.startYear};
  setup.timeStepEndShiftHours = timeStepEndShift_;
  setup.writeAsciiGrids = writeAsciiGrids_;
  setup.writeDoubleGrids = writeDoubleGrids_;
  landuseParameters_.Create(setup);
  // Counted as derived grids so that LastOwnRecord() reaches their records and ReleaseMemory frees
  // them.
  derivedGridCount_ += landuseParameters_.RegisteredGridCount();
}

void defaultini::UpdateLanduseParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                         int timeStepMinutes) {
  if (landuseParameters_.Created()) {
    landuseParameters_.Update(hour, day, month, year, timeStepMinutes);
  } else if (LanduseParameterGrids::EndsDay(hour, timeStepEndShift_)) {
    LanduseParameterGrids::LogDayOfParameters(log_, hour, day, month, year);
  }
}

void defaultini::ReleaseMemory() {
  // The end state of the multiple vegetation start times, the counterpart
  // of the start state written at initialisation.
  coupling_.reset();
  // Must precede the clearing below: the parameter grids were set up with pointers to the land-use
  // table, the layers and registry grids.
  if (landuseParameters_.MultipleStartTimes1Index() > 0) landuseParameters_.WriteEndState();
  multilayerTable_.clear();
  landuseTable_.clear();
  soilTable_.clear();
  irrigationTable_.clear();
  irrigationKept_ = false;
  landuseLayers_.clear();
  readGridFlags_.clear();
  for (GridStatistic& statistic : statistics_) {
    if (statistic.writer) statistic.writer->ReleaseMemory();
  }
  statistics_.clear();
  if (gridRegistry_ != nullptr) {
    const int last = LastOwnRecord();
    // Records 1 and 2 plus the counted grids are freed: 10 standard, 3 variable and 4 derived
    // grids give last = 19. The second bound keeps the index inside the usable records.
    for (int index = 1; index <= last && index <= GridRegistry::kLastUsableRecord; ++index) {
      GridRecord& record = (*gridRegistry_)[index];
      record.gridStatistic = nullptr;
      record.statZones = nullptr;
      record.initialGrid = Matrix();
      ReleaseGrid(index);
      record.outputName.clear();
      record.statisticFileName.clear();
    }
  }
  zones_ = ZoneTable{};
  regions_ = RegionTable{};
  rowSpans_.clear();
  inputDirectory_.clear();
  outputDirectory_.clear();
  modelobject::ReleaseMemory();
}

// --- shared helpers ------------------------------------------------------------------

int defaultini::FreeRecordOrFail(TextPiece prefix, TextPiece suffix) {
  const int index = gridRegistry_->FirstFreeRecord();
  if (index >= GridRegistry::kLastRecord)
    FailWith(log_, error_code::kNoFreeGrid, prefix, GridRegistry::kLastRecord, suffix);
  return index;
}

// Each matrix has its own heap allocation, so the returned pointer stays valid when ownedGrids_
// grows and moves its elements. Ownership stays here; callers must not delete it.
Matrix* defaultini::OwnGrid(Matrix grid) {
  ownedGrids_.push_back(std::make_unique<Matrix>(std::move(grid)));
  return ownedGrids_.back().get();
}

// Needs the zone grid in record 1. The comparison is strict: with nodata -9999 and value 1, a cell
// of zone 3 becomes 1 and a cell of -9999 stays -9999.
Matrix defaultini::ZoneFilledGrid(double value) {
  Matrix grid = matrix(1, nrows_, 1, ncols_);
  const Matrix& zone = ZoneGridData();
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) grid[row][column] = zone[row][column] > nodata_ ? value : nodata_;
  }
  return grid;
}

Matrix defaultini::CopyOfGrid(const Matrix& grid) {
  Matrix copy = matrix(1, nrows_, 1, ncols_);
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) copy[row][column] = grid[row][column];
  }
  return copy;
}

// The count must rise with each registration; otherwise LastOwnRecord() would fall short and
// ReleaseMemory would leave the last record untouched.
Matrix* defaultini::RegisterDerivedGrid(int index, const std::string& fileName, const std::string& internalName) {
  Matrix* grid = OwnGrid(matrix(1, nrows_, 1, ncols_));
  RegisterGrid(index, fileName, grid, nullptr, 1, internalName, 0);
  ++derivedGridCount_;
  return grid;
}

// The output mode is 1 only for the one write and ends as 0 whatever it was before, so a mode set
// earlier is lost.
void defaultini::WriteDerivedGrid(int index) {
  GridRecord& record = (*gridRegistry_)[index];
  record.outputMode = 1;
  WriteGridOutput(index, 1);
  record.outputMode = 0;
}

}  // namespace tavrin
