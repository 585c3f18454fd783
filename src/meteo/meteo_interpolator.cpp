// Construction and release of an interpolator: the registered grids it
// reads, its section, the result grid, the statistic, the station files and
// the frame of the distance methods.

#include "meteo/meteo_interpolator.h"

#include <algorithm>

#include <omp.h>

#include <cmath>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "framework/cache_lines.h"
#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"

namespace tavrin {

namespace {

constexpr char kUnitName[] = "meteoint";
constexpr char kScenarioGridPrefix[] = "scenariogrid_";
// The variable name is appended, so the rotated grids of different variables are registered under
// different names.
constexpr char kRotatedXPrefix[] = "CoordXRot_";
constexpr char kRotatedYPrefix[] = "CoordYRot_";
constexpr int kStatisticDecimals = 3;

}  // namespace

meteointerpol::meteointerpol(DiagnosticLog* log, StatisticsTable& statistics, int capacity, std::string name,
                             const SubModelSettings& settings, int resultRecord, const RegionTable*,
                             const ModelDate& start)
    : modelobject(log, settings.controlFileName, 0, settings.writeAsciiGrids, settings.writeDoubleGrids,
                  settings.initialStateDirectory, settings.defaultOutputDirectory, settings.partitionTables,
                  settings.spinUp, settings.hrus),
      variableName(std::move(name)),
      startDate_(start),
      resultGridIndex_(resultRecord),
      timeLineInterval_(settings.logInterval) {
  // A ModelError passes through unchanged and keeps its own error code. Any other standard
  // exception, such as a failed allocation, is turned into the setup error with the variable name
  // and the exception's text.
  try {
    Construct(settings, statistics, capacity);
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kInterpolatorSetup, "FATAL: interpolator for ", variableName,
             " not built: ", std::string_view(failure.what()));
  }
}

meteointerpol::~meteointerpol() = default;

// The order of the steps matters. The section is read before anything asks for the method, the
// result grid is registered before the scenario grid takes the record after it, and the statistic
// is created while the anisotropy slope is still as read. Station files come before the distance
// and mesh methods, which work on their stations, and the scratch memory is sized last from the
// station count of file 0.
void meteointerpol::Construct(const SubModelSettings& settings, StatisticsTable& statistics, int capacity) {
  moduleName_ = variableName;  // the section's messages name the variable
  TakeSharedSettings(settings);
  zones_ = settings.zones;
  *log_ << "file " << std::string_view(kUnitName) << ", compiled at " << std::string_view(__DATE__) << ", "
        << std::string_view(__TIME__) << kEndEntry;
  *log_ << "DEBUG: initializing interpolator for " << variableName << kEndEntry;

  TakeResponseUnitGrids();
  TakeCoordinateGrids();
  ReadInterpolationSection();
  // All methods start with a regression marked as missing, so the member is defined before any
  // regression has been read or computed.
  regression_ = ElevationRegressionSet::Missing(settings_.nodataValue);
  if (settings_.method == static_cast<int>(InterpolationMethod::kElevationRegression) ||
      settings_.method == static_cast<int>(InterpolationMethod::kElevationRegressionWithDistanceWeighting)) {
    CheckRegressionBounds(log_, settings_.lowerInversion, settings_.upperInversion, variableName);
  }
  RegisterResultGrid();
  ReadFirstScenarioGrid();
  // The marker has the form -N - 1 used for missing values: N = 9999 gives -10000 in all four date
  // parts. For methods with station files the date of the first file replaces it below.
  const std::int64_t unset = -static_cast<std::int64_t>(settings_.nodataInt) - 1;
  currentDate_ = ModelDate{unset, unset, unset, unset};
  endOfData_ = 0;
  CreateStatistic(statistics, capacity);
  if (UsesStationFiles()) {
    OpenStationFiles();
    SetUpDistanceMethods();
    SetUpMeshMethods();
    // OpenStationFiles has already moved the file to the start date, so this is the date of the
    // record found there. front() needs at least one station file in the section.
    currentDate_ = stationFiles_.front()->Date();
  }
  // Method 3 takes this branch as well as the station-file branch above; method 2 takes only this
  // one.
  if (UsesRegressionFile()) OpenRegressionFile();
  if (settings_.method == static_cast<int>(InterpolationMethod::kReadyMadeGrids)) OpenGridList();
  SizeScratch();
  TakeScalingGrid();
}

void meteointerpol::TakeResponseUnitGrids() {
  // The response-unit grids are looked up only when spinUp_ is set, and only once; pointers
  // already present are kept.
  if (spinUp_ == 0 || hruGrid_ != nullptr) return;
  hruGrid_ = (*gridRegistry_)[GetGridIndex("HydrologicResponseUnits")].grid;
  masterHruGrid_ = (*gridRegistry_)[GetGridIndex("MasterHydrologicResponseUnits")].grid;
}

// The result refers to the registry's own grid, not to a copy, so the pointers taken from it see
// later changes of the grid.
const Matrix& meteointerpol::RegisteredGrid(const char* internalName) {
  return *(*gridRegistry_)[GetGridIndex(internalName)].grid;
}

void meteointerpol::TakeCoordinateGrids() {
  // FindGrid answers 0 for a name that is not registered. The test comes first so that a missing
  // weight grid ends with this message and code.
  if (FindGrid("RelCellArea") == 0) {
    FailWith(log_, error_code::kNoCellWeights,
             "FATAL: \n-----------------------------------------------------------\nTavrin-ZOL no longer works "
             "without a RelCellArea-Grid.\nIf this message appears, then something is wrong with the code,\nso please "
             "contact the author.\n-----------------------------------------------------------\n\n");
  }
  relCellArea_ = &RegisteredGrid("RelCellArea");
  coordX_ = &RegisteredGrid("CoordX");
  coordY_ = &RegisteredGrid("CoordY");
  // The distance methods start on the plain coordinates; RotatedCoordinateGrids redirects both
  // pointers when the anisotropy ratio is below 1. Code that measures distances must go through
  // these two and not through coordX_ and coordY_.
  distanceX_ = coordX_;
  distanceY_ = coordY_;
  // The zone and elevation grids sit at fixed records of the registry and are not searched by
  // name.
  zoneGrid_ = (*gridRegistry_)[GridRegistry::kZoneGridRecord].grid;
  elevationGrid_ = (*gridRegistry_)[GridRegistry::kElevationModelRecord].grid;
}

void meteointerpol::ReadInterpolationSection() {
  if (!controlFile_.Open(controlFileName_))
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  // The reader gets the file already open and rejects methods outside 1..12, so the later casts of
  // the method to InterpolationMethod meet a named value.
  settings_ = ReadInterpolationSettings(*this, controlFile_, variableName);
  controlFile_.Close();
  interpolationMethod = settings_.method;
  // The inversion applies only with a fixed upper lapse rate.
  const bool inversion = settings_.fixedUpperLapseRate > -9998.0;
  // Without an upper lapse rate an inversion height of 1500 from the section is dropped and both
  // fields become -9999.
  lapse_ = LapseSettings{settings_.lapseRate, inversion ? settings_.inversionHeight : -9999.0,
                         inversion ? settings_.fixedUpperLapseRate : -9999.0, settings_.pType != 0};
}

void meteointerpol::RegisterResultGrid() {
  // Rows and columns count from 1. The registry receives the address of the member, so resultGrid_
  // must stay in place until ReleaseMemory has released its record.
  resultGrid_ = matrix(1, nrows_, 1, ncols_);
  RegisterGrid(resultGridIndex_, settings_.resultFileName, &resultGrid_, nullptr, 0, variableName,
               settings_.gridWriteCode);
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) resultGrid_[row][column] = nodata_;
  }
}

void meteointerpol::ReadFirstScenarioGrid() {
  // The scenario grid takes the record directly after the result grid, so the owner must keep that
  // record free. The first grid is that of the start month; the index is set before the grid is
  // read.
  if (!settings_.ScenarioFromGrids()) return;
  scenarioGridIndex_ = resultGridIndex_ + 1;
  ReadScenarioGrid(static_cast<int>(startDate_.month));
}

void meteointerpol::CreateStatistic(StatisticsTable& statistics, int capacity) {
  // settings_ still holds the anisotropy as read here: SetUpDistanceMethods later replaces it for
  // the mesh methods and converts the slope to radians.
  const std::string description = DescriptionLine(
      settings_, variableName, (*gridRegistry_)[GridRegistry::kZoneGridRecord].fileName, controlFileName_);
  // The statistic gets a writable span over this private copy, so the shared zone table is not
  // changed through it. There are zoneCount + 1 entries; those beyond the shared table, and the
  // fields not copied here, keep their defaults. The vector must not be resized while the
  // statistic exists, since that could move the entries.
  statisticZones_.assign(static_cast<std::size_t>(zones_->zoneCount) + 1, ZoneEntry{});
  for (std::size_t k = 0; k < statisticZones_.size() && k < zones_->entries.size(); ++k) {
    statisticZones_[k].code = zones_->entries[k].code;
    statisticZones_[k].areaFraction = zones_->entries[k].areaFraction;
    statisticZones_[k].secondWeightSum = zones_->entries[k].secondWeightSum;
  }
  std::span<const int> outputList(outputListCodes_);
  // subspan(1) leaves out entry 0 of the output list, so outputListCodes_ must hold at least that
  // one entry.
  statistic_ = std::make_unique<zonalstatistic>(
      log_, relCellArea_, nrows_, ncols_, std::span<ZoneEntry>(statisticZones_), settings_.statisticCode,
      kStatisticDecimals, settings_.statisticFileName, outputDirectory_, outputList.subspan(1));
  statistic_->WriteHeader(description, std::string(), statistics, capacity);
}

bool meteointerpol::UsesStationFiles() const {
  const auto method = static_cast<InterpolationMethod>(settings_.method);
  // This holds for every method except 2 and 9. A new method number would count as using station
  // files unless it is excluded here.
  return method != InterpolationMethod::kRegressionFile && method != InterpolationMethod::kReadyMadeGrids;
}

bool meteointerpol::UsesRegressionFile() const {
  const auto method = static_cast<InterpolationMethod>(settings_.method);
  return method == InterpolationMethod::kRegressionFile ||
         method == InterpolationMethod::kDistanceWeightingWithRegressionFile;
}

bool meteointerpol::UsesMesh() const {
  // The range test relies on the mesh methods having the consecutive numbers 5 to 8.
  return settings_.method >= static_cast<int>(InterpolationMethod::kBilinearLookup) &&
         settings_.method <= static_cast<int>(InterpolationMethod::kBicubicSplinesWithElevation);
}

bool meteointerpol::UsesTwoFiles() const {
  const auto method = static_cast<InterpolationMethod>(settings_.method);
  return method == InterpolationMethod::kBilinearLookupWithElevation ||
         method == InterpolationMethod::kBicubicSplinesWithElevation;
}

void meteointerpol::OpenStationFiles() {
  for (const StationFileLine& line : settings_.stationFiles) {
    auto file = std::make_unique<StationFile>(log_, variableName, settings_.nodataValue);
    file->ReadStationDescription(line.fileName, line.additionalColumns);
    // The first file is the reference, so it is not checked itself. A further file is compared
    // before it joins the list, while front() is still the first file.
    if (!stationFiles_.empty()) CheckSameStations(*file, *stationFiles_.front());
    file->SeekStartDate(startDate_);
    stationFiles_.push_back(std::move(file));
  }
}

// One slice per thread: the station count of file 0 + 1 doubles for the
// per-cell operations, then two rows of the grid for the row forms of the
// distance methods.
void meteointerpol::SizeScratch() {
  // Entry 0 is unused because stations count from 1; without station files one element remains.
  // With 10 stations and 100 columns a slice needs 11 + 2 * 101 = 213 doubles.
  scratchCount_ = stationFiles_.empty() ? 1 : static_cast<std::size_t>(stationFiles_.front()->Stations().count) + 1;
  rowWorkCount_ = static_cast<std::size_t>(std::max(ncols_, 0)) + 1;
  const std::size_t slice = scratchCount_ + 2 * rowWorkCount_;
  // The spare cache line keeps the slices of two threads off a common line even if the vector does
  // not begin on a line boundary, so threads do not slow each other down by writing side by side.
  scratchStride_ = WholeCacheLinesOfDoubles(slice) + kDoublesPerCacheLine;
  // The number of slices is fixed here; threads added by a larger OpenMP thread count set later
  // would have no slice of their own.
  scratch_.assign(static_cast<std::size_t>(omp_get_max_threads()) * scratchStride_, 0.0);
}

void meteointerpol::CheckSameStations(const StationFile& second, const StationFile& first) const {
  const StationSet& b = second.Stations();
  const StationSet& a = first.Stations();
  constexpr char kHeading[] = "FATAL: \n------- Error 73 in Interpolation input data ---------\n";
  constexpr char kTermination[] = "------- Program terminated due to input data error ---------\n\n";
  // The counts are compared first because the loop below indexes both sets up to the count of the
  // first.
  if (b.count != a.count) {
    FailWith(log_, error_code::kStationFileDates, kHeading, "meteorological station files ", second.FileName(),
             " \nand ", first.FileName(), " contain a different number of stations \n(", b.count, " and ", a.count,
             ", resp.)\n", "these data has to be identical in both files for interpolation method 6\n", kTermination);
  }
  for (int k = 1; k <= a.count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // The comparison is exact, without a tolerance: a coordinate that differs only in its last
    // digit between the two files already counts as a different station.
    if (b.altitude[i] == a.altitude[i] && b.x[i] == a.x[i] && b.y[i] == a.y[i]) continue;
    FailWith(log_, error_code::kStationFileDates, kHeading, "Altitude and/or coordinates of station ", k,
             " are different in\nmeteorological station files ", second.FileName(), "\nH: ", b.altitude[i],
             ",\tX: ", b.x[i], "\tY: ", b.y[i], "\nand\n", first.FileName(), "\nH: ", a.altitude[i], ",\tX: ", a.x[i],
             "\tY: ", a.y[i], "\n", "These data has to be identical in both files for interpolation method 6\n",
             kTermination);
  }
}

// The mesh direction of methods 5 to 8 replaces the anisotropy settings
// before the weighting takes its ratio.
void meteointerpol::SetUpDistanceMethods() {
  if (UsesMesh()) TakeMeshOrientation();
  weighting_ = MakeDistanceWeighting(settings_.nodataValue, settings_.idwWeight, settings_.maxDistance,
                                     settings_.anisotropyRatio);
  // The slope is converted in place, so this method must run only once per object; 90 degrees
  // become about 1.5708, and a second pass would shrink that again. The rotation of both cells and
  // stations below expects radians.
  settings_.anisotropySlope *= kDegreesToRadians;
  RotatedCoordinateGrids();
  CheckAnisotropy();
}

void meteointerpol::RotatedCoordinateGrids() {
  // A ratio of 1 means no anisotropy: no grids are registered and the plain coordinates stay in
  // use. The negated test also returns for a ratio that is not a number.
  if (!(settings_.anisotropyRatio < 1.0)) return;
  const int first = gridRegistry_->FirstFreeRecord();
  if (first > GridRegistry::kLastUsableRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no more free grids in memeory, (max. ", GridRegistry::kLastRecord,
             ")!");
  }
  rotatedX_ = matrix(1, nrows_, 1, ncols_);
  rotatedY_ = matrix(1, nrows_, 1, ncols_);
  const std::string nameX = kRotatedXPrefix + variableName;
  const std::string nameY = kRotatedYPrefix + variableName;
  RegisterGrid(first, nameX, &rotatedX_, nullptr, 0, nameX, 0);
  rotatedXIndex_ = first;
  RegisterGrid(first + 1, nameY, &rotatedY_, nullptr, 0, nameY, 0);
  rotatedYIndex_ = first + 1;
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) {
      // Cells without a coordinate keep the nodata value; rotating it would give an
      // ordinary-looking position.
      if ((*coordX_)[row][column] == nodata_) {
        rotatedX_[row][column] = nodata_;
        rotatedY_[row][column] = nodata_;
        continue;
      }
      const RotatedPoint p = RotatePoint((*coordX_)[row][column], (*coordY_)[row][column], xllcorner_, yllcorner_,
                                         settings_.anisotropySlope);
      rotatedX_[row][column] = p.x;
      rotatedY_[row][column] = p.y;
    }
  }
  // Redirected only after both grids are filled, so the distance methods never see a half-filled
  // frame.
  distanceX_ = &rotatedX_;
  distanceY_ = &rotatedY_;
}

void meteointerpol::CheckAnisotropy() {
  CheckAnisotropyParameters(log_, settings_.anisotropySlope, settings_.anisotropyRatio);
  // Each station file is turned about the same corner and by the same slope as the cells, because
  // distances are meaningful only when stations and cells share one frame.
  for (auto& file : stationFiles_) {
    RotateStations(file->Stations(), xllcorner_, yllcorner_, settings_.anisotropySlope, settings_.anisotropyRatio);
  }
}

void meteointerpol::TakeScalingGrid() {
  // The scaling grid is optional and found by the variable's name, for example "ScalingGrid_"
  // followed by that name; when it is not registered, scalingGrid_ is left as it was.
  const int index = FindGrid("ScalingGrid_" + variableName);
  if (index != 0) scalingGrid_ = (*gridRegistry_)[index].grid;
}

void meteointerpol::ReleaseMemory() {
  // The flag is set before anything is released, so a repeated call returns at once and no record
  // is released twice.
  if (released_) return;
  released_ = true;
  *log_ << "DEBUG: deleting interpolator for " << variableName << kEndEntry;
  // The index alone does not show that a grid exists, since it is set before the first grid is
  // read; the matrix must hold data as well. The record is released first, so that the registry no
  // longer points to the matrix when it is emptied.
  if (scenarioGridIndex_ > 0 && !scenarioGrid_.Empty()) {
    ReleaseGrid(scenarioGridIndex_);
    scenarioGrid_ = Matrix();
  }
  if (!resultGrid_.Empty()) {
    ReleaseGrid(resultGridIndex_);
    resultGrid_ = Matrix();
  }
  if (rotatedXIndex_ > 0) ReleaseGrid(rotatedXIndex_);
  if (rotatedYIndex_ > 0) ReleaseGrid(rotatedYIndex_);
  // With the indices back at -1 they no longer name records that the registry may give to other
  // grids.
  rotatedXIndex_ = rotatedYIndex_ = -1;
  rotatedX_ = Matrix();
  rotatedY_ = Matrix();
  if (statistic_ != nullptr) {
    statistic_->ReleaseMemory();
    statistic_.reset();
  }
  ReleaseMethodData();
  stationFiles_.clear();
  scratch_.clear();
  // The base class comes last, after the grids and the statistic of this class have been released.
  modelobject::ReleaseMemory();
}

}  // namespace tavrin
