/*
 * Builds a configuration object from a control file and a model area of 5 x 4 cells, and checks
 * the grids, tables, files and error codes that result. A test changes the sections it needs in
 * ControlFileText, writes its input grids and calls Initialise, which runs the initialisation
 * steps to their end and then creates the statistics. The grids land in a registry shared with the
 * object and are looked up there by name. Step then runs one day in a fixed order: reloads,
 * standard grids, variable grids and at last the statistics, which need the finished grids.
 */
#include "application/default_ini.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/hru_list.h"
#include "framework/partition_tables.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The same value as in the header that AsciiGrid writes, so it is read back as nodata.
constexpr double kNodata = -9999.0;

// A 5 x 4 zone grid of three zones with nodata corners:
//   1 1 2 2 .
//   1 1 2 2 2
//   3 3 2 2 2
//   . 3 3 2 .
const std::vector<double> kZones = {1, 1, 2, 2, kNodata, 1, 1, 2, 2, 2, 3, 3, 2, 2, 2, kNodata, 3, 3, 2, kNodata};

// Expects 20 values row by row with the northern row first. The lower left corner lies at (1000,
// 2000) and a cell is 100 wide; the coordinate tests depend on these numbers.
std::string AsciiGrid(const std::vector<double>& values) {
  std::ostringstream text;
  text << "ncols 5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n";
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 5; ++column) text << values[static_cast<std::size_t>(row * 5 + column)] << ' ';
    text << '\n';
  }
  return text.str();
}

std::vector<double> Filled(double value) { return std::vector<double>(20, value); }

// Two land uses (codes 10 and 20) and two soil types (codes 3 and 4).
const std::string kLanduseKeys =
    "RootDist = 0.8; TReduWet = 0.9; HReduDry = 3.45; JulDays = 110 250; Albedo = 0.15 0.25; rsc = 60 80; "
    "LAI = 1 4; Z0 = 0.02 0.1; VCF = 0.5 0.9; RootDepth = 0.2 0.6; AltDep = 0.01 -0.01;";
// Built from kLanduseKeys, which must stay above it, because constants of one file are initialised
// in the order of their definition.
const std::string kTables = "[landuse_table]\n2\n10 forest method = VariableDayCount {" + kLanduseKeys +
                            "}\n20 meadow method = VariableDayCount {" + kLanduseKeys +
                            "}\n[soil_table]\n2\n"
                            "3 loam 25 35 2e-5 300 1 0.45 0.05 2 1.5 12 0.2 1000 0.5\n"
                            "4 sand 20 30 1e-4 200 1 0.40 0.08 0.8 2.2 12 0.1 500 1\n"
                            "[irrigation]\n0\n";

// The cell values of an ASCII grid written by the program, row by row.
std::vector<double> GridValues(const std::string& file) {
  // A file that is missing or empty gives an empty list, so a caller must check the size before
  // using an index.
  std::istringstream text(test::ReadFile(file));
  std::string word;
  // Skips the header: six lines with a name and a value make 12 words.
  for (int i = 0; i < 12; ++i) text >> word;
  std::vector<double> values;
  double value = 0;
  while (text >> value) values.push_back(value);
  return values;
}

// The sections of a complete control file, each replaceable by a test.
struct ControlFileText {
  std::string outputInterval =
      "[output_interval]\n24 hours of the time line\n0 warning\n0 unused\n0 min_to_int_end\nWriteAsciiGrids = 1\n\n";
  std::string outputList = "[output_list]\n0\n";
  std::string coordinates = "[coordinates]\n47.5\n8.5\n15\n0\n";
  std::string meteo = "[meteo_data_count]\n0\n[meteo_names]\n";
  // Hour, day, month and year of the start, then of the end: 30 January to 10 February 2001, so
  // that a run crosses the end of a month.
  std::string modelTime = "[model_time]\n0\n30\n1\n2001\n0\n10\n2\n2001\n";
  std::string grids = "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n0\n";
  std::string variableGrids = "[variable_grids]\n0\n";
  std::string tables = "[landuse_table]\n0\n[soil_table]\n0\n[irrigation]\n0\n";
  // With 1 the slope and aspect grids are derived, with 0 they are left out.
  std::string radiation = "[radiation_correction]\n1\n";
  std::string regions = "[region_transition_distance]\n100\n";

  // Joins the sections as they are, so a replacement must end with a line break. An empty string
  // leaves its section out, which the error cases use.
  std::string Text() const {
    return outputInterval + outputList + coordinates + meteo + modelTime + grids + variableGrids + tables + radiation +
           regions;
  }
};

class Configuration : public ::testing::Test {
 protected:
  // The control file names its grids without a path, so the working directory has to be the
  // temporary one before the object reads them.
  Configuration() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) {
    // An elevation model rising by 100 per cell to the east.
    std::vector<double> dem;
    // The same rise in every row: 100 in height over 100 in distance gives a slope of 45 degrees,
    // and ground that rises to the east faces west, an aspect of 270.
    for (int row = 0; row < 4; ++row) {
      for (int column = 1; column <= 5; ++column) dem.push_back(100.0 * column);
    }
    dir_.Write("zones.asc", AsciiGrid(kZones));
    dir_.Write("dem.asc", AsciiGrid(dem));
  }

  // Initialises the configuration object step by step and creates its
  // grid statistics.
  defaultini& Initialise(const ControlFileText& text) {
    dir_.Write("run.ctl", text.Text());
    // Replaces the object of an earlier call; the registry and the statistics table live on in the
    // fixture.
    config_ = std::make_unique<defaultini>(&log_, "run.ctl", &statistics_, 200, 2, registry_);
    // InitStep reports the last step through its argument. An error leaves the loop as an
    // exception, which InitialisationError turns into its code.
    bool done = false;
    while (!done) config_->InitStep(done);
    // Done after the last step, when the grids are registered.
    config_->CreateGridStatistics();
    return *config_;
  }

  int InitialisationError(const ControlFileText& text) {
    return test::ErrorCodeOf([&] { Initialise(text); });
  }

  const Matrix& Grid(const std::string& name) const {
    // Records are numbered from 1, so 0 means that no grid has this name.
    const int index = config_->FindGrid(name);
    EXPECT_NE(index, 0) << name;
    return *registry_[index].grid;
  }

  // Searches the whole output since the start of the test, as the console is not emptied in
  // between.
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  // One daily step of the time loop, as the application runs it.
  void Step(std::int64_t day, std::int64_t month) {
    // The reload comes first so that the later calls work on the new values. The statistics are
    // reset, filled and completed within the step, which makes one day a full interval.
    config_->UpdatePeriodicGrids(0, day, month, 2001);
    config_->StandardGridsTimeStep(0, day, month, 2001);
    config_->VariableGridsTimeStep(0, day, month, 2001);
    config_->ResetGridStatistics();
    config_->AddGridStatistics();
    config_->CompleteGridStatistics(0, day, month, 2001);
  }

  test::TempDir dir_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  StatisticsTable statistics_;
  GridRegistry registry_;
  // Declared last and so destroyed first, while the log, the statistics table and the registry it
  // was given still exist.
  std::unique_ptr<defaultini> config_;
};

// The test writes neither lu.asc nor albedo.asc: with readcode = 0 the grids are filled with their
// default values. Soil comes from a file.
TEST_F(Configuration, RegistryHoldsTheGridsInTheDocumentedOrder) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n3\n"
      "lu.asc landuse fillcode = 0 readcode = 0 defaultValue = 10\n"
      "soil.asc soil_types 0\n"
      "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n";
  text.tables = kTables;
  text.variableGrids = "[variable_grids]\n1\nvg.asc VG 0 2.5\n0 write code\n0 readgrid\n";
  dir_.Write("soil.asc", AsciiGrid(Filled(4)));
  defaultini& config = Initialise(text);

  // The grids read and derived in the order of the steps; the land-use
  // parameter grids lie between the coordinates and the slope.
  const std::vector<std::string> first = {
      "[zone_grid]", "[elevation_model]", "landuse1",    "soil_types", "albedo", "VG",
      "CellSizeX",   "CellSizeY",         "RelCellArea", "CoordX",     "CoordY", "SurfaceEvaporationResistance"};
  for (std::size_t k = 0; k < first.size(); ++k) {
    // The list counts from 0 and the records from 1, hence the shift by one.
    EXPECT_EQ(registry_[static_cast<int>(k) + 1].internalName, first[k]) << "record " << k + 1;
  }
  const int parameterGrids = config.LanduseParameters().RegisteredGridCount();
  EXPECT_EQ(parameterGrids, 10) << "the evaporation resistance and nine grids of one layer";
  const std::vector<std::string> last = {"slope_angle", "slope_aspect", "regression_regions", "regression_weights1"};
  // SurfaceEvaporationResistance ends the first list and is also the first of the ten parameter
  // grids. They take records 12 to 21, so the slope follows at 12 + 10 = 22.
  const int lastStart = static_cast<int>(first.size()) + parameterGrids;
  for (std::size_t k = 0; k < last.size(); ++k) {
    EXPECT_EQ(registry_[lastStart + static_cast<int>(k)].internalName, last[k]) << "record " << lastStart + k;
  }
  // Record 26 must be unnamed, which shows that nothing was registered after the four last grids.
  EXPECT_FALSE(registry_[lastStart + static_cast<int>(last.size())].IsNamed());
  EXPECT_NE(test::ReadFile("leaf_area_index1"), "") << "the parameter grids are written once";
  EXPECT_EQ(config.StandardGridCount(), 3);
  EXPECT_EQ(config.VariableGridCount(), 1);
  // Two input grids and three standard grids come before it.
  EXPECT_EQ(config.FirstVariableGrid(), 6);
  EXPECT_EQ(config.LanduseLayerCount(), 1);
  // One layer gives two entries, because the layers count from 1 and entry 0 is not used for one.
  ASSERT_EQ(config.LanduseLayers().size(), 2u);
  EXPECT_EQ(config.LanduseLayers()[1], &Grid("landuse1"));

  for (const char* line : {"ranking zones from zones.asc for defaults", "make_Slope_and_Aspect...",
                           "MakeRegionWeightGrids...", "...ok", "generating region weight grids"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  // Three standard grids and one variable grid; the derived ones are not counted.
  EXPECT_EQ(config.ExportSettings().gridCount, 4);
}

TEST_F(Configuration, DerivedGridsAreWrittenOnceUnderTheirNames) {
  Initialise(ControlFileText{});
  struct Case {
    const char* file;
    std::vector<double> values;  // at the valid cells, row by row
  };
  auto lowerLeftX = [] {
    std::vector<double> v;
    for (int row = 1; row <= 4; ++row) {
      // The coordinate belongs to the left edge of the cell, so column 1 has 1000 and column 5 has
      // 1400.
      for (int column = 1; column <= 5; ++column) v.push_back(1000.0 + (column - 1) * 100.0);
    }
    return v;
  };
  auto lowerLeftY = [] {
    std::vector<double> v;
    for (int row = 1; row <= 4; ++row) {
      // Row 1 is the northern one: it has 2000 + 3 * 100 = 2300, and row 4 has 2000.
      for (int column = 1; column <= 5; ++column) v.push_back(2000.0 + (4 - row) * 100.0);
    }
    return v;
  };
  // Puts nodata where the zone grid has it, so the expected lists can be written as if the whole
  // rectangle were valid.
  auto onZones = [](std::vector<double> values) {
    for (std::size_t k = 0; k < 20; ++k) {
      if (kZones[k] == kNodata) values[k] = kNodata;
    }
    return values;
  };
  // Every derived grid holds nodata outside the zones, also beside the rows'
  // zone spans; slope and aspect are computed from the whole elevation model.
  const Case cases[] = {
      {"zones.$csx", onZones(Filled(100))},
      {"zones.$csy", onZones(Filled(100))},
      {"zones.$rca", onZones(Filled(1))},
      {"zones.$cx", onZones(lowerLeftX())},
      {"zones.$cy", onZones(lowerLeftY())},
      {"dem.$sl", onZones(Filled(45))},
      {"dem.$ex", onZones(Filled(270))},
      {"zones.$w1", onZones(Filled(1))},
  };
  for (const Case& c : cases) {
    const std::vector<double> values = GridValues(c.file);
    // Ends the test before a short or missing file is indexed below.
    ASSERT_EQ(values.size(), 20u) << c.file;
    for (std::size_t k = 0; k < 20; ++k) EXPECT_NEAR(values[k], c.values[k], 1e-9) << c.file << " cell " << k;
  }
  // Just the region weights appear as a file, checked above as zones.$w1.
  EXPECT_EQ(test::ReadFile("zones.$r1"), "") << "the default region grid is not written";
}

TEST_F(Configuration, ZonesAreRankedWithSpansAndAreaFractions) {
  const defaultini& config = Initialise(ControlFileText{});
  const ZoneTable& zones = config.Zones();
  ASSERT_EQ(zones.zoneCount, 3);
  // Entry 0 is a filler, so that the index is the zone's rank. The counts add up to the 17 valid
  // cells.
  const double counts[] = {0, 4, 9, 4};
  for (int z = 1; z <= 3; ++z) {
    EXPECT_EQ(zones.entries[z].code, z);
    EXPECT_EQ(zones.entries[z].cellCount, counts[z]);
    EXPECT_DOUBLE_EQ(zones.entries[z].areaFraction, counts[z] / 17.0);
  }
  // Entry 0 holds no fraction but the area of the whole domain in square kilometres: 17 cells of
  // 100 m by 100 m are 0.17.
  EXPECT_DOUBLE_EQ(zones.entries[0].areaFraction, 17 * 100.0 * 100.0 / 1e6);
  // First and last valid column of a row. In row 4 both ends are nodata, so its span is 2 to 4;
  // index 0 is again a filler.
  const int first[] = {0, 1, 1, 1, 2};
  const int last[] = {0, 4, 5, 5, 4};
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(zones.rowSpans[row].first, first[row]) << row;
    EXPECT_EQ(zones.rowSpans[row].last, last[row]) << row;
  }
  // Column 5 is 500 high and is valid in rows 2 and 3.
  EXPECT_DOUBLE_EQ(config.GetMaxElevation(), 500.0);
}

// The step still announces itself in the log, so its message does not prove that a slope was
// computed. The missing records and the missing file do.
TEST_F(Configuration, WithoutRadiationCorrectionNoSlopeIsComputed) {
  ControlFileText text;
  text.radiation = "[radiation_correction]\n0\n";
  const defaultini& config = Initialise(text);
  EXPECT_EQ(config.FindGrid("slope_angle"), 0);
  EXPECT_EQ(config.FindGrid("slope_aspect"), 0);
  EXPECT_TRUE(Logged("make_Slope_and_Aspect..."));
  EXPECT_EQ(test::ReadFile("dem.$sl"), "");
}

// No const.asc exists; readcode = 0 makes the default value the source. The zone grid limits the
// fill, so the three corners stay nodata.
TEST_F(Configuration, FilledStandardGridHoldsItsDefaultOnZoneCellsOnly) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n1\n"
      "const.asc ponding_storage_top fillcode = 0 readcode = 0 defaultValue = 5\n";
  Initialise(text);
  const Matrix& grid = Grid("ponding_storage_top");
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 5; ++column) {
      // Turns the one-based row and column into the position in the list: row 2, column 1 is entry
      // 5.
      const double zone = kZones[static_cast<std::size_t>((row - 1) * 5 + column - 1)];
      EXPECT_EQ(grid[row][column], zone == kNodata ? kNodata : 5.0) << row << "," << column;
    }
  }
}

// Each grid of the configuration object gets its per-step output exactly
// once per step: a run sum over three steps holds three values.
TEST_F(Configuration, VariableGridsAccumulateOneValuePerStep) {
  ControlFileText text;
  text.variableGrids = "[variable_grids]\n1\nvg.asc VG 0 2.5\n10 write code: sum over the run\n0 readgrid\n";
  Initialise(text);
  for (int day = 1; day <= 3; ++day) Step(day, 2);
  const GridRecord& record = registry_[config_->FindGrid("VG")];
  ASSERT_FALSE(record.periodSums.Empty());
  // Three days of 2.5 each. A second output in a step would double this to 15.
  EXPECT_DOUBLE_EQ(record.periodSums[2][2], 7.5);
}

// The file names carry year, month, day and hour, so LAI_2001013000 belongs to 30 January, hour 0.
// Its 5 lasts through the 31st, and the 7 of 1 February through the 2nd. For 3 February there is
// no file, and the grid returns to the 1 of lai.asc instead of keeping the 7.
TEST_F(Configuration, PeriodicReloadOverAMonthBoundaryFallsBackToTheInitialGrid) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n1\n"
      "lai.asc LAI fillcode = 0 periodicity = 1 M 1 persistent = 0 2\n";
  dir_.Write("lai.asc", AsciiGrid(Filled(1)));
  dir_.Write("LAI_2001013000", AsciiGrid(Filled(5)));
  dir_.Write("LAI_2001020100", AsciiGrid(Filled(7)));
  Initialise(text);
  struct Expected {
    std::int64_t day, month;
    double value;
  };
  const Expected steps[] = {{30, 1, 5}, {31, 1, 5}, {1, 2, 7}, {2, 2, 7}, {3, 2, 1}, {4, 2, 1}};
  for (const Expected& step : steps) {
    Step(step.day, step.month);
    EXPECT_EQ(Grid("LAI")[2][2], step.value) << step.month << "/" << step.day;
  }
}

// The entry lacks the persistent setting of the test above, so a missing reload file is an error.
// The initial grid exists, which is why the failure comes in the first step and not during the
// initialisation.
TEST_F(Configuration, AMissingReloadFileEndsTheRun) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n1\n"
      "lai.asc LAI fillcode = 0 periodicity = 1 M 1\n";
  dir_.Write("lai.asc", AsciiGrid(Filled(1)));
  Initialise(text);
  EXPECT_EQ(test::ErrorCodeOf([&] { Step(30, 1); }), 21);
}

TEST_F(Configuration, StatisticsAverageTheZoneValuesWithoutNodata) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n1\n"
      "values.asc values fillcode = 0 statfile = values.stat statcode = 2001\n";
  // Zone 1 holds 2, 4, nodata, 6: its mean is 4, not a mean with -9999.
  std::vector<double> values = Filled(10);
  // Entries 0, 1, 5 and 6 are the four cells of zone 1, the first two columns of rows 1 and 2.
  values[0] = 2;
  values[1] = 4;
  values[5] = kNodata;
  values[6] = 6;
  dir_.Write("values.asc", AsciiGrid(values));
  Initialise(text);
  Step(1, 2);
  // Comes after the step, which has completed the averages that are written here.
  config_->WriteGridStatistics();
  const std::string stat = test::ReadFile("values.stat");
  // Year, month, day and hour open the row of a step; finding them skips the header lines in
  // front.
  const std::size_t row = stat.find("2001\t 2\t 1\t 0\t");
  ASSERT_NE(row, std::string::npos) << stat;
  std::istringstream line(stat.substr(row));
  double year, month, day, hour, zone1, zone2, zone3;
  line >> year >> month >> day >> hour >> zone1 >> zone2 >> zone3;
  EXPECT_DOUBLE_EQ(zone1, 4.0);
  // The other zones hold 10 in their cells, so a value that slipped in from zone 1 would show.
  EXPECT_DOUBLE_EQ(zone2, 10.0);
  EXPECT_DOUBLE_EQ(zone3, 10.0);
}

TEST_F(Configuration, ExportWithoutMultilayerTableOrIrrigation) {
  defaultini& config = Initialise(ControlFileText{});
  const ConfigurationExport out = config.ExportSettings();
  // The name of the copy with the symbols replaced, not that of the control file itself.
  EXPECT_EQ(out.controlFileName, "run.ctl_0.$$$");
  // Both tables are handed out as pointers that are null when the control file defines no entries,
  // so a user must test them first.
  EXPECT_EQ(out.multilayerTable, nullptr);
  EXPECT_EQ(out.irrigationTable, nullptr);
  EXPECT_EQ(out.gridCount, 0);
  EXPECT_EQ(out.zoneCount, 3);
  EXPECT_EQ(out.ncols, 5);
  EXPECT_EQ(out.nrows, 4);
  EXPECT_EQ(out.cellsize, 100.0);
  EXPECT_EQ(out.startDay, 30);
  EXPECT_EQ(out.endMonth, 2);
  EXPECT_TRUE(out.writeAsciiGrids);
  EXPECT_EQ(out.regionCount, 1);
  // The weights are nested, 250 for a day, 31 * 250 = 7750 for a month and 12 * 7750 = 93000 for a
  // year, so a later date has the larger key. Here it is 186093000 + 15500 + 2500 = 186111000.
  EXPECT_EQ(config.EndDateKey(), 2001LL * 93000 + 2 * 7750 + 10 * 250 + 0);
}

TEST_F(Configuration, PartitionAndStandardGridUnits) {
  ControlFileText text;
  text.grids =
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n1\n"
      "hru.asc HydrologicResponseUnits 0\n";
  // Appended to the last section, since ControlFileText has no field of its own for it.
  text.regions += "[SpinUp]\n1 switch\n0 pre-spin-up\n3 repetitions\n0 grids\n";
  std::vector<double> units = Filled(8);
  // Entry 2 is row 1, column 3, the one cell that forms a unit of its own.
  units[2] = 3;
  dir_.Write("hru.asc", AsciiGrid(units));
  defaultini& config = Initialise(text);

  PartitionTables partition;
  config.CreateMPIRegions(partition);
  ASSERT_EQ(partition.cellCounts.size(), 1u);
  // The single partition takes the 17 valid cells, and with no neighbour no halo grid is
  // registered.
  EXPECT_EQ(partition.cellCounts[0], 17u);
  EXPECT_NE(config.FindGrid("MPIRegions"), 0);
  EXPECT_NE(config.FindGrid("MPIHelper"), 0);
  EXPECT_EQ(config.FindGrid("MPIHalo"), 0);

  HruList hrus;
  const SpinUpResult result = config.SpinUp(hrus);
  EXPECT_EQ(result.spinUp, 1);
  EXPECT_EQ(result.repeatCount, 3);
  // Column-major: (1,1) is 8, so unit 1; (1,3) is 3, so unit 2.
  ASSERT_GE(hrus.units.size(), 3u);
  // Units are numbered in the order in which their values are met, not by size, so 8 comes before
  // 3. The key keeps the value from the file as text.
  EXPECT_EQ(hrus.units[1].key, "8");
  EXPECT_EQ(hrus.units[2].key, "3");
  // The cell now holds the unit's number in place of the 3 read from the file.
  EXPECT_EQ(Grid("HydrologicResponseUnits")[1][3], 2.0);
  EXPECT_NE(test::ReadFile("MasterHydrologicResponseUnits"), "");
  EXPECT_NE(test::ReadFile("HydrologicResponseUnits"), "");
}

// Adds land-use and soil grids whose codes differ from their table positions, so a missed
// renumbering shows. The sections are prepared in text_, and a test may still change them or the
// files before it calls Initialise.
class CodeGrids : public Configuration {
 protected:
  CodeGrids() {
    std::vector<double> landuse = Filled(20);
    landuse[0] = 10;
    dir_.Write("lu.asc", AsciiGrid(landuse));
    std::vector<double> soil = Filled(4);
    soil[1] = 3;
    dir_.Write("soil.asc", AsciiGrid(soil));
    text_.tables = kTables;
    text_.grids =
        "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n3\n"
        "lu.asc landuse fillcode = 0 periodicity = 1 M 1\nsoil.asc soil_types 0\n"
        "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n";
    // The file that the step of 30 January reloads, with code 10 in all cells.
    dir_.Write("landuse_2001013000", AsciiGrid(Filled(10)));
  }
  ControlFileText text_;
};

// Codes 10 and 20 become 1 and 2, and soils 3 and 4 become 1 and 2. The cell at row 1, column 5
// lies outside the domain and keeps its 20.
TEST_F(CodeGrids, CodesBecomePositionsAtInitialisationAndAfterAReload) {
  Initialise(text_);
  EXPECT_EQ(Grid("landuse1")[1][1], 1.0);
  EXPECT_EQ(Grid("landuse1")[1][2], 2.0);
  EXPECT_EQ(Grid("soil_types")[1][2], 1.0);
  EXPECT_EQ(Grid("soil_types")[1][1], 2.0);
  EXPECT_EQ(Grid("landuse1")[1][5], 20.0) << "cells outside the domain keep their values";
  EXPECT_TRUE(Logged("check_SOIL_Codes..."));
  EXPECT_TRUE(Logged("ice-grid not found in memory (at position "));

  // The reloaded grid holds code 10 everywhere: position 1 once renumbered,
  // so a table lookup by the cell value finds the forest.
  Step(30, 1);
  const defaultini& config = *config_;
  // This cell held code 20, position 2, before the reload. A 1 therefore proves that the new file
  // was read and its 10 renumbered, while a raw 10 would point past the table.
  const int position = static_cast<int>(Grid("landuse1")[2][3]);
  ASSERT_EQ(position, 1);
  EXPECT_EQ(config.Landuse()[static_cast<std::size_t>(position)].code, 10);
}

TEST_F(CodeGrids, ACodeMissingFromItsTableEndsTheRun) {
  std::vector<double> soil = Filled(4);
  // Entry 7 is row 2, column 3, inside the domain; on a nodata corner the unknown code would go
  // unnoticed.
  soil[7] = 9;
  dir_.Write("soil.asc", AsciiGrid(soil));
  EXPECT_EQ(InitialisationError(text_), 32);
  EXPECT_TRUE(Logged("soil type 9 in grid soil_types (soil_types)"));
}

TEST_F(CodeGrids, AMultilayerTableDerivesOneGridPerLayer) {
  // Here lu.asc holds the type codes 1 and 5, which become positions 1 and 2 in the grid landuse.
  // The layers are then looked up through the land-use table: orchard with 20, 10 gives 2 and 1,
  // and lawn with 10, -9999 gives 1 and nodata.
  text_.tables =
      "[multilayer_landuse]\n2\n1 orchard { Landuse_Layers = 20, 10; }\n"
      "5 lawn { Landuse_Layers = 10, -9999; }\n" +
      kTables;
  std::vector<double> types = Filled(5);
  types[0] = 1;
  dir_.Write("lu.asc", AsciiGrid(types));
  const defaultini& config = Initialise(text_);
  EXPECT_EQ(config.LanduseLayerCount(), 2);
  // Two layers and the unused entry 0.
  ASSERT_EQ(config.LanduseLayers().size(), 3u);
  EXPECT_EQ(Grid("landuse")[1][1], 1.0);
  EXPECT_EQ(Grid("landuse")[1][2], 2.0);
  EXPECT_EQ(Grid("landuse1")[1][1], 2.0);  // orchard: meadow above forest
  EXPECT_EQ(Grid("landuse2")[1][1], 1.0);
  EXPECT_EQ(Grid("landuse1")[1][2], 1.0);  // lawn: forest only
  EXPECT_EQ(Grid("landuse2")[1][2], kNodata);
  EXPECT_EQ(config.LanduseLayers()[2], &Grid("landuse2"));
}

// A missing grid file ends with 21. A missing section or an output interval of 0 ends with 17.
TEST_F(Configuration, InitialisationErrorsEndWithTheirCodes) {
  struct Case {
    const char* what;
    ControlFileText text;
    int code;
  };
  std::vector<Case> cases;
  {
    ControlFileText t;
    t.grids = "[zone_grid]\nmissing.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n0\n";
    cases.push_back({"zone grid missing", t, 21});
  }
  {
    ControlFileText t;
    t.regions = "";
    cases.push_back({"no [region_transition_distance]", t, 17});
  }
  {
    ControlFileText t;
    t.variableGrids = "";
    cases.push_back({"no [variable_grids]", t, 17});
  }
  {
    ControlFileText t;
    t.outputInterval = "[output_interval]\n0\n0\n0\n0\n\n";
    cases.push_back({"output interval 0", t, 17});
  }
  for (const Case& c : cases) {
    // The registry outlives a case, and an initialisation that fails part of the way leaves its
    // grids there, so it is emptied before the next one.
    registry_ = GridRegistry();
    EXPECT_EQ(InitialisationError(c.text), c.code) << c.what;
  }
}

}  // namespace
}  // namespace tavrin
