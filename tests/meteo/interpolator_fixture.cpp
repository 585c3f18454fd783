/*
 * Writes the control and station files as text, fills a registry with small model grids, and
 * builds interpolators on top of both. Prepare sets the geometry, registers the grids and fills
 * the zone table and settings; the Write methods put the input files into the test's directory;
 * Build then creates the interpolator that Date and Result read. The settings hold pointers into
 * the fixture's own members, so what a test changes there is seen through them.
 */
#include "meteo/interpolator_fixture.h"

#include <cstdio>

#include "support/error_code.h"

namespace tavrin::test {

namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Four label columns come first, so the value of station k stands in column 4 + k, as in the
// records.
std::string HeaderLine(const std::vector<double>& values) {
  std::string line = "YY\tMM\tDD\tHH";
  for (double v : values) line += "\t" + Number(v);
  return line + "\n";
}

}  // namespace

std::string InterpolatorSection::Text() const {
  std::string text = "[" + variable + "]\n";
  text += std::to_string(method) + " interpolation method\n";
  text += stationLine + "\n";
  text += thirdLine + "\n";
  text += variable + ".grd  name of the result grid\n";
  text += std::to_string(writeCode) + " grid write code\n";
  text += Number(scalingFactor) + " scaling factor\n";
  // With variable "temperature" and no statistic given, the line starts with "temperature.stat
  // 2001".
  text += (statistic.empty() ? variable + ".stat 2001" : statistic) + " statistic file and code\n";
  text += Number(nodata) + " nodata value\n";
  text += Number(power) + " idw weight\n";
  text += "0.3 fraction of idw\n";
  text += Number(maxDistance) + " maximum distance\n";
  text += Number(slope) + " slope of the anisotropy axis\n";
  text += Number(ratio) + " anisotropy b/a\n";
  text += Number(lowerLimit) + " lower limit\n" + Number(lowerReplacement) + " its replacement\n";
  text += Number(upperLimit) + " upper limit\n" + Number(upperReplacement) + " its replacement\n";
  text += scenario + "\n";
  return text;
}

// The length of altitude sets the number of station names, so two altitudes give S1 and S2. The
// lengths of x, y and the records are not checked against it, and records are copied as they
// stand.
std::string StationFileText(const std::vector<double>& altitude, const std::vector<double>& x,
                            const std::vector<double>& y, const std::vector<std::string>& records) {
  std::string text = "stations of the test\n" + HeaderLine(altitude) + HeaderLine(x) + HeaderLine(y) + "YY\tMM\tDD\tHH";
  for (std::size_t k = 1; k <= altitude.size(); ++k) text += "\tS" + std::to_string(k);
  text += "\n";
  for (const std::string& record : records) text += record + "\n";
  return text;
}

InterpolatorTest::InterpolatorTest() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) {
  settings_.logInterval = 24;
  settings_.controlFileName = "run.ctl";
  settings_.registry = &registry_;
  settings_.zones = &zones_;
  settings_.endDate = ModelDate{0, 3, 1, 2001};
  settings_.hrus = &hrus_;
}

// Rows and columns count from 1. The matrix comes from owner_, so Prepare must have created that
// first.
Matrix InterpolatorTest::NewGrid(const std::function<double(int, int)>& value) {
  Matrix grid = owner_->matrix(1, geometry_.nrows, 1, geometry_.ncols);
  for (int row = 1; row <= geometry_.nrows; ++row) {
    for (int column = 1; column <= geometry_.ncols; ++column) grid[row][column] = value(row, column);
  }
  return grid;
}

// The address of the grid is passed on, so the caller has to keep the matrix in place while the
// registry is in use.
void InterpolatorTest::RegisterGrid(const std::string& name, Matrix& grid) {
  owner_->RegisterGrid(registry_.FirstFreeRecord(), name, &grid, nullptr, 0, name, 0);
}

void InterpolatorTest::Prepare(int rows, int columns, const std::function<double(int, int)>& x,
                               const std::function<double(int, int)>& y,
                               const std::function<double(int, int)>& elevation,
                               const std::function<bool(int, int)>& inZone, double cellsize) {
  // The geometry has to be set before the first NewGrid call, which takes its size and the loop
  // bounds from it.
  geometry_.nrows = rows;
  geometry_.ncols = columns;
  geometry_.xllcorner = 0.0;
  geometry_.yllcorner = 0.0;
  geometry_.cellsize = cellsize;
  owner_ = std::make_unique<GridTestObject>(log_, registry_, geometry_);
  // Each matrix gets its own heap object, so the addresses given to the registry stay valid when
  // grids_ grows.
  auto keep = [&](Matrix grid) -> Matrix& {
    grids_.push_back(std::make_unique<Matrix>(std::move(grid)));
    return *grids_.back();
  };
  Matrix& zone = keep(NewGrid([&](int r, int c) { return inZone(r, c) ? 1.0 : geometry_.nodata; }));
  owner_->RegisterGrid(1, "zones.asc", &zone, nullptr, 0, "[zone_grid]", 0);
  owner_->RegisterGrid(2, "dem.asc", &keep(NewGrid(elevation)), nullptr, 0, "[elevation_model]", 0);
  RegisterGrid("RelCellArea", keep(NewGrid([](int, int) { return 1.0; })));
  RegisterGrid("CoordX", keep(NewGrid(x)));
  RegisterGrid("CoordY", keep(NewGrid(y)));
  RegisterGrid("MPIRegions", keep(NewGrid([](int, int) { return 0.0; })));

  zones_.zoneCount = 1;
  zones_.largestCode = 1;
  // Position 0 is a filler: zone code 1 maps through codeToPosition to entries[1], which covers
  // the whole area.
  zones_.entries.assign(2, ZoneEntry{});
  zones_.entries[1].code = 1;
  zones_.entries[1].areaFraction = 1.0;
  zones_.codeToPosition = {0, 1};
  // One span more than there are rows lets the row number index directly; two rows give three
  // spans.
  zones_.rowSpans.assign(static_cast<std::size_t>(rows) + 1, RowSpan{1, columns});

  settings_.ncols = columns;
  settings_.nrows = rows;
  settings_.cellsize = geometry_.cellsize;
  settings_.nodata = geometry_.nodata;
  settings_.rowSpans = &zones_.rowSpans;
}

// Row 0 and column 0 of the table are padding for the indices from 1: cell (1, 3) reads xs[1][3] =
// 0, cell (2, 3) reads 75.
void InterpolatorTest::PrepareDefault(double row1Y) {
  const double xs[3][4] = {{0, 0, 0, 0}, {0, 25, 50, 0}, {0, 25, 50, 75}};
  Prepare(
      2, 3, [&](int r, int c) { return xs[r][c]; }, [&](int r, int) { return r == 1 ? row1Y : 200.0; },
      [](int, int) { return 1000.0; }, [](int r, int c) { return !(r == 2 && c == 3); });
}

// Another section precedes the tested one, so it is never the first in the file; extra can append
// further sections.
void InterpolatorTest::WriteControlFile(const InterpolatorSection& section, const std::string& extra) {
  dir_.Write("run.ctl", "[other]\n0\n\n" + section.Text() + extra);
}

void InterpolatorTest::WriteTwoStations(const std::vector<std::string>& records) {
  WriteStations(StationFileText({500, 1500}, {0, 100}, {0, 0}, records));
}

// A second call destroys the earlier interpolator once the new one is built, so references
// returned before become invalid.
meteointerpol& InterpolatorTest::Build() {
  interpolator_ = std::make_unique<meteointerpol>(&log_, statistics_, 200, "temperature", settings_,
                                                  registry_.FirstFreeRecord(), nullptr, start_);
  interpolator_->SetInitialized(1);
  return *interpolator_;
}

// The caller owns the result; interpolator_ is untouched, so Date and Result still refer to the
// one from Build.
std::unique_ptr<meteointerpol> InterpolatorTest::BuildVariable(const std::string& variable) {
  auto interpolator = std::make_unique<meteointerpol>(&log_, statistics_, 200, variable, settings_,
                                                      registry_.FirstFreeRecord(), nullptr, start_);
  interpolator->SetInitialized(1);
  return interpolator;
}

// If the constructor throws, the assignment in Build does not happen and interpolator_ keeps what
// it held.
int InterpolatorTest::BuildError() {
  return ErrorCodeOf([&] { Build(); });
}

ModelDate InterpolatorTest::Date() const {
  ModelDate d;
  interpolator_->GetActualDate(d.hour, d.day, d.month, d.year);
  return d;
}

}  // namespace tavrin::test
