// The inputs and working data of the methods beyond the distance methods:
// the regression file of methods 2 and 3, the grid list of method 9, the
// mesh direction and spacing of the station methods, the look-up stations of
// methods 5 and 6 and the splines of methods 7 and 8.

#include <vector>

#include "framework/fatal_error.h"
#include "meteo/meteo_interpolator.h"

namespace tavrin {

namespace {

// Internal spline cells per model cell along each axis.
constexpr double kSplineRefinement = 1.0;

}  // namespace

// The start record becomes current; the next read fills the buffer with
// the records after it.
void meteointerpol::OpenRegressionFile() {
  regressionFile_ = std::make_unique<RegressionFile>(log_, variableName);
  regressionFile_->SeekRegressionStartDate(settings_.regressionFileName, startDate_);
  regression_ = regressionFile_->Parameters();
  currentDate_ = regressionFile_->Date();
}

// Method 2 ends with the period; method 3 leaves that to its station file,
// whose record must carry the same date.
void meteointerpol::NextRegressionRecord() {
  const bool regressionOnly = settings_.method == static_cast<int>(InterpolationMethod::kRegressionFile);
  const ModelDate stationDate = currentDate_;
  regressionFile_->NextRegressionRecord(EndDateKey(), regressionOnly, endOfData_);
  regression_ = regressionFile_->Parameters();
  currentDate_ = regressionFile_->Date();
  if (regressionOnly || currentDate_ == stationDate) return;
  const ModelDate& r = currentDate_;
  const ModelDate& s = stationDate;
  FailWith(log_, error_code::kInterpolationDate,
           "FATAL: -----------------------------------------------------------------------------\nerror in date "
           "column of ",
           variableName, " for IDW*Regress \n\nDate from station/regress file ", stationFiles_.front()->FileName(),
           ":\n", s.day, ".", s.month, ".", s.year, " ", s.hour, " h\n\nbut date from regres file ",
           regressionFile_->FileName(), ":\n", r.day, ".", r.month, ".", r.year, " ", r.hour,
           " h\n\n-----------------------------------------------------------------------------\n");
}

// The list's header is that of a station file: its first column gives
// the cell size (altitude line) and the lower-left corner (x and y lines)
// of GIF grids. The list never supplies station values.
void meteointerpol::OpenGridList() {
  const StationFileLine& line = settings_.stationFiles.front();
  auto header = std::make_unique<StationFile>(log_, variableName, settings_.nodataValue);
  header->ReadStationDescription(line.fileName, line.additionalColumns);
  gridList_ = std::make_unique<GridList>(log_, variableName);
  gridList_->SeekGridListStartDate(line.fileName, line.additionalColumns, header->Stations().count, startDate_);
  const StationSet& first = header->Stations();
  SetGifGeoreference(zoneGrid_, first.x[1], first.y[1], first.altitude[1]);
  gifMapping_ = GifMapping{settings_.gifF1, settings_.gifX1, settings_.gifF2, settings_.gifX2, settings_.gifThreshold};
  header->Stations().allEqual = 0;
  stationFiles_.push_back(std::move(header));
  currentDate_ = gridList_->Date();
}

void meteointerpol::TakeMeshOrientation() {
  const MeshOrientation orientation = DetectMeshOrientation(stationFiles_.front()->Stations());
  settings_.anisotropySlope = orientation.slope;
  settings_.anisotropyRatio = orientation.ratio;
}

void meteointerpol::SetUpMeshMethods() {
  meshSpacing_ = AverageStationDistance(log_, stationFiles_.front()->Stations());
  const auto method = static_cast<InterpolationMethod>(settings_.method);
  if (method == InterpolationMethod::kBilinearLookup || method == InterpolationMethod::kBilinearLookupWithElevation) {
    std::vector<StationSet> files;
    for (const auto& file : stationFiles_) files.push_back(file->Stations());
    const LookupCellGrid cells{nrows_, ncols_, rowSpans_, zoneGrid_, nodata_};
    lookup_ = ChooseLookupStations(log_, files, meshSpacing_, cells, *distanceX_, *distanceY_);
  }
  if (method == InterpolationMethod::kBicubicSpline || method == InterpolationMethod::kBicubicSplinesWithElevation) {
    SetUpSplines();
  }
}

void meteointerpol::SetUpSplines() {
  const StationSet& stations = stationFiles_.front()->Stations();
  mesh_ = StationsToMesh(*this, stations, meshSpacing_.horizontal, meshSpacing_.vertical,
                         [&stations](double x, double y, double dx1, double dx2, double dy1, double dy2) {
                           return StationInBox(stations, x, y, dx1, dx2, dy1, dy2);
                         });
  const SplineGridSettings grid{.mesh = &mesh_,
                                .cellX = distanceX_,
                                .cellY = distanceY_,
                                .zoneGrid = zoneGrid_,
                                .modelRows = nrows_,
                                .modelColumns = ncols_,
                                .gridNodata = nodata_,
                                .nodataBound = settings_.nodataValue,
                                .cellSize = cellsize_,
                                .refinement = kSplineRefinement,
                                .spacingY = meshSpacing_.vertical};
  splines_ = std::make_unique<TSplines>(log_, grid);
  for (std::size_t f = 0; f < stationFiles_.size(); ++f) splineGrids_[f] = matrix(1, nrows_, 1, ncols_);
}

// Both files hold the same stations at the same nodes, so one mesh serves.
void meteointerpol::ComputeSplines() {
  for (std::size_t f = 0; f < stationFiles_.size(); ++f) {
    LoadStationValues(mesh_, stationFiles_[f]->Stations());
    splines_->ColumnSplines(mesh_.value, mesh_.secondDerivative);
    splines_->EvaluateSplines(mesh_.value, mesh_.secondDerivative, splineGrids_[f]);
  }
}

void meteointerpol::ReleaseMethodData() {
  splines_.reset();
  mesh_ = StationMesh();
  for (Matrix& grid : splineGrids_) grid = Matrix();
  lookup_ = LookupStations();
  regressionFile_.reset();
  gridList_.reset();
}

}  // namespace tavrin
