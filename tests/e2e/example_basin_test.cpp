#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/default_ini.h"
#include "e2e/basin_files.h"
#include "framework/calendar.h"
#include "framework/hru_list.h"
#include "framework/partition_tables.h"
#include "framework/sub_model_base.h"
#include "support/program_runner.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

// The example basin of examples/tavrin_valley, copied to a temporary
// directory and initialised by the configuration object as a run does.
// The expected values come from the basin's own files, read here
// independently of the program's readers, and from the tables of run.ctl.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr double kNodata = -9999.0;
constexpr int kYear = 2019;
constexpr int kDaysOfYear = 365;

using test::AsciiGridFile;
using test::BasinSource;
using test::ReadAsciiGrid;

std::map<int, int> CellsPerCode(const AsciiGridFile& grid) {
  std::map<int, int> counts;
  for (double value : grid.cells) {
    if (value != kNodata) ++counts[static_cast<int>(value)];
  }
  return counts;
}

// The first number of each of the count lines behind the section header.
std::vector<double> LeadingValuesOfSection(const std::string& text, const std::string& section, int count) {
  std::vector<double> values;
  const std::size_t header = text.find("\n" + section + "\n");
  if (header == std::string::npos) return values;
  std::istringstream lines(text.substr(header + section.size() + 2));
  std::string line;
  while (static_cast<int>(values.size()) < count && std::getline(lines, line)) {
    std::istringstream words(line);
    double value = 0;
    if (words >> value) values.push_back(value);
  }
  return values;
}

class ExampleBasin : public ::testing::Test {
 protected:
  ExampleBasin() : basin_(CopyOfBasin(dir_)), here_(basin_), log_((basin_ / "diag.xml").string(), 4, console_) {}

  void SetUp() override {
    config_ = std::make_unique<defaultini>(&log_, "run.ctl", &statistics_, 200, defaultini::kModelVariant, registry_);
    bool done = false;
    while (!done) config_->InitStep(done);
    config_->CreateGridStatistics();
    export_ = config_->ExportSettings();
  }

  static fs::path CopyOfBasin(const test::TempDir& dir) {
    const fs::path copy = dir.Path() / "tavrin_valley";
    fs::copy(BasinSource(), copy, fs::copy_options::recursive);
    return copy;
  }

  // The settings a module of the run receives.
  SubModelSettings ModuleSettings() const {
    SubModelSettings settings;
    settings.latitude = export_.latitude;
    settings.longitude = export_.longitude;
    settings.referenceMeridian = export_.referenceMeridian;
    settings.timeShift = export_.timeShift;
    settings.logInterval = export_.outputInterval;
    settings.minToIntEnd = export_.minToIntEnd;
    settings.xllcorner = export_.xllcorner;
    settings.yllcorner = export_.yllcorner;
    settings.cellsize = export_.cellsize;
    settings.nodata = export_.nodata;
    settings.ncols = export_.ncols;
    settings.nrows = export_.nrows;
    settings.controlFileName = export_.controlFileName;
    settings.registry = const_cast<GridRegistry*>(&registry_);
    settings.zones = export_.zones;
    settings.rowSpans = &export_.zones->rowSpans;
    settings.endDate = ModelDate{export_.endHour, export_.endDay, export_.endMonth, export_.endYear};
    settings.landuseTable = export_.landuseTable;
    settings.soilTable = export_.soilTable;
    return settings;
  }

  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  test::TempDir dir_;
  fs::path basin_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  StatisticsTable statistics_;
  GridRegistry registry_;
  std::unique_ptr<defaultini> config_;
  ConfigurationExport export_;
  HruList hrus_;
};

TEST_F(ExampleBasin, InitialisesWithTheGeometryAndSubbasinsOfItsZoneGrid) {
  const AsciiGridFile zones = ReadAsciiGrid(basin_ / "zones.asc");
  ASSERT_EQ(zones.cells.size(), 60u * 40u);
  EXPECT_EQ(export_.ncols, 60);
  EXPECT_EQ(export_.nrows, 40);
  EXPECT_EQ(export_.cellsize, 100.0);
  EXPECT_EQ(export_.xllcorner, zones.xllcorner);
  EXPECT_EQ(export_.yllcorner, zones.yllcorner);
  EXPECT_EQ(export_.nodata, kNodata);

  const std::map<int, int> cells = CellsPerCode(zones);
  ASSERT_EQ(cells.size(), 4u);
  ASSERT_EQ(export_.zoneCount, 4);
  EXPECT_EQ(export_.largestZoneCode, 4);
  int total = 0;
  for (const auto& [code, count] : cells) total += count;
  for (int position = 1; position <= 4; ++position) {
    const ZoneEntry& zone = export_.zones->entries[position];
    EXPECT_EQ(zone.code, position);
    EXPECT_EQ(zone.cellCount, cells.at(position)) << "zone " << position;
    EXPECT_DOUBLE_EQ(zone.areaFraction, static_cast<double>(cells.at(position)) / total) << "zone " << position;
  }
  // Cells of 100 m: one hundredth of a square kilometre each.
  EXPECT_NEAR(export_.zones->entries[0].areaFraction, total * 0.01, 1e-9);

  PartitionTables partition;
  config_->CreateMPIRegions(partition);
  ASSERT_EQ(partition.cellCounts.size(), 1u);
  EXPECT_EQ(partition.cellCounts[0], static_cast<std::uint64_t>(total));
  EXPECT_FALSE(Logged("FATAL")) << console_.str();
  EXPECT_FALSE(Logged("ERROR")) << console_.str();
}

TEST_F(ExampleBasin, RunSettingsCoverTheYearWithOutputsInItsOutputFolder) {
  EXPECT_EQ(export_.controlFileName, "run.ctl_0.$$$");
  EXPECT_EQ(export_.outputInterval, 24);
  EXPECT_EQ(export_.minToIntEnd, 0.0);
  EXPECT_EQ(export_.meteoCount, 6);
  EXPECT_DOUBLE_EQ(export_.latitude, 47.15);
  EXPECT_DOUBLE_EQ(export_.longitude, 9.82);
  EXPECT_EQ((std::vector<std::int64_t>{export_.startHour, export_.startDay, export_.startMonth, export_.startYear}),
            (std::vector<std::int64_t>{24, 1, 1, kYear}));
  EXPECT_EQ((std::vector<std::int64_t>{export_.endHour, export_.endDay, export_.endMonth, export_.endYear}),
            (std::vector<std::int64_t>{24, 31, 12, kYear}));
  ASSERT_NE(export_.outputList, nullptr);
  EXPECT_EQ(*export_.outputList, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(export_.writeAsciiGrids);
  ASSERT_NE(export_.defaultOutputDirectory, nullptr);
  EXPECT_EQ(*export_.defaultOutputDirectory, "./output/");
  EXPECT_EQ(export_.initialStateDirectory, nullptr);
  EXPECT_EQ(config_->ReadSubstepCount(), 1);

  EXPECT_EQ(config_->SpinUp(hrus_).spinUp, 0);

  // The grids derived at initialisation land in output/ with the geometry
  // of the zone grid.
  for (const char* derived : {"zones.$rca", "zones.$csx", "zones.$cx", "zones.$cy"}) {
    const AsciiGridFile grid = ReadAsciiGrid(basin_ / "output" / derived);
    EXPECT_EQ(grid.ncols, 60) << derived;
    EXPECT_EQ(grid.nrows, 40) << derived;
    EXPECT_EQ(grid.cells.size(), 60u * 40u) << derived;
  }
}

// With spin-up off the response units are classified all the same: one
// unit per pair of 250 m elevation band and soil type among the basin cells.
TEST_F(ExampleBasin, ResponseUnitsAreTheElevationBandsOfEachSoil) {
  PartitionTables partition;
  config_->CreateMPIRegions(partition);
  const SpinUpResult result = config_->SpinUp(hrus_);
  EXPECT_EQ(result.spinUp, 0);
  EXPECT_EQ(result.repeatCount, 1);

  const AsciiGridFile zones = ReadAsciiGrid(basin_ / "zones.asc");
  const AsciiGridFile dem = ReadAsciiGrid(basin_ / "dem.asc");
  const AsciiGridFile soil = ReadAsciiGrid(basin_ / "soil.asc");
  std::set<std::pair<int, int>> classes;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] == kNodata) continue;
    classes.insert({static_cast<int>(std::floor(dem.cells[k] / 250.0)), static_cast<int>(soil.cells[k])});
  }
  ASSERT_GT(classes.size(), 5u);
  EXPECT_EQ(hrus_.units.size(), classes.size() + 1);
  EXPECT_TRUE(fs::exists(basin_ / "All_HydrologicResponseUnits"));
  EXPECT_TRUE(fs::exists(basin_ / "Master_HydrologicResponseUnits"));
}

TEST_F(ExampleBasin, LanduseAndSoilTablesAreReadForEveryCodeOfTheirGrids) {
  struct Landuse {
    int code;
    const char* name;
    int fixpoints;
    int cultivation;  // 1 conserving, 2 nonconserving, 3 other
  };
  const Landuse landuses[] = {{1, "settlement", 5, 3},
                              {2, "grassland", 6, 1},
                              {3, "arable_land", 7, 2},
                              {4, "coniferous_forest", 5, 3},
                              {5, "alpine_meadow", 6, 1}};
  const LanduseTable& table = *export_.landuseTable;
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0].code, 5);
  for (const Landuse& expected : landuses) {
    const LanduseTableEntry& entry = table[static_cast<std::size_t>(expected.code)];
    EXPECT_EQ(entry.code, expected.code);
    EXPECT_EQ(entry.name, expected.name);
    EXPECT_EQ(entry.method, LanduseMethod::kVariableDayCount) << expected.name;
    EXPECT_EQ(entry.FixpointCount, expected.fixpoints) << expected.name;
    EXPECT_EQ(entry.GetSRCultivation(), expected.cultivation) << expected.name;
  }
  int tillageDays = 0;
  std::span<const int> days;
  table[3].GetSoilTillage(tillageDays, days);
  EXPECT_EQ(tillageDays, 2);

  // Three horizons of 3, 4 and 5 layers of 0.05, 0.1 and 0.2 m: 1.55 m;
  // the shallow soil is scaled by 0.5.
  struct Soil {
    int code;
    const char* name;
    double depth;
  };
  const Soil soils[] = {{1, "alluvial_loam", 1.55}, {2, "slope_cambisol", 1.55}, {3, "shallow_stony_soil", 0.775}};
  const SoilTable& soilTable = *export_.soilTable;
  ASSERT_EQ(soilTable.size(), 4u);
  EXPECT_EQ(soilTable[0].code, 3);
  for (const Soil& expected : soils) {
    const SoilTableEntry& soil = soilTable[static_cast<std::size_t>(expected.code)];
    EXPECT_EQ(soil.code, expected.code);
    EXPECT_EQ(soil.name, expected.name);
    EXPECT_EQ(soil.HorizonCount, 3) << expected.name;
    EXPECT_EQ(soil.LayerCount, 12) << expected.name;
    EXPECT_NEAR(soil.SoilDepth, expected.depth, 1e-12) << expected.name;
  }
  EXPECT_TRUE(Logged("Soil layers for landuse 3 will be scaled by a factor of 0.5"));

  const fs::path gridFiles[] = {basin_ / "landuse.asc", basin_ / "soil.asc"};
  const std::size_t tableSizes[] = {table.size(), soilTable.size()};
  for (int k = 0; k < 2; ++k) {
    for (const auto& [code, count] : CellsPerCode(ReadAsciiGrid(gridFiles[k]))) {
      EXPECT_TRUE(code >= 1 && static_cast<std::size_t>(code) < tableSizes[k]) << gridFiles[k] << " code " << code;
    }
  }
  for (const char* name : {"landuse1", "soil_types", "zonegrid_soilmodel"})
    EXPECT_NE(config_->FindGrid(name), 0) << name;
}

// Every module of the example is on: the corrections of the meteorology,
// the surface modules, irrigation, the unsaturated zone, surface routing,
// groundwater, routing and the point output.
TEST_F(ExampleBasin, EveryModuleHasItsSectionAndIsOn) {
  const char* modules[] = {
      "RegionalSuperposition", "radiation_correction", "evapotranspiration",  "snow_model", "interception_model",
      "SiltingUpModel",        "unsatzon_model",       "SurfaceRoutingModel", "irrigation", "groundwater_flow",
      "routing_model",         "special_output"};
  const std::set<std::string> switchedOn = {
      "RegionalSuperposition", "radiation_correction", "evapotranspiration",  "snow_model",       "interception_model",
      "SiltingUpModel",        "unsatzon_model",       "SurfaceRoutingModel", "irrigation",       "groundwater_flow",
      "routing_model",         "special_output"};
  const SubModelSettings settings = ModuleSettings();
  for (const char* module : modules) {
    const teilmodellklasse model(&log_, module, settings, 1, true);
    EXPECT_EQ(model.IsActive(), switchedOn.count(module)) << module;
    EXPECT_EQ(model.GetTimeStep(), 1440) << module;
  }
  const std::string copy = test::ReadFile(export_.controlFileName);
  const std::vector<double> precipitationCorrection = LeadingValuesOfSection(copy, "[precipitation_correction]", 6);
  ASSERT_EQ(precipitationCorrection.size(), 6u);
  EXPECT_EQ(precipitationCorrection[0], 1.0);
  // Lakes on: the switch, the soil's initialization method 1, open water's albedo and roughness, and
  // the routing's cold start of the lake from its reservoir volume.
  EXPECT_EQ(LeadingValuesOfSection(copy, "[lake_model]", 5), (std::vector<double>{1.0, 1.0, 0.08, 0.001, 0.0}));
  EXPECT_EQ(config_->RadiationCorrectionSwitch(), 1);
  EXPECT_EQ(config_->IrrigationSwitch(), 1);
  // The three fields of irrigation_codes are types of the table; the rest of the basin has none.
  const std::map<int, int> fields = CellsPerCode(ReadAsciiGrid(basin_ / "irrigation_codes.asc"));
  EXPECT_GT(fields.at(1), 0);
  EXPECT_GT(fields.at(2), 0);
  EXPECT_GT(fields.at(3), 0);
  EXPECT_EQ(fields.size(), 4u);
  ASSERT_NE(export_.irrigationTable, nullptr);
  EXPECT_EQ(IrrigationRuleCount(*export_.irrigationTable), 3);
}

// A station file as the interpolation reads it: four label words, then one
// number per station on the altitude, x and y lines; a line of names; the
// daily records; a record of zeros at the end.
struct StationFile {
  std::vector<double> altitude, x, y;
  std::vector<std::vector<int>> dates;  // year, month, day, hour
  std::vector<std::vector<double>> values;
  bool endMarker = false;
};

std::vector<double> NumbersAfterLabels(const std::string& line) {
  std::istringstream words(line);
  std::string label;
  for (int k = 0; k < 4; ++k) words >> label;
  std::vector<double> numbers;
  double value = 0;
  while (words >> value) numbers.push_back(value);
  return numbers;
}

StationFile ReadStationFile(const fs::path& file) {
  std::istringstream text(test::ReadFile(file.string()));
  StationFile stations;
  std::string line;
  std::getline(text, line);
  std::getline(text, line);
  stations.altitude = NumbersAfterLabels(line);
  std::getline(text, line);
  stations.x = NumbersAfterLabels(line);
  std::getline(text, line);
  stations.y = NumbersAfterLabels(line);
  std::getline(text, line);
  while (std::getline(text, line)) {
    std::istringstream words(line);
    std::vector<int> date(4);
    for (int& part : date) words >> part;
    if (date[0] == 0 && date[1] == 0 && date[2] == 0) {
      stations.endMarker = true;
      break;
    }
    std::vector<double> values;
    double value = 0;
    while (words >> value) values.push_back(value);
    stations.dates.push_back(date);
    stations.values.push_back(values);
  }
  return stations;
}

double MeanOfMonths(const StationFile& file, std::size_t station, std::set<int> months) {
  double sum = 0;
  int count = 0;
  for (std::size_t k = 0; k < file.dates.size(); ++k) {
    if (months.count(file.dates[k][1]) == 0 || file.values[k][station] == kNodata) continue;
    sum += file.values[k][station];
    ++count;
  }
  return count == 0 ? kNodata : sum / count;
}

TEST_F(ExampleBasin, StationFilesHoldAYearOfDailyDataForEveryVariable) {
  struct Variable {
    const char* name;
    double lowest, highest;  // plausible range of a daily value
    std::set<int> highMonths, lowMonths;
    double ratio;  // the mean of the high months exceeds the mean of the low ones by this factor or more
  };
  const Variable variables[] = {
      {"temperature", -30, 35, {7}, {1}, 0.0},        {"precipitation", 0, 200, {6, 7, 8}, {1, 2}, 1.0},
      {"air_humidity", 0.2, 1.0, {11, 12}, {7}, 1.0}, {"wind_speed", 0.1, 30, {}, {}, 0.0},
      {"sunshine_duration", 0.0, 1.0, {}, {}, 0.0},   {"global_radiation", 0, 9000, {6}, {12}, 2.5},
  };
  const std::string copy = test::ReadFile(export_.controlFileName);
  const AsciiGridFile dem = ReadAsciiGrid(basin_ / "dem.asc");
  const AsciiGridFile zones = ReadAsciiGrid(basin_ / "zones.asc");
  for (const Variable& variable : variables) {
    SCOPED_TRACE(variable.name);
    EXPECT_NE(copy.find(std::string("\n[") + variable.name + "]\n"), std::string::npos) << "its section";
    const StationFile file = ReadStationFile(basin_ / "meteo" / (std::string(variable.name) + ".dat"));
    ASSERT_EQ(file.altitude.size(), 4u);
    ASSERT_EQ(file.x.size(), 4u);
    ASSERT_EQ(file.y.size(), 4u);
    EXPECT_TRUE(file.endMarker);
    ASSERT_EQ(file.dates.size(), static_cast<std::size_t>(kDaysOfYear));
    int day = 0, month = 1;
    int missing = 0;
    for (std::size_t k = 0; k < file.dates.size(); ++k) {
      ++day;
      if (day > calendar::DaysInMonth(month, kYear)) day = 1, ++month;
      EXPECT_EQ(file.dates[k], (std::vector<int>{kYear, month, day, 24})) << "record " << k + 1;
      ASSERT_EQ(file.values[k].size(), 4u) << "record " << k + 1;
      for (double value : file.values[k]) {
        if (value == kNodata) {
          ++missing;
          continue;
        }
        EXPECT_GE(value, variable.lowest) << "record " << k + 1;
        EXPECT_LE(value, variable.highest) << "record " << k + 1;
      }
    }
    EXPECT_LE(missing, 10);
    if (!variable.highMonths.empty()) {
      for (std::size_t station = 0; station < 4; ++station) {
        const double high = MeanOfMonths(file, station, variable.highMonths);
        const double low = MeanOfMonths(file, station, variable.lowMonths);
        if (variable.ratio > 0) {
          EXPECT_GT(high, variable.ratio * low) << "station " << station + 1;
        } else {
          EXPECT_GT(high, low + 10.0) << "station " << station + 1;
        }
      }
    }
    // Stations inside the grid stand on the elevation model; at least
    // two lie inside the basin and one outside it.
    int inBasin = 0, outside = 0;
    for (std::size_t station = 0; station < 4; ++station) {
      const int column = static_cast<int>(std::floor((file.x[station] - dem.xllcorner) / dem.cellsize)) + 1;
      const int row = dem.nrows - static_cast<int>(std::floor((file.y[station] - dem.yllcorner) / dem.cellsize));
      const bool onGrid = column >= 1 && column <= dem.ncols && row >= 1 && row <= dem.nrows;
      if (onGrid) {
        EXPECT_NEAR(file.altitude[station], dem.At(row, column), 0.5) << "station " << station + 1;
      }
      if (onGrid && zones.At(row, column) != kNodata) {
        ++inBasin;
      } else {
        ++outside;
      }
    }
    EXPECT_GE(inBasin, 2);
    EXPECT_GE(outside, 1);
  }
}

TEST_F(ExampleBasin, AnnualPrecipitationIsThatOfAnAlpineValley) {
  const StationFile file = ReadStationFile(basin_ / "meteo" / "precipitation.dat");
  ASSERT_EQ(file.values.size(), static_cast<std::size_t>(kDaysOfYear));
  for (std::size_t station = 0; station < 4; ++station) {
    double sum = 0;
    int wetDays = 0;
    for (const std::vector<double>& values : file.values) {
      sum += values[station];
      wetDays += values[station] > 0 ? 1 : 0;
    }
    EXPECT_GT(sum, 700.0) << "station " << station + 1;
    EXPECT_LT(sum, 2500.0) << "station " << station + 1;
    EXPECT_GT(wetDays, 100) << "station " << station + 1;
    EXPECT_LT(wetDays, 250) << "station " << station + 1;
  }
}

using test::StatisticsRows;

class ExampleBasinRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    basin_ = &test::ExampleYearRun().basin;
    result_ = &test::ExampleYearRun().result;
  }

  static const fs::path* basin_;
  static const test::ProgramResult* result_;
};

const fs::path* ExampleBasinRun::basin_ = nullptr;
const test::ProgramResult* ExampleBasinRun::result_ = nullptr;

TEST_F(ExampleBasinRun, RunsTheYearWithoutFailure) {
  EXPECT_EQ(result_->exitStatus, 0) << result_->console;
  EXPECT_EQ(result_->console.find("FATAL"), std::string::npos) << result_->console;
  EXPECT_TRUE(fs::exists(*basin_ / "run.ctl_0.$$$"));
  // A time line per day for each of the six variables.
  for (const char* variable : {"temperature", "precipitation", "wind_speed"}) {
    EXPECT_NE(result_->console.find(std::string(variable) + " 31.12.2019 24. h"), std::string::npos) << variable;
  }
}

// Every variable interpolated by distance weighting or from the nearest
// station lies, per zone and day, within the values of the day's stations.
TEST_F(ExampleBasinRun, DailyZoneMeansLieWithinTheStationValuesOfTheDay) {
  for (const char* variable : {"sunshine_duration", "air_humidity", "wind_speed", "global_radiation"}) {
    const StationFile stations = ReadStationFile(*basin_ / "meteo" / (std::string(variable) + ".dat"));
    const std::vector<std::vector<double>> rows =
        StatisticsRows(*basin_ / "output" / (std::string(variable) + ".stat"));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDaysOfYear)) << variable;
    for (std::size_t day = 0; day < rows.size(); ++day) {
      const std::vector<double>& row = rows[day];
      ASSERT_EQ(row.size(), 4u + 5u) << variable << " day " << day;
      EXPECT_EQ(row[0], kYear);
      EXPECT_EQ(row[1], stations.dates[day][1]);
      EXPECT_EQ(row[2], stations.dates[day][2]);
      const auto [low, high] = std::minmax_element(stations.values[day].begin(), stations.values[day].end());
      for (std::size_t zone = 4; zone < row.size(); ++zone) {
        // Means are written with three decimals.
        EXPECT_GE(row[zone], *low - 0.0005) << variable << " day " << day;
        EXPECT_LE(row[zone], *high + 0.0005) << variable << " day " << day;
      }
    }
  }
}

// Temperature from the nearest station (the earlier one on a tie), moved
// by -6.5 K per km to the cell's elevation; the cells are found by their
// lower-left corners as the configuration places them. The zone means are
// recomputed here from the basin's own grids and station file.
TEST_F(ExampleBasinRun, TemperatureFollowsTheLapseRateFromTheNearestStation) {
  const StationFile stations = ReadStationFile(*basin_ / "meteo" / "temperature.dat");
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile dem = ReadAsciiGrid(*basin_ / "dem.asc");
  struct Cell {
    int zone = 0;
    std::size_t station = 0;
    double elevation = 0;
  };
  std::vector<Cell> cells;
  for (int row = 1; row <= zones.nrows; ++row) {
    for (int column = 1; column <= zones.ncols; ++column) {
      if (zones.At(row, column) == kNodata) continue;
      const double x = zones.xllcorner + (column - 1) * zones.cellsize;
      const double y = zones.yllcorner + (zones.nrows - row) * zones.cellsize;
      Cell cell{static_cast<int>(zones.At(row, column)), 0, dem.At(row, column)};
      double best = 1e20;
      for (std::size_t k = 0; k < stations.x.size(); ++k) {
        const double d2 = (stations.x[k] - x) * (stations.x[k] - x) + (stations.y[k] - y) * (stations.y[k] - y);
        if (d2 < best) {
          best = d2;
          cell.station = k;
        }
      }
      cells.push_back(cell);
    }
  }
  const std::vector<std::vector<double>> rows = StatisticsRows(*basin_ / "output" / "temperature.stat");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDaysOfYear));
  for (std::size_t day = 0; day < rows.size(); day += 30) {
    std::vector<double> sum(5, 0.0), count(5, 0.0);
    for (const Cell& cell : cells) {
      const double t = stations.values[day][cell.station] - 0.0065 * (cell.elevation - stations.altitude[cell.station]);
      sum[static_cast<std::size_t>(cell.zone)] += t;
      count[static_cast<std::size_t>(cell.zone)] += 1.0;
    }
    for (int zone = 1; zone <= 4; ++zone) {
      EXPECT_NEAR(rows[day][3 + static_cast<std::size_t>(zone)], sum[zone] / count[zone], 0.0006)
          << "zone " << zone << " day " << day;
    }
  }
  EXPECT_TRUE(fs::exists(*basin_ / "output" / "temperature.mit")) << "the mean of the run";
}

// With regional superposition on, precipitation is corrected for gauge
// losses on the grid: each cell's distance-weighted value (1/d^2, within
// 0..500) times the factor of rain (above 0.5 degC: 1.02 + 0.01 u) or snow
// (1.10 + 0.08 u) with the cell's temperature (nearest station, the earlier
// on a tie, with its lapse rate) and wind speed (nearest station with a
// value, the later on a tie, at least 0.1 m/s). The annual sums of the
// corrected grid are recomputed here from the station files.
TEST_F(ExampleBasinRun, PrecipitationGridIsCorrectedForGaugeLosses) {
  const StationFile precipitation = ReadStationFile(*basin_ / "meteo" / "precipitation.dat");
  const StationFile temperature = ReadStationFile(*basin_ / "meteo" / "temperature.dat");
  const StationFile wind = ReadStationFile(*basin_ / "meteo" / "wind_speed.dat");
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile dem = ReadAsciiGrid(*basin_ / "dem.asc");
  const AsciiGridFile sums = ReadAsciiGrid(*basin_ / "output" / "precipitation_1900.sum");
  ASSERT_EQ(sums.cells.size(), zones.cells.size());
  const std::size_t n = precipitation.x.size();
  auto squared = [&](std::size_t k, double x, double y) {
    return std::pow(precipitation.x[k] - x, 2) + std::pow(precipitation.y[k] - y, 2);
  };
  double raw = 0, corrected = 0;
  for (int row = 1; row <= zones.nrows; row += 3) {
    for (int column = 1; column <= zones.ncols; column += 3) {
      if (zones.At(row, column) == kNodata) continue;
      const double x = zones.xllcorner + (column - 1) * zones.cellsize;
      const double y = zones.yllcorner + (zones.nrows - row) * zones.cellsize;
      std::size_t nearest = 0;
      for (std::size_t k = 1; k < n; ++k) {
        if (squared(k, x, y) < squared(nearest, x, y)) nearest = k;
      }
      double sum = 0;
      for (std::size_t day = 0; day < precipitation.values.size(); ++day) {
        double weighted = 0, weights = 0;
        std::size_t windStation = n;
        for (std::size_t k = 0; k < n; ++k) {
          weighted += precipitation.values[day][k] / squared(k, x, y);
          weights += 1.0 / squared(k, x, y);
          if (wind.values[day][k] != kNodata && (windStation == n || squared(k, x, y) <= squared(windStation, x, y))) {
            windStation = k;
          }
        }
        const double p = std::clamp(weighted / weights, 0.0, 500.0);
        const double u = std::max(wind.values[day][windStation], 0.1);
        const double t =
            temperature.values[day][nearest] - 0.0065 * (dem.At(row, column) - temperature.altitude[nearest]);
        sum += p * (t > 0.5 ? 1.02 + 0.01 * u : 1.10 + 0.08 * u);
        raw += p;
      }
      corrected += sum;
      // Grids are written with six significant digits.
      EXPECT_NEAR(sums.At(row, column), sum, 1e-5 * sum) << "row " << row << " column " << column;
    }
  }
  EXPECT_GT(corrected, 1.02 * raw) << "the gauge losses are added";
}

// The radiation correction factor of slope, aspect and terrain shadows,
// averaged over the run: a factor for every cell of the basin, positive,
// and different on differently exposed slopes.
TEST_F(ExampleBasinRun, RadiationCorrectionFactorIsWrittenForEveryCell) {
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile factor = ReadAsciiGrid(*basin_ / "output" / "radiation_correction.mit");
  ASSERT_EQ(factor.cells.size(), zones.cells.size());
  double low = 1e30, high = -1e30;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] == kNodata) {
      EXPECT_EQ(factor.cells[k], kNodata);
      continue;
    }
    EXPECT_GT(factor.cells[k], 0.0);
    EXPECT_LT(factor.cells[k], 3.0);
    low = std::min(low, factor.cells[k]);
    high = std::max(high, factor.cells[k]);
  }
  EXPECT_GT(high - low, 0.2) << "sunny and shaded slopes";
}

// The point output of the basin: the temperature at two cells and the
// elevation at one of them, a row per day. The values are checked against
// the nearest station (to the cell's lower-left corner) moved by -6.5 K per
// km to the cell's elevation, read here from the basin's own files.
TEST_F(ExampleBasinRun, PointOutputWritesTheTemperatureAtItsCellsEveryDay) {
  const fs::path& basin = *basin_;
  const std::string name = (basin / "output" / "points_temperature.txt").string();
  EXPECT_NE(result_->console.find("write ./output/points_temperature.txt"), std::string::npos);

  std::istringstream text(test::ReadFile(name));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line, "YY\tMM\tDD\tHH\tT/26/20\tT/10/21\tZ/26/20");
  std::getline(text, line);
  EXPECT_EQ(line, "daily_temperature");
  std::getline(text, line);
  EXPECT_EQ(line, "YY\tMM\tDD\tHH\tT/614550/5.19705e+06\tT/612950/5.19695e+06\tZ/614550/5.19705e+06");

  const StationFile stations = ReadStationFile(basin / "meteo" / "temperature.dat");
  const AsciiGridFile dem = ReadAsciiGrid(basin / "dem.asc");
  const AsciiGridFile zones = ReadAsciiGrid(basin / "zones.asc");
  const int cells[2][2] = {{20, 26}, {21, 10}};  // row, column
  std::size_t nearest[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    const auto [row, column] = cells[p];
    ASSERT_NE(zones.At(row, column), kNodata) << "point " << p << " lies in the basin";
    const double x = dem.xllcorner + (column - 1) * dem.cellsize;
    const double y = dem.yllcorner + (dem.nrows - row) * dem.cellsize;
    double best = 1e300;
    for (std::size_t k = 0; k < stations.x.size(); ++k) {
      const double d2 = (stations.x[k] - x) * (stations.x[k] - x) + (stations.y[k] - y) * (stations.y[k] - y);
      if (d2 < best) {
        best = d2;
        nearest[p] = k;
      }
    }
  }

  std::size_t day = 0;
  while (std::getline(text, line)) {
    ASSERT_LT(day, stations.dates.size());
    std::istringstream words(line);
    std::vector<double> row;
    double value = 0;
    while (words >> value) row.push_back(value);
    ASSERT_EQ(row.size(), 4u + 3u) << line;
    const std::vector<int>& date = stations.dates[day];
    EXPECT_EQ((std::vector<double>{row[0], row[1], row[2], row[3]}),
              (std::vector<double>{static_cast<double>(date[0]), static_cast<double>(date[1]),
                                   static_cast<double>(date[2]), static_cast<double>(date[3])}));
    for (int p = 0; p < 2; ++p) {
      const std::size_t k = nearest[p];
      const double expected =
          stations.values[day][k] - 0.0065 * (dem.At(cells[p][0], cells[p][1]) - stations.altitude[k]);
      EXPECT_NEAR(row[4 + static_cast<std::size_t>(p)], expected, 1e-3) << "point " << p << " day " << day;
    }
    EXPECT_NEAR(row[6], dem.At(20, 26), 1e-2) << "day " << day;
    ++day;
  }
  EXPECT_EQ(day, static_cast<std::size_t>(kDaysOfYear));
}

// Evapotranspiration by daily Penman-Monteith on one land-use layer: every
// grid and statistics file of its section is written, the layer files carry
// "_Layer_1"; the soil model spends at most the potential rates, as real
// transpiration and real soil evaporation.
TEST_F(ExampleBasinRun, EvapotranspirationWritesItsGridsAndStatistics) {
  const fs::path output = *basin_ / "output";
  EXPECT_NE(result_->console.find("pot. evaptranspir. 31.12.2019 24. h"), std::string::npos);
  EXPECT_NE(result_->console.find("real evapotranspir. 31.12.2019 24. h"), std::string::npos);
  // The basin has a lake grid: no module reports its lakes switched off.
  EXPECT_EQ(result_->console.find("no LAKE-grid was found in"), std::string::npos);
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  std::map<std::string, AsciiGridFile> grids;
  for (const char* name : {"etp", "etp_Layer_1", "etr", "etr_Layer_1", "evap", "evar", "eip", "eip_Layer_1"}) {
    const fs::path file = output / (std::string(name) + ".asc");
    ASSERT_TRUE(fs::exists(file)) << name;
    grids[name] = ReadAsciiGrid(file);
    ASSERT_EQ(grids[name].cells.size(), zones.cells.size()) << name;
  }
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] == kNodata) continue;
    // 31 December: a small but positive potential rate.
    EXPECT_GE(grids["etp"].cells[k], 0.0);
    EXPECT_LT(grids["etp"].cells[k], 3.0);
    EXPECT_NEAR(grids["etp"].cells[k], grids["etp_Layer_1"].cells[k] + grids["evap"].cells[k], 2e-3);
    // The real total of a winter day: interception evaporation, the little the
    // soil transpires and evaporates, and the exchange of the snow cover with
    // the air (negative where frost settles on the snow), a fraction of a
    // millimetre.
    EXPECT_LT(std::abs(grids["etr"].cells[k]), 0.5);
    EXPECT_GE(grids["etr_Layer_1"].cells[k], 0.0);
    EXPECT_LE(grids["etr_Layer_1"].cells[k], grids["etp_Layer_1"].cells[k] + 1e-6);
    EXPECT_GE(grids["evar"].cells[k], 0.0);
    EXPECT_LE(grids["evar"].cells[k], grids["evap"].cells[k] + 1e-6);
  }
  struct Statistic {
    const char* file;
    const char* title;
  };
  for (const Statistic& s : {Statistic{"etp.stat", "pot_transpiration0(Penman/Monteith)_"},
                             Statistic{"etp_Layer_1.stat", "pot_transpiration1(Penman/Monteith)_"},
                             Statistic{"etr.stat", "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_"},
                             Statistic{"etr_Layer_1.stat", "real_transpiration1"},
                             Statistic{"eip.stat", "potential_InterceptionEvap0"},
                             Statistic{"evap.stat", "potential_evaporation"},
                             Statistic{"evar.stat", "real_evaporation"},
                             Statistic{"rgex.stat", "Global_Radiation_corrected_by_Exposition_"},
                             Statistic{"cloudiness.stat", "cloudiness"}}) {
    const std::string text = test::ReadFile((output / s.file).string());
    EXPECT_NE(text.find(s.title), std::string::npos) << s.file;
    EXPECT_EQ(StatisticsRows(output / s.file).size(), static_cast<std::size_t>(kDaysOfYear)) << s.file;
  }
  EXPECT_NE(test::ReadFile((output / "snowev.stat").string()).find("snow_evaporation"), std::string::npos);
  // The annual potential evapotranspiration of the valley, summed from the
  // daily zone means: a few hundred mm, as in Alpine valleys.
  double annual = 0.0;
  for (const std::vector<double>& row : StatisticsRows(output / "etp.stat")) annual += row.back();
  EXPECT_GT(annual, 300.0);
  EXPECT_LT(annual, 900.0);
  // Over the year the soil transpires and evaporates a good part of the
  // potential rates, never more.
  auto yearly = [&](const char* file) {
    double total = 0.0;
    for (const std::vector<double>& row : StatisticsRows(output / file)) total += row.back();
    return total;
  };
  const double transpired = yearly("etr_Layer_1.stat");
  const double evaporated = yearly("evar.stat");
  EXPECT_GT(transpired, 0.1 * yearly("etp_Layer_1.stat"));
  EXPECT_LE(transpired, yearly("etp_Layer_1.stat"));
  EXPECT_GT(evaporated, 0.1 * yearly("evap.stat"));
  EXPECT_LE(evaporated, yearly("evap.stat"));
}

// The cells of the basin (row by row, as the ASCII grids hold them).
std::vector<std::size_t> BasinCells(const AsciiGridFile& zones) {
  std::vector<std::size_t> cells;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] != kNodata) cells.push_back(k);
  }
  return cells;
}

AsciiGridFile OutputGrid(const fs::path& basin, const std::string& name) {
  const fs::path file = basin / "output" / name;
  EXPECT_TRUE(fs::exists(file)) << name;
  return fs::exists(file) ? ReadAsciiGrid(file) : AsciiGridFile{};
}

void ExpectDailyStatistics(const fs::path& basin, const std::string& file, const std::string& title) {
  const fs::path path = basin / "output" / file;
  ASSERT_TRUE(fs::exists(path)) << file;
  EXPECT_NE(test::ReadFile(path.string()).find(title), std::string::npos) << file;
  EXPECT_EQ(StatisticsRows(path).size(), static_cast<std::size_t>(kDaysOfYear)) << file;
}

// The eight basic statistics, the five of the energy balance and the slides,
// and the grids of the snow model and of snow evaporation.
void ExpectSnowOutputs(const fs::path& basin) {
  struct Statistic {
    const char* file;
    const char* title;
  };
  for (const Statistic& s :
       {Statistic{"rain.stat", "p_rain"}, Statistic{"snow.stat", "p_snow"}, Statistic{"snowdays.stat", "snow_days"},
        Statistic{"snowage.stat", "snow_age"}, Statistic{"snowalbedo.stat", "albedo"},
        Statistic{"qsnow.stat", "snow"}, Statistic{"qmelt.stat", "snow_melt_only"},
        Statistic{"ssto.stat", "snow_storage_in_mm"}, Statistic{"snowtemp.stat", "snowtemp"},
        Statistic{"surftemp.stat", "surftemp"}, Statistic{"inputmass.stat", "input_mass"},
        Statistic{"mobilemass.stat", "mobile_mass"}, Statistic{"deposition.stat", "deposition"},
        Statistic{"snowev.stat", "snow_evaporation"}}) {
    ExpectDailyStatistics(basin, s.file, s.title);
  }
  const AsciiGridFile zones = ReadAsciiGrid(basin / "zones.asc");
  for (const char* name : {"snowdays.asc", "snowage.asc", "qsnow.asc", "qsnow_1900.sum", "ssto.asc", "lsto.asc",
                           "snowstorage.asc", "snowtemp.asc", "surftemp.asc", "inputmass.asc", "mobilemass.asc",
                           "deposition.asc", "snowev.asc"}) {
    const AsciiGridFile grid = OutputGrid(basin, name);
    EXPECT_EQ(grid.cells.size(), zones.cells.size()) << name;
  }
  // Every cell passes water on to interception over the year.
  const AsciiGridFile outflow = OutputGrid(basin, "qsnow_1900.sum");
  ASSERT_EQ(outflow.cells.size(), zones.cells.size());
  for (std::size_t k : BasinCells(zones)) EXPECT_GT(outflow.cells[k], 0.0) << "cell " << k;
}

// The snow model (energy balance with slides) builds a winter snow cover at
// the upper cells and melts it in spring; its monthly mean storage grids show both.
TEST_F(ExampleBasinRun, SnowCoversTheUpperCellsInWinterMeltsInSpringAndWritesItsOutputs) {
  EXPECT_NE(result_->console.find("snow_model 31.12.2019 24. h"), std::string::npos);
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile dem = ReadAsciiGrid(*basin_ / "dem.asc");
  std::vector<double> upperMean(13, 0.0);
  std::vector<double> lowerMean(13, 0.0);
  int upper = 0;
  int lower = 0;
  for (int month = 1; month <= 12; ++month) {
    char name[32];
    std::snprintf(name, sizeof name, "snowstorage_19%02d.mit", month);
    const AsciiGridFile storage = OutputGrid(*basin_, name);
    ASSERT_EQ(storage.cells.size(), zones.cells.size()) << name;
    upper = lower = 0;
    for (std::size_t k : BasinCells(zones)) {
      EXPECT_GE(storage.cells[k], 0.0) << name;
      if (dem.cells[k] > 1700.0) {
        upperMean[month] += storage.cells[k];
        ++upper;
      } else if (dem.cells[k] < 1000.0) {
        lowerMean[month] += storage.cells[k];
        ++lower;
      }
    }
    ASSERT_GT(upper, 0);
    ASSERT_GT(lower, 0);
    upperMean[month] /= upper;
    lowerMean[month] /= lower;
  }
  // Snow accumulates through the winter at the upper cells, more than in the valley.
  EXPECT_GT(upperMean[2], 50.0);
  EXPECT_GT(upperMean[4], upperMean[2]);
  for (int month : {1, 2, 3, 4}) EXPECT_GE(upperMean[month], lowerMean[month]) << month;
  // Melt in spring: by June and through the summer the cover is nearly gone.
  EXPECT_LT(upperMean[5], upperMean[4]);
  EXPECT_LT(upperMean[6], 0.05 * upperMean[4]);
  EXPECT_LT(upperMean[7], 1.0);
  EXPECT_EQ(lowerMean[6], 0.0);
  EXPECT_EQ(lowerMean[7], 0.0);
  ExpectSnowOutputs(*basin_);
}


// Interception writes its totals (layer 0) and the vegetation layer's grids
// and statistics; over the year, the water leaving the snow cover is what
// interception holds at the end, evaporated and let through (the throughfall
// that silting-up turned into direct runoff counted back). On the glacier
// cells the snow's outflow is glacier runoff: interception passes nothing on.
TEST_F(ExampleBasinRun, InterceptionWritesItsLayersAndClosesItsWaterBalanceOverTheYear) {
  for (const char* file : {"tf.stat", "tf_Layer_1.stat", "ei.stat", "ei_Layer_1.stat", "si.stat", "si_Layer_1.stat"}) {
    ExpectDailyStatistics(*basin_, file, "");
  }
  EXPECT_NE(result_->console.find("interception_model 31.12.2019 24. h"), std::string::npos);
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  std::map<std::string, AsciiGridFile> grids;
  for (const char* name : {"tf.asc", "tf_Layer_1.asc", "ei.asc", "ei_Layer_1.asc", "si.asc", "si_Layer_1.asc",
                           "qsnow_1900.sum", "ei_1900.sum", "tf_1900.sum", "qdsu_1900.sum"}) {
    grids[name] = OutputGrid(*basin_, name);
    ASSERT_EQ(grids[name].cells.size(), zones.cells.size()) << name;
  }
  const AsciiGridFile glacier = ReadAsciiGrid(*basin_ / "ice_firn.asc");
  double evaporated = 0.0;
  int glacierCells = 0;
  for (std::size_t k : BasinCells(zones)) {
    const double arriving = grids["qsnow_1900.sum"].cells[k];
    const double leaving = grids["si.asc"].cells[k] + grids["ei_1900.sum"].cells[k] + grids["tf_1900.sum"].cells[k] +
                           grids["qdsu_1900.sum"].cells[k];
    if (glacier.cells[k] >= 1.0) {
      ++glacierCells;
      EXPECT_GT(arriving, 0.0) << "cell " << k;
      EXPECT_EQ(leaving, 0.0) << "cell " << k;
      continue;
    }
    // Sums of about 1000 mm written with six digits.
    EXPECT_NEAR(arriving, leaving, 0.02) << "cell " << k;
    EXPECT_GE(grids["si.asc"].cells[k], 0.0);
    EXPECT_GE(grids["si_Layer_1.asc"].cells[k], 0.0);
    evaporated += grids["ei_1900.sum"].cells[k];
  }
  EXPECT_EQ(glacierCells, 12);
  EXPECT_GT(evaporated, 0.0);
}

// Silting-up: only the arable land (land use 3) is tilled, so only there do
// the days since tillage count (from day 285 to the end of the year: 80 days),
// the crust disposition forms and direct runoff may leave.
TEST_F(ExampleBasinRun, SiltingUpCrustsOnlyTheArableLand) {
  ExpectDailyStatistics(*basin_, "sdisp.stat", "Silting_up_disposition");
  ExpectDailyStatistics(*basin_, "qdsu.stat", "Direct_Discharge_Silting_Up");
  EXPECT_NE(result_->console.find("SiltingUpModel 31.12.2019 24. h"), std::string::npos);
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile landuse = ReadAsciiGrid(*basin_ / "landuse.asc");
  std::map<std::string, AsciiGridFile> grids;
  for (const char* name : {"sdisp.asc", "rainpause.asc", "ekin.asc", "tsbb.asc", "qdsu.asc", "qdsu_1900.sum"}) {
    grids[name] = OutputGrid(*basin_, name);
    ASSERT_EQ(grids[name].cells.size(), zones.cells.size()) << name;
  }
  int arable = 0;
  for (std::size_t k : BasinCells(zones)) {
    const bool tilled = landuse.cells[k] == 3.0;
    arable += tilled;
    EXPECT_EQ(grids["tsbb.asc"].cells[k], tilled ? 80.0 : 0.0) << "cell " << k;
    if (tilled) {
      EXPECT_GT(grids["sdisp.asc"].cells[k], 0.0) << "cell " << k;
    } else {
      EXPECT_EQ(grids["sdisp.asc"].cells[k], 0.0) << "cell " << k;
      EXPECT_EQ(grids["qdsu_1900.sum"].cells[k], 0.0) << "cell " << k;
    }
    EXPECT_GE(grids["qdsu_1900.sum"].cells[k], 0.0);
    EXPECT_GE(grids["rainpause.asc"].cells[k], 0.0);
  }
  EXPECT_GT(arable, 0);
  // No crust before the first tillage day (day 95, 5 April): no direct runoff.
  for (const std::vector<double>& row : StatisticsRows(*basin_ / "output" / "qdsu.stat")) {
    if (row[1] < 4.0 || (row[1] == 4.0 && row[2] < 5.0)) {
      for (std::size_t zone = 4; zone < row.size(); ++zone) EXPECT_EQ(row[zone], 0.0) << row[1] << "." << row[2];
    }
  }
}

// The grids of silting-up and the slope, aspect and region weights derived
// at the start hold nodata outside the basin, as the other written grids do.
TEST_F(ExampleBasinRun, SiltingUpAndDerivedGridsHoldNodataOutsideTheBasin) {
  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  for (const char* name :
       {"sdisp.asc", "rainpause.asc", "ekin.asc", "tsbb.asc", "qdsu.asc", "dem.$sl", "dem.$ex", "zones.$w1"}) {
    const AsciiGridFile grid = OutputGrid(*basin_, name);
    ASSERT_EQ(grid.cells.size(), zones.cells.size()) << name;
    int outside = 0;
    for (std::size_t k = 0; k < zones.cells.size(); ++k) {
      const bool inBasin = zones.cells[k] != kNodata;
      outside += !inBasin;
      if (inBasin) {
        EXPECT_NE(grid.cells[k], kNodata) << name << " cell " << k;
      } else {
        EXPECT_EQ(grid.cells[k], kNodata) << name << " cell " << k;
      }
    }
    EXPECT_GT(outside, 0) << name;
  }
}

// The one storage-content file that a warm start reads back holds, in the
// order of their writing at the end of the run, routing's channels, the soil's section, surface
// routing's (its four subbasins) and the snow model's glacier storages.
TEST_F(ExampleBasinRun, TheStorageContentFileHoldsTheSectionsOfRoutingSoilSurfaceRoutingAndSnow) {
  std::istringstream text(test::ReadFile((*basin_ / "output" / "storage.txt_0").string()));
  std::vector<std::string> headers;
  std::string afterSurfaceRouting;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("[")) headers.push_back(line);
    if (line == "[SurfaceRoutingModel]") std::getline(text, afterSurfaceRouting);
  }
  EXPECT_EQ(headers,
            (std::vector<std::string>{"[routing_model]", "[unsatzon_model]", "[SurfaceRoutingModel]", "[snow_model]"}));
  EXPECT_TRUE(afterSurfaceRouting.starts_with("4 ")) << afterSurfaceRouting;
}

// The groundwater model runs the year on the soil's layer: a log line per
// day, the soil's exchange with the rivers (GWIN, GWEX), whose exfiltration is
// its baseflow; without routing the rivers carry no flow and give nothing.
// Heads and flows of the last day hold nodata outside the basin, the
// outlet's cells keep their fixed heads, and the start heads are the soil's
// water table.
TEST_F(ExampleBasinRun, GroundwaterRunsTheYearAndItsBaseflowIsTheRiversExfiltration) {
  const std::string& console = result_->console;
  EXPECT_NE(console.find("file gwflow, compiled at"), std::string::npos);
  EXPECT_EQ(test::Count(console, "GWlevel 1, MPI-rank 0, Steps "), kDaysOfYear);
  // No fatal error, error or warning (levels 0, 1, 2 of the diagnostics).
  const std::string diagnostics = test::ReadFile((*basin_ / "Tavrin_Diag.xml").string());
  EXPECT_GT(test::Count(diagnostics, "<line level=\"3\""), 0);
  for (const char* level : {"<line level=\"0\"", "<line level=\"1\"", "<line level=\"2\""}) {
    EXPECT_EQ(test::Count(diagnostics, level), 0) << level;
  }
  const fs::path output = *basin_ / "output";
  const std::vector<std::vector<double>> exfiltration = StatisticsRows(output / "uz_gwex.stat");
  const std::vector<std::vector<double>> infiltration = StatisticsRows(output / "uz_gwin.stat");
  const std::vector<std::vector<double>> baseflow = StatisticsRows(output / "uz_qb.stat");
  ASSERT_EQ(exfiltration.size(), static_cast<std::size_t>(kDaysOfYear));
  ASSERT_EQ(infiltration.size(), exfiltration.size());
  ASSERT_EQ(baseflow.size(), exfiltration.size());
  double year = 0.0;
  for (std::size_t d = 0; d < exfiltration.size(); ++d) {
    ASSERT_EQ(exfiltration[d].size(), 4u + 4u + 1u) << "day " << d + 1;  // date, four subbasins, the mean
    ASSERT_EQ(baseflow[d].size(), exfiltration[d].size()) << "day " << d + 1;
    for (std::size_t c = 4; c < exfiltration[d].size(); ++c) {
      // The QB writer's mean is formed from its sums: the same value to the
      // digits the rows print.
      EXPECT_NEAR(baseflow[d][c], exfiltration[d][c], 1e-6 * (1.0 + exfiltration[d][c])) << "day " << d + 1;
      EXPECT_GE(exfiltration[d][c], 0.0) << "day " << d + 1;
      EXPECT_EQ(infiltration[d][c], 0.0) << "day " << d + 1;
    }
    year += exfiltration[d].back();
  }
  EXPECT_GT(year, 10.0);  // mm over the basin

  const AsciiGridFile zones = ReadAsciiGrid(*basin_ / "zones.asc");
  const AsciiGridFile fixedHeads = ReadAsciiGrid(*basin_ / "gw_fixed_head.asc");
  const AsciiGridFile dem = ReadAsciiGrid(*basin_ / "dem.asc");
  const AsciiGridFile heads = OutputGrid(*basin_, "gw_head.asc");
  const AsciiGridFile startHeads = OutputGrid(*basin_, "gw_head_old.asc");
  ASSERT_EQ(heads.cells.size(), zones.cells.size());
  ASSERT_EQ(startHeads.cells.size(), zones.cells.size());
  const AsciiGridFile lakeCodes = ReadAsciiGrid(*basin_ / "lake_codes.asc");
  ASSERT_EQ(lakeCodes.cells.size(), zones.cells.size());
  // The lake's water as the groundwater saw it in the last step: the
  // groundwater follows the soil, before routing's release, so it is the
  // volume of the step before with what the soil moved in the lake's
  // ponding since (the row's QGW, PREC, ETR and Err).
  const std::vector<std::vector<double>> lake = StatisticsRows(*basin_ / "output" / "upper_dam.txt");
  ASSERT_GE(lake.size(), 2u);
  const std::vector<double>& lastRow = lake.back();
  ASSERT_GE(lastRow.size(), 32u);
  const double ponded = lake[lake.size() - 2][6] + lastRow[16] + lastRow[22] - lastRow[19] + lastRow[31];
  const double lakeLevel = test::LakeLevel(test::LakeGrounds(*basin_, 1), dem.cellsize * dem.cellsize, ponded);
  int underWater = 0;
  int outlet = 0;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] == kNodata) {
      EXPECT_EQ(heads.cells[k], kNodata) << "cell " << k;
      EXPECT_EQ(startHeads.cells[k], kNodata) << "cell " << k;
      continue;
    }
    EXPECT_NE(heads.cells[k], kNodata) << "cell " << k;
    if (fixedHeads.cells[k] != kNodata) {
      EXPECT_NEAR(heads.cells[k], fixedHeads.cells[k], 1e-3) << "cell " << k;
      ++outlet;
      continue;
    }
    // Under the lake's water the soil is saturated and the groundwater
    // counts the ponding in its head: the start head is the lake's level
    // (the grid's three decimals and the rows' six digits).
    if (lakeCodes.cells[k] != lakeCodes.nodata && lakeLevel > dem.cells[k]) {
      EXPECT_NEAR(startHeads.cells[k], lakeLevel, 2e-3) << "cell " << k;
      ++underWater;
      continue;
    }
    // Elsewhere the start head is the soil's water table: at most at the
    // surface, at least at the bottom of the deepest profile (1.55 m).
    EXPECT_LE(startHeads.cells[k], dem.cells[k] + 1e-3) << "cell " << k;
    EXPECT_GE(startHeads.cells[k], dem.cells[k] - 1.55 - 1e-3) << "cell " << k;
  }
  EXPECT_EQ(outlet, 7);
  EXPECT_GE(underWater, 1);
  for (const char* name : {"gw_qx.asc", "gw_qy.asc", "gw_balance.asc"}) {
    EXPECT_EQ(OutputGrid(*basin_, name).cells.size(), zones.cells.size()) << name;
  }
}

// The committed basin is what its generator writes: running the generator
// again into an empty folder gives the same files, byte for byte.
TEST(ExampleBasinGenerator, WritesTheCommittedFiles) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  test::TempDir dir;
  const fs::path generator = fs::path(TAVRIN_EXAMPLES_DIR) / ".." / "tools" / "make_example_basin.py";
  const std::string command = "python3 '" + generator.string() + "' '" + dir.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path())) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), dir.Path());
    EXPECT_EQ(test::ReadFile(entry.path().string()), test::ReadFile((BasinSource() / relative).string())) << relative;
    ++files;
  }
  // four grids, five grids of the snow slides, the glacier map, two permafrost grids, the flow times, four
  // grids of the groundwater, four of the rivers, the irrigation codes, the lake's codes and most ponding,
  // six station files, the inflow of routing, its observed discharge, run.ctl, two .gitignore
  EXPECT_EQ(files, 35);
}

}  // namespace
}  // namespace tavrin
