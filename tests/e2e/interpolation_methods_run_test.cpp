/*
 * Runs the example basin once with added variables and compares the zone means the program writes
 * with means computed here. WriteInputs prepares the station, regression and grid files and
 * extends run.ctl for that run; the fixture then keeps its result, the zone grid and the elevation
 * model in static pointers for the tests. A test hands ExpectZoneMeans a variable's name and a
 * function giving the exact value of a cell, which ZoneMeans averages over the zones. The inputs
 * yield the same fields on both days, so one set of expected means serves both rows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/basin_files.h"
#include "meteo/interpolator_fixture.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

// The example basin run for its first two days with seven more variables,
// one for each method that reads a regression file, a station mesh or a
// list of grids. Their inputs are fields whose interpolation is known
// exactly (elevation layers, linear fields, a constant gradient, a listed
// grid), so the zone means of the statistics files are recomputed here
// from the basin's zone grid and elevation model.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Marks the cells of zones.asc that belong to no zone; ZoneMeans leaves them out.
constexpr double kNodata = -9999.0;
constexpr double kFraction = 0.5;  // of the distance weighting, method 3
constexpr double kGradient = 0.004;
// Five columns 3000 m apart and four rows 2000 m apart, which makes 20 mesh stations.
constexpr double kMeshX[] = {611000, 614000, 617000, 620000, 623000};
constexpr double kMeshY[] = {5194000, 5196000, 5198000, 5200000};

// Lines 20 - 0.01 z below 1000 m, 18 - 0.008 z to 1600 m and 10 - 0.003 z
// above, without a plane (c0 below -N).
constexpr char kLayers[] = "20 -0.01 1000 18 -0.008 1600 10 -0.003 -1000 0 0";
// Must agree with kLayers. Neighbouring lines meet at the limits, 10 at 1000 m and 5.2 at 1600 m,
// so it does not matter which layer a cell exactly on a limit falls into.
double Layers(double z) {
  if (z > 1600) return 10 - 0.003 * z;
  if (z >= 1000) return 18 - 0.008 * z;
  return 20 - 0.01 * z;
}

// 10 at the south-west mesh station, rising by 1 per km to the east and 2 per km to the north: the
// station at 614000, 5196000 gets 10 + 3 + 4 = 17.
double Linear(double x, double y) { return 10 + 0.001 * (x - 611000) + 0.002 * (y - 5194000); }

// Row 3, column 12 gives 3.12, so swapped or shifted rows and columns change the means.
double ListedValue(int row, int column) { return row + 0.01 * column; }

// The values are told apart by their order, so the lines must keep it. The inputs take two lines
// for the methods with a gradient mesh. The third entry is the regression file for methods 2 and
// 3, and a row of parameters for method 9. The limits of -1000 and 1000 lie far outside the test
// fields, so they replace no value.
std::string Section(const std::string& name, int method, const std::string& inputs, const std::string& third) {
  std::ostringstream text;
  text << "\n[" << name << "]\n"
       << method << " interpolation method\n"
       << inputs << "\n"
       << third << "\n"
       << name << "  name of the result grid\n0 grid write code\n1.0 scaling factor\n"
       << name << ".stat 2001  statistic file and code\n999 nodata value\n2.0 idw weight\n"
       << kFraction << " fraction of idw\n15000 maximum distance [m]\n0 slope\n1.0 anisotropy b/a\n"
       << "-1000 lower limit\n-1000 its replacement\n1000 upper limit\n1000 its replacement\n0 SzenUse\n";
  return text.str();
}

// A mesh station file of two days with the values of the field.
std::string MeshFile(const std::function<double(double, double)>& field) {
  // The three lists share one index, x running fastest; the values of a record below follow the
  // same order, which ties each value to its station.
  std::vector<double> altitude, x, y;
  for (double yn : kMeshY) {
    for (double xn : kMeshX) {
      altitude.push_back(1000);
      x.push_back(xn);
      y.push_back(yn);
    }
  }
  std::vector<std::string> records;
  for (int day = 1; day <= 2; ++day) {
    std::ostringstream line;
    line.precision(12);
    line << "2019 1 " << day << " 24";
    for (std::size_t k = 0; k < x.size(); ++k) line << ' ' << field(x[k], y[k]);
    records.push_back(line.str());
  }
  return test::StationFileText(altitude, x, y, records);
}

// The program runs once for the whole suite, as the tests only read its output.
class InterpolationMethodsRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new test::BasinRun([](const fs::path& basin) { WriteInputs(basin); });
    // These two point into the object run_ owns and are valid only as long as it lives, so
    // TearDownTestSuite does not delete them.
    basin_ = &run_->basin;
    result_ = &run_->result;
    zones_ = new test::AsciiGridFile(test::ReadAsciiGrid(*basin_ / "zones.asc"));
    dem_ = new test::AsciiGridFile(test::ReadAsciiGrid(*basin_ / "dem.asc"));
  }
  static void TearDownTestSuite() {
    delete dem_;
    delete zones_;
    delete run_;
  }

  static void Write(const fs::path& basin, const std::string& name, const std::string& text) {
    std::ofstream(basin / name) << text;
  }

  static void WriteInputs(const fs::path& basin) {
    std::string lines = "jr mo dy hh a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";
    // The eleven numbers of kLayers fill the columns a1 to cy in the order of the header.
    for (int day = 1; day <= 2; ++day) lines += "2019 1 " + std::to_string(day) + " 24 " + kLayers + "\n";
    Write(basin, "meteo/lines.reg", lines);
    // Both stations report 5, so the distance weighting gives 5 in any cell, whatever the weights
    // are.
    Write(basin, "meteo/constant.dat",
          test::StationFileText({900, 1500}, {613000, 616500}, {5196000, 5198500},
                                {"2019 1 1 24 5 5", "2019 1 2 24 5 5"}));
    Write(basin, "meteo/mesh.dat", MeshFile(Linear));
    Write(basin, "meteo/mesh_gradient.dat", MeshFile([](double, double) { return kGradient; }));
    // The listed grid takes its size and position from the zone grid, so its cells match the
    // basin's one to one.
    const test::AsciiGridFile zones = test::ReadAsciiGrid(basin / "zones.asc");
    std::ostringstream grid;
    grid << "ncols " << zones.ncols << "\nnrows " << zones.nrows << "\nxllcorner " << zones.xllcorner << "\nyllcorner "
         << zones.yllcorner << "\ncellsize " << zones.cellsize << "\nNODATA_value -9999\n";
    for (int row = 1; row <= zones.nrows; ++row) {
      for (int column = 1; column <= zones.ncols; ++column) grid << ListedValue(row, column) << ' ';
      grid << "\n";
    }
    Write(basin, "meteo/listed.asc", grid.str());
    // The second day names no grid but -9999; the grid of the first day is expected to stay in
    // use.
    Write(basin, "meteo/grids.lst",
          test::StationFileText({100}, {612000}, {5195000}, {"2019 1 1 24 meteo/listed.asc", "2019 1 2 24 -9999"}));

    std::string control = test::ReadFile((basin / "run.ctl").string());
    // Changes the first occurrence only. If the example's control file no longer holds the text,
    // the assert reports it; it leaves just this lambda, so the remaining edits still run.
    auto replace = [&](const std::string& from, const std::string& to) {
      const std::size_t at = control.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      control.replace(at, from.size(), to);
    };
    // The names go at the end of the variable list. The count below has to grow with them, 6 + 7 =
    // 13, and each name needs its own section.
    replace("global_radiation\n\n[model_time]", std::string("global_radiation\n") +
                                                    "m2_layers\nm3_layers_idw\nm5_lookup\nm6_lookup_gradient\n"
                                                    "m7_spline\nm8_spline_gradient\nm9_listed\n\n[model_time]");
    replace("6 number of meteorological variables", "13 number of meteorological variables");
    replace("31 end day", "2 end day");
    replace("12 end month", "1 end month");
    control += Section("m2_layers", 2, "none", "meteo/lines.reg");
    control += Section("m3_layers_idw", 3, "meteo/constant.dat", "meteo/lines.reg");
    control += Section("m5_lookup", 5, "meteo/mesh.dat", "none");
    control += Section("m6_lookup_gradient", 6, "meteo/mesh.dat\nmeteo/mesh_gradient.dat", "none");
    control += Section("m7_spline", 7, "meteo/mesh.dat", "none");
    control += Section("m8_spline_gradient", 8, "meteo/mesh.dat\nmeteo/mesh_gradient.dat", "none");
    control += Section("m9_listed", 9, "meteo/grids.lst", "8.916787e-5 0.0767528404 127 6.0e-6 0.098");
    Write(basin, "run.ctl", control);
  }

  // The mean of the value over the cells of each zone 1..4; a cell's
  // coordinates are those of its lower-left corner, as the configuration
  // places them.
  static std::vector<double> ZoneMeans(const std::function<double(int, int, double, double, double)>& value) {
    // The zone number is the index: entry 0 stays unused, and a zone above 4 would write past the
    // end.
    std::vector<double> sum(5, 0.0), count(5, 0.0);
    for (int row = 1; row <= zones_->nrows; ++row) {
      for (int column = 1; column <= zones_->ncols; ++column) {
        const double zone = zones_->At(row, column);
        if (zone == kNodata) continue;
        const double x = zones_->xllcorner + (column - 1) * zones_->cellsize;
        // Rows count from the north: with three rows of 100 m, row 1 lies 200 m above yllcorner
        // and row 3 on it.
        const double y = zones_->yllcorner + (zones_->nrows - row) * zones_->cellsize;
        sum[static_cast<std::size_t>(zone)] += value(row, column, x, y, dem_->At(row, column));
        count[static_cast<std::size_t>(zone)] += 1.0;
      }
    }
    // A zone without cells gives 0/0, a NaN that fails the comparison in ExpectZoneMeans.
    for (std::size_t zone = 1; zone < sum.size(); ++zone) sum[zone] /= count[zone];
    return sum;
  }

  static void ExpectZoneMeans(const std::string& variable,
                              const std::function<double(int, int, double, double, double)>& value) {
    const std::vector<double> expected = ZoneMeans(value);
    const std::vector<std::vector<double>> rows = test::StatisticsRows(*basin_ / "output" / (variable + ".stat"));
    ASSERT_EQ(rows.size(), 2u) << variable << ": one row per day";
    for (const std::vector<double>& row : rows) {
      // Four date columns come first, so zone 1 is at index 4 and zone 4 at index 7. Rounding to
      // three decimals shifts a mean by at most 0.0005, just within the tolerance.
      ASSERT_GE(row.size(), 8u) << variable;
      for (std::size_t zone = 1; zone <= 4; ++zone) {
        // Means are written with three decimals.
        EXPECT_NEAR(row[3 + zone], expected[zone], 0.0006) << variable << " zone " << zone << " day " << row[2];
      }
    }
  }

  static test::BasinRun* run_;
  static const fs::path* basin_;
  static const test::ProgramResult* result_;
  static test::AsciiGridFile* zones_;
  static test::AsciiGridFile* dem_;
};

test::BasinRun* InterpolationMethodsRun::run_ = nullptr;
const fs::path* InterpolationMethodsRun::basin_ = nullptr;
const test::ProgramResult* InterpolationMethodsRun::result_ = nullptr;
test::AsciiGridFile* InterpolationMethodsRun::zones_ = nullptr;
test::AsciiGridFile* InterpolationMethodsRun::dem_ = nullptr;

TEST_F(InterpolationMethodsRun, RunsBothDaysWithoutFailure) {
  EXPECT_EQ(result_->exitStatus, 0) << result_->console;
  EXPECT_EQ(result_->console.find("FATAL"), std::string::npos) << result_->console;
  // The last variable's line for the last day shows that the run got through the whole period.
  EXPECT_NE(result_->console.find("m9_listed 2.1.2019 24. h"), std::string::npos) << result_->console;
}

TEST_F(InterpolationMethodsRun, RegressionFileGivesTheElevationLayers) {
  ExpectZoneMeans("m2_layers", [](int, int, double, double, double z) { return Layers(z); });
}

TEST_F(InterpolationMethodsRun, RegressionFileMixesWithEqualStationValues) {
  // At 1200 m the layers give 8.4, and the mix is 0.5 * 8.4 + 0.5 * 5 = 6.7.
  ExpectZoneMeans("m3_layers_idw",
                  [](int, int, double, double, double z) { return (1 - kFraction) * Layers(z) + kFraction * 5.0; });
}

TEST_F(InterpolationMethodsRun, BilinearLookupReproducesALinearField) {
  // Bilinear interpolation is exact for a linear field, so the mesh spacing adds no error.
  ExpectZoneMeans("m5_lookup", [](int, int, double x, double y, double) { return Linear(x, y); });
  ExpectZoneMeans("m6_lookup_gradient",
                  [](int, int, double x, double y, double z) { return Linear(x, y) + kGradient * z; });
}

// The spline of a cell is sampled two internal cells (of the model's cell
// size) east of the cell.
TEST_F(InterpolationMethodsRun, SplinesReproduceALinearField) {
  // The shift of 200 m adds 0.2 to the value, far more than the tolerance, so a spline sampled at
  // the cell itself would fail.
  ExpectZoneMeans("m7_spline", [](int, int, double x, double y, double) { return Linear(x + 200, y); });
  ExpectZoneMeans("m8_spline_gradient",
                  [](int, int, double x, double y, double z) { return Linear(x + 200, y) + kGradient * z; });
}

TEST_F(InterpolationMethodsRun, ListedGridIsReadAndRepeated) {
  ExpectZoneMeans("m9_listed", [](int row, int column, double, double, double) { return ListedValue(row, column); });
}

}  // namespace
}  // namespace tavrin
