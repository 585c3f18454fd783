#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/basin_files.h"
#include "framework/calendar.h"
#include "framework/unit_conversions.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"

// The example basin's year as a water balance of its subbasins, read from the
// statistics a user reads: the precipitation the modules receive (the snow
// model's rain and snowfall, after the gauge correction), evapotranspiration
// by component, runoff by component and the storage changes of snow,
// interception and soil. Each store closes its own balance, and the year is
// that of a plausible alpine valley: near its own equilibrium at the start.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSubbasins = 4;
constexpr std::size_t kBasin = kSubbasins;  // the column of the area-weighted basin mean
constexpr std::size_t kColumns = kSubbasins + 1;
constexpr std::size_t kDateColumns = 4;
constexpr std::size_t kDays = 365;

// Columns of the reservoir rows, which have the layout of a statistics file
// (three header lines): the date, W, A, V, then each balance term as m3, mm
// and m3/s.
constexpr std::size_t kLevel = 4, kArea = 5, kVolume = 6, kQinM3 = 7, kQoutM3 = 10, kQoutM3s = 12, kIrrigM3 = 13,
                      kAbstrM3 = 28;
constexpr std::size_t kQgwM3 = 16, kEtrM3 = 19, kPrecM3 = 22, kDvM3 = 25, kErrM3 = 31;
constexpr std::size_t kTerms = 9;                      // Qin .. Err
constexpr std::size_t kReservoirColumns = 4 + 30 + 1;  // the run carries one tracer

// Half a unit of the last of the six significant digits a row prints.
double RowRounding(double value) {
  return value == 0.0 ? 0.0 : 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 5.0);
}

// What the soil moved in the lake's ponding in the row's step: the fluxes
// booked from the lake's cells and the balance error, which holds the rest.
double FromTheLakeCells(const std::vector<double>& row) {
  return row[kQgwM3] + row[kPrecM3] - row[kEtrM3] + row[kErrM3];
}

// The year's totals per subbasin and for the basin [mm], and the values at
// the end of the year of the storage statistics.
struct YearTotals {
  std::vector<double> sum = std::vector<double>(kColumns, 0.0);
  std::vector<double> last = std::vector<double>(kColumns, 0.0);
};

YearTotals Year(const fs::path& output, const std::string& file) {
  const std::vector<std::vector<double>> rows = test::StatisticsRows(output / file);
  YearTotals totals;
  EXPECT_EQ(rows.size(), kDays) << file;
  for (const std::vector<double>& row : rows) {
    EXPECT_EQ(row.size(), kDateColumns + kColumns) << file;
    if (row.size() != kDateColumns + kColumns) continue;
    for (std::size_t z = 0; z < kColumns; ++z) totals.sum[z] += row[kDateColumns + z];
    totals.last = std::vector<double>(row.begin() + kDateColumns, row.end());
  }
  return totals;
}

// The soil water of the unglacierized cells at the start and the end of the
// run [mm], as the model log gives it.
double LoggedSoilWater(const std::string& log, const std::string& when) {
  const std::string key = "mean soil water content for unglacierized or only partly unglacierized cells at " + when;
  const std::size_t at = log.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? 0.0 : std::stod(log.substr(at + key.size())) * kMmPerM;
}

class ExampleBasinWaterBalance : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::BasinRun& run = test::ExampleYearRun();
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
    output_ = run.basin / "output";
    log_ = test::ReadFile((run.basin / "modell_0.log").string());
    for (const char* file : {"precipitation.stat", "rain.stat", "snow.stat", "qsnow.stat", "ssto.stat", "ei.stat",
                             "si.stat", "tf.stat", "etr.stat", "etr_Layer_1.stat", "evar.stat", "uz_qd.stat",
                             "uz_qi.stat", "uz_qb.stat", "uz_gwex.stat", "uz_qg.stat", "qglac.stat", "uz_sb2.stat"}) {
      year_[file] = Year(output_, file);
    }
    for (const char* file : {"sr_qd.stat", "sr_qi.stat", "sr_qb.stat", "sr_qg.stat", "sr_storage.stat",
                             "irr_groundwater.stat", "irr_surface_water.stat"})
      year_[file] = Year(output_, file);
    console_ = run.result.console;
  }
  const std::vector<double>& Sum(const std::string& file) { return year_[file].sum; }
  const std::vector<double>& Last(const std::string& file) { return year_[file].last; }
  // The precipitation the modules receive: rain and snowfall of the snow model.
  double Precipitation(std::size_t z) { return Sum("rain.stat")[z] + Sum("snow.stat")[z]; }
  // The snow cover's exchange with the air (sublimation less rime), which the
  // evapotranspiration module counts in its real total beside interception
  // evaporation, transpiration and soil evaporation.
  double SnowExchange(std::size_t z) {
    return Sum("etr.stat")[z] - Sum("ei.stat")[z] - Sum("etr_Layer_1.stat")[z] - Sum("evar.stat")[z];
  }

  fs::path output_;
  std::string log_;
  std::string console_;
  std::map<std::string, YearTotals> year_;
};

// Every subbasin and the basin: each store closes its balance over the year
// to the rounding of 365 rows of five decimals. Snow starts empty (the snow
// model's read control is 0), and so does the interception storage.
TEST_F(ExampleBasinWaterBalance, SnowAndInterceptionCloseTheirYearInEverySubbasin) {
  constexpr double kRounding = 0.02;  // [mm]
  for (std::size_t z = 0; z < kColumns; ++z) {
    // Snow: what falls leaves as the snow cover's outflow or to the air, or
    // is still lying at the end of the year.
    EXPECT_NEAR(Precipitation(z), Sum("qsnow.stat")[z] + SnowExchange(z) + Last("ssto.stat")[z], kRounding)
        << "column " << z;
    // Interception: the outflow of the snow cover is evaporated from the
    // leaves, passes as throughfall or stays on the leaves; on the glacier
    // cells of subbasin 1 the interception takes nothing, and their share
    // goes to the glacier's runoff.
    const double beyondLeaves = Sum("qsnow.stat")[z] - Sum("ei.stat")[z] - Sum("tf.stat")[z] - Last("si.stat")[z];
    if (Sum("qglac.stat")[z] > 0.0) {
      EXPECT_GT(beyondLeaves, 0.0) << "column " << z;
      EXPECT_LT(beyondLeaves, Sum("qglac.stat")[z]) << "column " << z;
    } else {
      EXPECT_NEAR(beyondLeaves, 0.0, kRounding) << "column " << z;
    }
    // With surface routing on, the soil's total runoff is its three
    // components; the glacier's runoff (115.8 mm of subbasin 1) joins the
    // total that surface routing hands to routing, beside its direct runoff,
    // interflow and baseflow.
    EXPECT_NEAR(Sum("uz_qg.stat")[z], Sum("uz_qd.stat")[z] + Sum("uz_qi.stat")[z] + Sum("uz_qb.stat")[z], kRounding)
        << "column " << z;
    EXPECT_NEAR(Sum("sr_qg.stat")[z],
                Sum("sr_qd.stat")[z] + Sum("sr_qi.stat")[z] + Sum("sr_qb.stat")[z] + Sum("qglac.stat")[z], kRounding)
        << "column " << z;
    // Interflow and baseflow pass surface routing as the soil gave them.
    EXPECT_NEAR(Sum("sr_qb.stat")[z], Sum("uz_qb.stat")[z], kRounding) << "column " << z;
    // With the groundwater model on, the baseflow is the exfiltration into
    // the rivers.
    EXPECT_NEAR(Sum("uz_qb.stat")[z], Sum("uz_gwex.stat")[z], kRounding) << "column " << z;
  }
}

// The soil and its groundwater over the whole basin: the throughfall less
// transpiration, soil evaporation, the three runoff components and the
// groundwater pumped for irrigation changes the soil water from its logged
// start to its logged end. What the
// groundwater carries from one subbasin to another cancels over the basin;
// what is left is the water that left through the fixed heads at the outlet
// and what the runoff's flow-time zones and storages still hold at the end,
// both below a millimetre in this year.
TEST_F(ExampleBasinWaterBalance, SoilAndGroundwaterCloseTheYearOverTheBasin) {
  const double start = LoggedSoilWater(log_, "model-start: ");
  const double end = LoggedSoilWater(log_, "model-end: ");
  // The statistic of the last day holds the logged end.
  EXPECT_NEAR(Last("uz_sb2.stat")[kBasin], end, 1e-3);
  // The soil also takes up again what surface routing left on the surface
  // at the end of each day (silting-up adds it to the next day's water).
  const double gain = Sum("tf.stat")[kBasin] + Sum("sr_storage.stat")[kBasin] - Sum("etr_Layer_1.stat")[kBasin] -
                      Sum("evar.stat")[kBasin] - Sum("uz_qd.stat")[kBasin] - Sum("uz_qi.stat")[kBasin] -
                      Sum("uz_qb.stat")[kBasin];
  // Groundwater irrigation falls with the precipitation and leaves the
  // saturated layers of its field, but for what they could not give (logged).
  double missing = 0.0;  // [m3]
  const std::string key = "groundwater irrigation from their saturated layers; missing volume ";
  for (std::size_t at = console_.find(key); at != std::string::npos; at = console_.find(key, at + 1)) {
    missing += std::stod(console_.substr(at + key.size()));
  }
  const double pumped = Sum("irr_groundwater.stat")[kBasin] - missing / (15.66 * 1e6) * kMmPerM;
  EXPECT_GT(pumped, 0.1);
  // On the lake's cells the soil's terms (the throughfall, the transpiration
  // the ponds serve) and the soil's exchange with the ponds move the water of
  // their ponding, not of the soil: the lake's rows book what the soil moved
  // there in each step.
  const std::vector<std::vector<double>> lake = test::StatisticsRows(output_ / "upper_dam.txt");
  ASSERT_EQ(lake.size(), kDays);
  double intoThePonds = 0.0;  // [m3]
  for (const std::vector<double>& row : lake) intoThePonds += FromTheLakeCells(row);
  EXPECT_GT(intoThePonds, 0.0);
  const double unaccounted = gain - pumped - (end - start) - intoThePonds / (15.66 * 1e6) * kMmPerM;
  EXPECT_GE(unaccounted, -0.05);
  EXPECT_LT(unaccounted, 1.0);
}

// The surface water over the basin: the soil's direct runoff either reaches
// the river cells within its day, to leave as surface routing's direct
// runoff, or is what the surface holds at the end of the day, which the soil
// takes up again the next day (silting-up adds it to the soil's water
// input). What is left is the direct runoff the flow-time zones and the
// linear storages hold at the end of the year, a fraction of a millimetre.
// Water near a subbasin's edge may reach the river cells of its neighbour
// (a slope of the middle valley those of the other slope), so the balance
// closes over the basin.
TEST_F(ExampleBasinWaterBalance, TheSurfaceWaterReachesTheRiversOrIsTakenUpAgain) {
  const double soil = Sum("uz_qd.stat")[kBasin];
  const double routed = Sum("sr_qd.stat")[kBasin];
  const double takenUpAgain = Sum("sr_storage.stat")[kBasin];
  EXPECT_GT(routed, 0.5 * soil);
  EXPECT_GT(takenUpAgain, 0.0);
  const double held = soil - routed - takenUpAgain;
  EXPECT_GE(held, -0.02);
  EXPECT_LT(held, 0.2);
}

// The year of an alpine valley of 800-2040 m with about 1,290 mm of
// precipitation: the gauge correction adds a tenth to a fifth to the
// stations' precipitation; the start state lies near the year's own
// equilibrium, so the soil neither drains nor fills by more than a few per
// cent of the precipitation; the leaves hold and evaporate what capacities of
// 0.2-0.3 mm per unit of leaf area allow, under a quarter of the
// precipitation; the plants transpire more than the bare soil evaporates;
// and about half of the precipitation runs off.
TEST_F(ExampleBasinWaterBalance, TheYearIsThatOfAnAlpineValley) {
  const double precipitation = Precipitation(kBasin);
  EXPECT_GT(precipitation, 1200.0);
  EXPECT_LT(precipitation, 1400.0);
  EXPECT_GT(precipitation, 1.1 * Sum("precipitation.stat")[kBasin]);
  EXPECT_LT(precipitation, 1.2 * Sum("precipitation.stat")[kBasin]);
  const double soilChange = LoggedSoilWater(log_, "model-end: ") - LoggedSoilWater(log_, "model-start: ");
  EXPECT_LT(std::fabs(soilChange), 0.05 * precipitation);
  for (std::size_t z = 0; z < kColumns; ++z) {
    EXPECT_LT(Sum("ei.stat")[z], 0.25 * Precipitation(z)) << "column " << z;
    EXPECT_GT(Sum("etr_Layer_1.stat")[z], Sum("evar.stat")[z]) << "column " << z;
    const double ratio = Sum("uz_qg.stat")[z] / Precipitation(z);
    EXPECT_GT(ratio, 0.4) << "column " << z;
    EXPECT_LT(ratio, 0.75) << "column " << z;
  }
}

// --- routing ---------------------------------------------------------------

// Every entry of the example's one channel has one storage constant
// kh = kv = 0.5 h, one sub-channel and no delay at daily steps: each passes
// its input x through one linear storage, y_n = K y_(n-1) + (1 - K) x_n with
// K = exp(-1/kh), so over the year sum y = sum x + K/(1 - K) (y_0 - y_N).
constexpr double kStorageConstant = 0.5;  // [h], as the example's descriptions give it
constexpr double kKm2 = 1e6;              // [m2]
constexpr double kSecondsPerDay = 86400.0;

// Subbasin areas 1..4 [km2] from the zone grid.
std::vector<double> SubbasinAreas(const fs::path& basin) {
  const test::AsciiGridFile zones = test::ReadAsciiGrid(basin / "zones.asc");
  std::vector<double> areas(kSubbasins + 1, 0.0);
  for (double code : zones.cells) {
    if (code >= 1.0 && code <= static_cast<double>(kSubbasins)) {
      areas[static_cast<std::size_t>(code)] += zones.cellsize * zones.cellsize / kKm2;
    }
  }
  return areas;
}

// A daily depth [mm] over the area [km2] as a discharge [m3/s].
double Discharge(double mm, double km2) { return mm / kMmPerM * km2 * kKm2 / kSecondsPerDay; }

// The daily values of the example's inflow file [m3/s] (its chloride follows them).
std::vector<double> InflowValues(const fs::path& file) {
  std::vector<double> values;
  std::istringstream text(test::ReadFile(file.string()));
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (double value = 0; words >> value;) row.push_back(value);
    if (row.size() > kDateColumns) values.push_back(row[kDateColumns]);
  }
  return values;
}

// SP 1's volume before the set-up pass [m3], as the example's description gives it.
constexpr double kReservoirStartVolume = 150000.0;

// The routed discharge of every day in m3/s; subbasins 1 to 3 flow into the
// channel of subbasin 4, 2 and 3 keep their own runoff, 1 carries the
// release of its reservoir, and the outlet's column holds the whole basin.
TEST_F(ExampleBasinWaterBalance, RoutingWritesTheDischargeOfEverySubbasinAndOfTheOutlet) {
  const test::BasinRun& run = test::ExampleYearRun();
  const std::vector<double> areas = SubbasinAreas(run.basin);
  EXPECT_NEAR(areas[1] + areas[2] + areas[3] + areas[4], 15.66, 1e-9);
  const std::vector<std::vector<double>> routed = test::StatisticsRows(output_ / "qrouted.stat");
  // The runoff routing takes: surface routing's, which holds the glacier's.
  const std::vector<std::vector<double>> runoff = test::StatisticsRows(output_ / "sr_qg.stat");
  const std::vector<std::vector<double>> reservoir = test::StatisticsRows(output_ / "upper_dam.txt");
  ASSERT_EQ(routed.size(), kDays);
  ASSERT_EQ(runoff.size(), kDays);
  ASSERT_EQ(reservoir.size(), kDays);
  const std::string header = test::ReadFile((output_ / "qrouted.stat").string());
  EXPECT_NE(header.find("routed discharge [ m3 per sec ] "), std::string::npos);
  double sumOutlet = 0.0;
  for (std::size_t day = 0; day < kDays; ++day) {
    ASSERT_EQ(routed[day].size(), kDateColumns + kSubbasins);
    for (std::size_t z = 2; z <= 3; ++z) {
      // Printed to five decimals (m3/s) from six (mm).
      EXPECT_NEAR(routed[day][kDateColumns + z - 1], Discharge(runoff[day][kDateColumns + z - 1], areas[z]), 1e-5)
          << "day " << day + 1 << " subbasin " << z;
    }
    ASSERT_EQ(reservoir[day].size(), kReservoirColumns);
    EXPECT_NEAR(routed[day][kDateColumns], reservoir[day][kQoutM3s], 1e-5 + 1e-5 * reservoir[day][kQoutM3s]);
    // What flows into the reservoir is subbasin 1's runoff.
    EXPECT_NEAR(reservoir[day][kQinM3] / kSecondsPerDay, Discharge(runoff[day][kDateColumns], areas[1]),
                1e-5 * (1.0 + reservoir[day][kQinM3] / kSecondsPerDay));
    sumOutlet += routed[day][kDateColumns + 3];
  }
  // About 0.4 m3/s from 15.66 km2 (the runoff of 820 mm a year) and the inflow.
  EXPECT_GT(sumOutlet / kDays, 0.3);
  EXPECT_LT(sumOutlet / kDays, 0.7);
  // The tables of the four entries are written in the basin folder.
  for (const char* table : {"wq_table.001", "wq_table.002", "wq_tabZL.001", "wq_tabZL.002"}) {
    EXPECT_TRUE(fs::exists(run.basin / table)) << table;
  }
}

// SP 1 is a lake on five cells of subbasin 1: its water stands as ponding
// on them, at one level. Each row closes the lake's own balance: dV is the
// sum of its fluxes and Err what the volume changed beyond them (what the
// soil moved in the ponding beyond the booked fluxes, mostly where a cell
// falls wet or dry), small against the flows. The level is that of the
// volume on the cells' ground (which lies on the table's levels, so the
// table's level is the exact one), A the area of the cells the lake wets,
// and the volume the lake takes from the ponding at the start of a step is
// what the soil's statistic of subbasin 1 holds. The lake feeds the power
// station (AL 2) on working days only.
TEST_F(ExampleBasinWaterBalance, TheLakeClosesItsBalanceAndFeedsThePowerStationOnWorkingDays) {
  const test::BasinRun& run = test::ExampleYearRun();
  const std::vector<double> areas = SubbasinAreas(run.basin);
  const std::vector<double> grounds = test::LakeGrounds(run.basin, 1);
  ASSERT_EQ(grounds.size(), 5u);
  // Routing found the same cells.
  EXPECT_NE(console_.find("lakeCellsPerMPIRank[0] 5\n"), std::string::npos);
  const double cellSize = test::ReadAsciiGrid(run.basin / "zones.asc").cellsize;
  const double cellArea = cellSize * cellSize;
  const double lowest = *std::min_element(grounds.begin(), grounds.end());
  // The waterlevel-volume table in the basin folder, from the lake's top
  // (the highest ground and its most ponding) down to its lowest ground.
  const std::vector<std::string> table = [&] {
    std::vector<std::string> lines;
    std::istringstream text(test::ReadFile((run.basin / "W_V_Table_01.dat").string()));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }();
  ASSERT_GT(table.size(), 4u);
  EXPECT_EQ(table[0], "waterlevel-volume-table lake 1");
  EXPECT_EQ(table[1], "Level[m a.s.l.]\tVolume[m^3]");
  double top = 0.0, topVolume = 0.0, bottom = 0.0, bottomVolume = -1.0;
  std::istringstream(table[2]) >> top >> topVolume;
  std::istringstream(table.back()) >> bottom >> bottomVolume;
  EXPECT_NEAR(bottom, lowest, 1e-6);
  EXPECT_EQ(bottomVolume, 0.0);
  double full = 0.0;
  for (double ground : grounds) full += cellArea * (top - ground);
  EXPECT_NEAR(topVolume, full, RowRounding(full));

  const std::vector<std::vector<double>> reservoir = test::StatisticsRows(output_ / "upper_dam.txt");
  const std::vector<std::vector<double>> ponding = test::StatisticsRows(output_ / "uz_pond.stat");
  ASSERT_EQ(reservoir.size(), kDays);
  ASSERT_EQ(ponding.size(), kDays);
  int weekdaysWithTransfer = 0;
  int daysOnMoreCells = 0;
  double errors = 0.0, flows = 0.0;
  for (std::size_t day = 0; day < kDays; ++day) {
    const std::vector<double>& row = reservoir[day];
    ASSERT_EQ(row.size(), kReservoirColumns);
    const std::string date = std::to_string(static_cast<int>(row[1])) + "/" + std::to_string(static_cast<int>(row[2]));
    const double volume = row[kVolume];
    EXPECT_GT(volume, 0.0) << date;
    EXPECT_NEAR(row[kLevel], test::LakeLevel(grounds, cellArea, volume),
                RowRounding(row[kLevel]) + RowRounding(volume) / cellArea)
        << date;
    EXPECT_GE(row[kLevel], lowest) << date;
    EXPECT_LE(row[kLevel], top) << date;
    double rounding = 0.0;
    double sum = 0.0;
    for (std::size_t m3 : {kQinM3, kQgwM3, kPrecM3, kEtrM3, kIrrigM3, kAbstrM3, kQoutM3}) rounding += RowRounding(row[m3]);
    sum = row[kQinM3] + row[kQgwM3] + row[kPrecM3] - row[kEtrM3] - row[kIrrigM3] - row[kAbstrM3] - row[kQoutM3];
    EXPECT_NEAR(row[kDvM3], sum, rounding + RowRounding(row[kDvM3])) << date;
    const double rowFlows = row[kQinM3] + row[kQoutM3] + std::fabs(row[kQgwM3]) + row[kEtrM3] + row[kPrecM3] +
                            row[kIrrigM3] + row[kAbstrM3];
    EXPECT_LT(std::fabs(row[kErrM3]), 0.01 * rowFlows) << date;
    errors += row[kErrM3];
    flows += rowFlows;
    // Depths over the wetted area, rates over the day.
    ASSERT_GT(row[kArea], 0.0) << date;
    for (std::size_t term = 0; term < kTerms; ++term) {
      const double m3 = row[kQinM3 + 3 * term];
      EXPECT_NEAR(row[kQinM3 + 3 * term + 1], m3 / row[kArea] * kMmPerM,
                  RowRounding(row[kQinM3 + 3 * term + 1]) + RowRounding(m3) / row[kArea] * kMmPerM)
          << date << " term " << term;
      EXPECT_NEAR(row[kQinM3 + 3 * term + 2], m3 / kSecondsPerDay,
                  RowRounding(row[kQinM3 + 3 * term + 2]) + RowRounding(m3) / kSecondsPerDay)
          << date << " term " << term;
    }
    if (day > 0) {
      const double before = reservoir[day - 1][kVolume];
      EXPECT_NEAR(row[kErrM3], volume - before - row[kDvM3],
                  RowRounding(volume) + RowRounding(before) + RowRounding(row[kDvM3]) + RowRounding(row[kErrM3]))
          << date;
      // The ponding the soil left, which the lake takes at the start of the
      // step: its volume before the step and what the soil moved in it.
      const double ponded = before + FromTheLakeCells(row);
      const double statistic = ponding[day][kDateColumns] * areas[1] * kKm2 / kMmPerM;
      EXPECT_NEAR(statistic, ponded,
                  RowRounding(before) + RowRounding(row[kQgwM3]) + RowRounding(row[kPrecM3]) +
                      RowRounding(row[kEtrM3]) + RowRounding(row[kErrM3]) + 0.5e-5 * areas[1] * kKm2 / kMmPerM)
          << date;
      // The lake wets the cells below the level of that water.
      const double level = test::LakeLevel(grounds, cellArea, ponded);
      const double wet = static_cast<double>(
          std::count_if(grounds.begin(), grounds.end(), [level](double ground) { return ground < level; }));
      EXPECT_EQ(row[kArea], wet * cellArea) << date;
      if (wet > 1.0) ++daysOnMoreCells;
    }
    const int weekday = calendar::Weekday(static_cast<int>(row[0]), static_cast<int>(row[1]), static_cast<int>(row[2]));
    if (weekday == 0 || weekday == 6) {
      EXPECT_EQ(row[kAbstrM3], 0.0) << date;
    } else if (row[kAbstrM3] > 0.0) {
      ++weekdaysWithTransfer;
    }
  }
  // The lake spreads over more of its cells in the months of high water.
  EXPECT_GT(daysOnMoreCells, 30);
  // The errors of the year stay far below its flows.
  EXPECT_LT(std::fabs(errors), 1e-4 * flows);
  EXPECT_GT(weekdaysWithTransfer, 20);
  const std::vector<std::vector<double>> supply = test::StatisticsRows(output_ / "water_supply.txt");
  ASSERT_EQ(supply.size(), kDays);
  for (const std::vector<double>& row : supply) {
    ASSERT_EQ(row.size(), 4u + 2u);
    EXPECT_GE(row[4], 0.0);
    EXPECT_LE(row[4], 0.02 + 1e-12);
  }
}

// At the outlet: the runoff of the four subbasins and the inflow, less the
// water supply (AL 1), what irrigation took from the rivers and the
// reservoir and what the reservoir stored, plus what the reaches gave back of
// what they held. The lake's water also comes from its cells, beside its
// inflow: what the soil moved in their ponding (rain, evaporation, the
// exchange with the ground and the rest the lake books as its error). The power station's transfer (AL 2 to ZL 2) stays within
// the basin and enters neither term.
TEST_F(ExampleBasinWaterBalance, TheOutletCarriesTheRunoffAndTheInflowLessWhatTheChannelsHold) {
  const test::BasinRun& run = test::ExampleYearRun();
  const std::vector<double> areas = SubbasinAreas(run.basin);
  const std::vector<std::vector<double>> routed = test::StatisticsRows(output_ / "qrouted.stat");
  // The runoff routing takes: surface routing's, which holds the glacier's.
  const std::vector<std::vector<double>> runoff = test::StatisticsRows(output_ / "sr_qg.stat");
  const std::vector<double> inflow = InflowValues(run.basin / "routing" / "inflow.txt");
  const std::vector<std::vector<double>> reservoir = test::StatisticsRows(output_ / "upper_dam.txt");
  const std::vector<std::vector<double>> supply = test::StatisticsRows(output_ / "water_supply.txt");
  ASSERT_EQ(routed.size(), kDays);
  ASSERT_EQ(runoff.size(), kDays);
  ASSERT_EQ(inflow.size(), kDays);
  ASSERT_EQ(reservoir.size(), kDays);
  ASSERT_EQ(supply.size(), kDays);
  // The surface water irrigation took: that of the river-fed field, which
  // the channels withdraw, and that of the meadow above the dam, which the
  // reservoir gives (its Irrig column, within the reservoir's change of
  // volume below).
  const std::vector<std::vector<double>> irrigated = test::StatisticsRows(output_ / "irr_surface_water.stat");
  ASSERT_EQ(irrigated.size(), kDays);
  double outlet = 0.0, input = 0.0, supplied = 0.0, withdrawn = 0.0, fromTheLakeCells = 0.0;
  for (std::size_t day = 0; day < kDays; ++day) {
    outlet += routed[day][kDateColumns + 3];
    for (std::size_t z = 1; z <= kSubbasins; ++z) {
      input += Discharge(runoff[day][kDateColumns + z - 1], areas[z]);
      withdrawn += Discharge(irrigated[day][kDateColumns + z - 1], areas[z]);
    }
    input += inflow[day];
    supplied += supply[day][kDateColumns];
    fromTheLakeCells += FromTheLakeCells(reservoir[day]) / kSecondsPerDay;
  }
  // The lake's volume before the first dated step: the first row's volume
  // with that step's change and error undone.
  const std::vector<double>& first = reservoir.front();
  const double before = first[kVolume] - first[kDvM3] - first[kErrM3];
  const double stored = (reservoir.back()[kVolume] - before) / kSecondsPerDay;
  EXPECT_GT(withdrawn, 0.0);
  const double K = std::exp(-1.0 / kStorageConstant);
  // The channels start from the cold start's runoff of 0, ZL 1 from the
  // inflow of the first day. The set-up pass gave the reaches of SP 1's
  // release (OL 1) and transfer (ZL 2) the water it took from the
  // reservoir, (1 - K) of which they let out then. At the end they hold
  // K/(1 - K) times what their routed part, the outlet before the water
  // supply less subbasin 4's own runoff, let out on the last day.
  const double setUp = inflow.front();
  const double setUpFromTheReservoir = (kReservoirStartVolume - before) / kSecondsPerDay;
  const double last = routed.back()[kDateColumns + 3] + supply.back()[kDateColumns] -
                      Discharge(runoff.back()[kDateColumns + 3], areas[4]);
  const double held = K / (1.0 - K) * (setUp - last) + K * setUpFromTheReservoir;
  // 365 days of five decimals (m3/s), six (mm over at most 5.65 km2), six
  // significant digits of the element rows and the irrigation's four.
  EXPECT_NEAR(outlet, input + fromTheLakeCells - supplied - stored - withdrawn + held,
              kDays * (0.5e-5 + kSubbasins * Discharge(0.5e-6, 5.65) + 1e-6 + kSubbasins * Discharge(0.5e-4, 5.65)) +
                  1e-4)
      << "outlet " << outlet << " input " << input << " from the lake's cells " << fromTheLakeCells << " supplied "
      << supplied << " stored " << stored << " withdrawn " << withdrawn << " held " << held;
  EXPECT_GT(std::fabs(held), 0.0);
  EXPECT_GT(supplied, 0.0);
  EXPECT_GT(std::fabs(stored), 0.0);
}

// The meadow above the dam (irrigation type 3, subbasin 1) draws its surface
// water from the reservoir first, and the reservoir holds far more than the
// meadow's 15 mm on a scheduled day: the cells of subbasin 1 receive the
// whole scheduled amount, as a mean over the subbasin's cells, and the
// reservoir's Irrig column gives the same water in m3 on the same day.
TEST_F(ExampleBasinWaterBalance, TheReservoirGivesTheMeadowAboveTheDamItsIrrigation) {
  const test::BasinRun& run = test::ExampleYearRun();
  const std::vector<double> areas = SubbasinAreas(run.basin);
  const test::AsciiGridFile zones = test::ReadAsciiGrid(run.basin / "zones.asc");
  const test::AsciiGridFile codes = test::ReadAsciiGrid(run.basin / "irrigation_codes.asc");
  ASSERT_EQ(codes.cells.size(), zones.cells.size());
  double meadow = 0.0, subbasin = 0.0;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] != 1.0) continue;
    subbasin += 1.0;
    if (codes.cells[k] == 3.0) meadow += 1.0;
  }
  ASSERT_GT(meadow, 0.0);
  const double scheduled = 15.0 * meadow / subbasin;  // [mm over subbasin 1]
  const std::vector<std::vector<double>> irrigated = test::StatisticsRows(output_ / "irr_surface_water.stat");
  const std::vector<std::vector<double>> reservoir = test::StatisticsRows(output_ / "upper_dam.txt");
  ASSERT_EQ(irrigated.size(), kDays);
  ASSERT_EQ(reservoir.size(), kDays);
  const std::vector<std::pair<int, int>> days = {{6, 10}, {6, 24}, {7, 8}, {7, 22}, {8, 5}, {8, 19}};
  double received = 0.0, given = 0.0;  // [m3]
  for (std::size_t day = 0; day < kDays; ++day) {
    ASSERT_EQ(reservoir[day].size(), kReservoirColumns);
    const std::vector<double>& row = irrigated[day];
    const bool watered =
        std::find(days.begin(), days.end(), std::pair<int, int>(static_cast<int>(row[1]), static_cast<int>(row[2]))) !=
        days.end();
    // Four decimals of the statistic.
    EXPECT_NEAR(row[kDateColumns], watered ? scheduled : 0.0, 0.5e-4) << row[1] << "/" << row[2];
    const double m3 = row[kDateColumns] * areas[1] * kKm2 / kMmPerM;
    // The statistic's four decimals over 5.65 km2 and the row's six digits.
    EXPECT_NEAR(reservoir[day][kIrrigM3], m3,
                0.5e-4 * areas[1] * kKm2 / kMmPerM + 1e-5 * std::fabs(reservoir[day][kIrrigM3]))
        << row[1] << "/" << row[2];
    received += m3;
    given += reservoir[day][kIrrigM3];
  }
  // Over the year: six scheduled days, each rounded in the statistic.
  const double rounding = 6.0 * 0.5e-4 * areas[1] * kKm2 / kMmPerM;
  EXPECT_NEAR(given, received, rounding);
  EXPECT_NEAR(given, 6.0 * scheduled * areas[1] * kKm2 / kMmPerM, rounding);
}

// The efficiency line of the routed discharge's shift 0: its values per
// subbasin, empty when the file has none.
std::vector<std::string> EfficiencyLine(const std::string& stat, const std::string& label) {
  const std::size_t at = stat.find("\n" + label + "\t0\t");
  if (at == std::string::npos) return {};
  std::istringstream line(stat.substr(at + label.size() + 4, stat.find('\n', at + 1) - at - label.size() - 4));
  std::vector<std::string> values;
  for (std::string value; line >> value;) values.push_back(value);
  return values;
}

// The year ends with the efficiency block; the outlet's line is the
// Nash-Sutcliffe efficiency of its routed discharge against the synthetic
// observations from day 31 on (the offset of 30 days) to day 363: the
// window reads eleven rows ahead, so the file's end shows at day 354, and
// the sums go on for ten steps from there,
//   NSE = 1 - sum (h - q)^2 / sum (q - mean q)^2,
// and the coefficient of variation the same with the mean error removed.
// Subbasins without an observation have no pairs and print 1.
TEST_F(ExampleBasinWaterBalance, TheOutletIsComparedWithTheObservedDischarge) {
  const test::BasinRun& run = test::ExampleYearRun();
  const std::vector<std::vector<double>> routed = test::StatisticsRows(output_ / "qrouted.stat");
  const std::vector<double> observed = InflowValues(run.basin / "routing" / "observed.txt");
  ASSERT_EQ(routed.size(), kDays);
  ASSERT_EQ(observed.size(), kDays);
  constexpr std::size_t kOffset = 30;
  constexpr std::size_t kLastCompared = 363;
  double n = 0.0, sum = 0.0, squares = 0.0, error = 0.0, errors = 0.0;
  for (std::size_t day = kOffset; day < kLastCompared; ++day) {
    const double q = observed[day];
    const double d = routed[day][kDateColumns + 3] - q;
    n += 1.0;
    sum += q;
    squares += q * q;
    error += d;
    errors += d * d;
  }
  const double variance = squares - sum * sum / n;
  const double nse = 1.0 - errors / variance;
  const double cv = 1.0 - (errors - error * error / n) / variance;
  const std::string stat = test::ReadFile((output_ / "qrouted.stat").string());
  const std::vector<std::string> lin = EfficiencyLine(stat, "LIN. R-SQUARE");
  const std::vector<std::string> var = EfficiencyLine(stat, "COEFF.VAR.LIN");
  ASSERT_EQ(lin.size(), kSubbasins) << stat.substr(stat.find("-----"));
  ASSERT_EQ(var.size(), kSubbasins);
  for (std::size_t z = 0; z < 3; ++z) {
    EXPECT_EQ(lin[z], "1.0000") << z + 1;
    EXPECT_EQ(var[z], "1.0000") << z + 1;
  }
  // Four decimals of sums over the unrounded values against sums over the
  // five decimals of the rows.
  EXPECT_NEAR(std::stod(lin[3]), nse, 2e-4) << lin[3];
  EXPECT_NEAR(std::stod(var[3]), cv, 2e-4) << var[3];
  EXPECT_LT(nse, 1.0);
  EXPECT_EQ(lin[3].size() - lin[3].find('.') - 1, 4u) << lin[3];
}

}  // namespace
}  // namespace tavrin
