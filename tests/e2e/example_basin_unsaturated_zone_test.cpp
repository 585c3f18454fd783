#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/basin_edits.h"
#include "e2e/basin_files.h"
#include "framework/unit_conversions.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

// The example basin's year with the unsaturated zone: 12 layers, four
// subbasins, a cold start and the flow times of the basin's flow_times grid,
// above the groundwater model's layer, with heat transfer and chloride. The
// run ends with 0 and writes the module's fourteen statistics files and that
// of the thaw depth, its start- and end-of-run lines and one flow-time line
// per subbasin; soil and groundwater close their balance.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

double MeanAfter(const std::string& log, const std::string& key) {
  const std::size_t at = log.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? -1.0 : std::stod(log.substr(at + key.size()));
}

std::vector<std::string> FlowTimeLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("TG\t")) lines.push_back(line);
  }
  return lines;
}

// The zone shares of one "TG" line: the code, the zone count and one share
// per zone.
struct FlowTimeLine {
  int code = 0;
  int zones = 0;
  std::vector<double> shares;
};

FlowTimeLine ParseFlowTimeLine(const std::string& line) {
  FlowTimeLine parsed;
  std::istringstream in(line.substr(3));
  std::string open, word;
  in >> parsed.code >> open >> parsed.zones >> word;
  for (double share = 0.0; in >> share;) parsed.shares.push_back(share);
  return parsed;
}

// One run of the example's year serves the suite.
class ExampleBasinUnsaturatedZone : public ::testing::Test {
 protected:
  static std::vector<test::Replacement> DailyBalanceGrids();
  static void SetUpTestSuite() {
    run_ = new test::BasinRun([](const fs::path& basin) { test::EditFile(basin / "run.ctl", DailyBalanceGrids()); });
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static test::BasinRun* run_;
};

test::BasinRun* ExampleBasinUnsaturatedZone::run_ = nullptr;

TEST_F(ExampleBasinUnsaturatedZone, RunsTheYearWithItsStatisticsAndFlowTimeZones) {
  const test::BasinRun& run = *run_;
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  const std::string& console = run.result.console;
  EXPECT_NE(console.find("file unsatzon, compiled at"), std::string::npos);
  EXPECT_EQ(console.find("There was no flow travel time grid"), std::string::npos);

  const std::string log = test::ReadFile((run.basin / "modell_0.log").string());
  for (const char* level : {"WARNING", "ERROR", "FATAL"}) EXPECT_EQ(test::Count(log, level), 0) << log;

  int statistics = 0;
  for (const auto& entry : fs::directory_iterator(run.basin / "output")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("uz_") || !name.ends_with(".stat")) continue;
    ++statistics;
    // Three header lines and one row per day of 2019.
    EXPECT_EQ(test::Count(test::ReadFile(entry.path().string()), "\n"), 3 + 365) << name;
  }
  // With GWIN and GWEX of the river exchange, the thaw depth and the
  // ponding water, which the lake's cells hold.
  EXPECT_EQ(statistics, 16);
  // The chloride of the total runoff per subbasin and of the groundwater:
  // one row per day, every value a concentration of the water (1 mg/l in the
  // precipitation and at the start, raised where water evaporates and leaves
  // the chloride), never below 0.
  const std::pair<const char*, const char*> kChlorideFiles[] = {
      {"chlunsat.stat", "tracer concentration for tracer 1 (chl)"},
      {"chlgrou1.stat", "tracer concentration for tracer 1 in layer 1 (chl)"}};
  for (const auto& [file, header] : kChlorideFiles) {
    std::vector<std::string> chloride;
    std::istringstream text(test::ReadFile((run.basin / "output" / file).string()));
    for (std::string line; std::getline(text, line);) chloride.push_back(line);
    ASSERT_EQ(chloride.size(), 3u + 365u) << file;
    EXPECT_NE(chloride[1].find(header), std::string::npos) << chloride[1];
    for (std::size_t row = 3; row < chloride.size(); ++row) {
      std::istringstream fields(chloride[row]);
      double value = 0.0;
      for (int date = 0; date < 4; ++date) fields >> value;
      int subbasins = 0;
      while (fields >> value) {
        EXPECT_GE(value, 0.0) << file << ": " << chloride[row];
        EXPECT_LT(value, 20.0) << file << ": " << chloride[row];
        ++subbasins;
      }
      EXPECT_GE(subbasins, 4) << file << ": " << chloride[row];
    }
  }
  const std::string header = test::ReadFile((run.basin / "output" / "uz_gwstand.stat").string());
  EXPECT_NE(header.find("groundwater level [m below surface] (GWSTAND)_submodel:unsatzon_model"), std::string::npos);

  // Twelve layers of the three soils, the water table in the bottom layer:
  // the profiles hold less than their pore volume at the start, and the soil
  // still holds water at the end of the year.
  for (const char* when : {"model-start: ", "model-end: "}) {
    const double mean = MeanAfter(log, std::string("mean soil water content for all cells at ") + when);
    EXPECT_GT(mean, 0.1) << when;
    EXPECT_LT(mean, 2.0) << when;
    for (const char* part :
         {"unglacierized or only partly unglacierized cells at ", "partly or completely glacierized cells at "}) {
      EXPECT_EQ(test::Count(log, std::string("mean soil water content for ") + part + when), 1) << part << when;
    }
  }

  // One line per subbasin, codes 1 to 4; the flow times span three to four
  // zones on daily steps, and the shares of each subbasin add up to 1.
  const std::vector<std::string> lines = FlowTimeLines(log);
  ASSERT_EQ(lines.size(), 4u) << log;
  EXPECT_EQ(test::Count(log, "flow time distribution:"), 1);
  for (std::size_t s = 0; s < lines.size(); ++s) {
    const FlowTimeLine line = ParseFlowTimeLine(lines[s]);
    EXPECT_EQ(line.code, static_cast<int>(s) + 1) << lines[s];
    EXPECT_GE(line.zones, 3) << lines[s];
    ASSERT_EQ(line.shares.size(), static_cast<std::size_t>(line.zones)) << lines[s];
    double total = 0.0;
    for (double share : line.shares) total += share;
    EXPECT_NEAR(total, 1.0, 2e-3) << lines[s];
    EXPECT_GT(line.shares[1], 0.0) << lines[s];
  }
}

// The water balance of the soil and the groundwater, which is the
// saturated part of the soil columns. In every cell without a glacier and on
// every day the soil's water content changes by the water that reaches it
// (the throughfall below the vegetation) less what it transpired and
// evaporated, its direct runoff, interflow and exfiltration into the rivers
// (plus the rivers' infiltration), and less the baseflow it gave the
// groundwater: the release (m/s) that the groundwater model computed in the
// step before, which the soil takes in its next sub-step. Over the basin the
// releases add up to what the groundwater carried out through the fixed heads
// at the outlet (the balance residue of those cells), so the soil and the
// groundwater together lose only that water, day by day and over the year,
// except for the part of a release the soil could not give: a column whose
// layers from the table down hold no more than their content at 3.45 m
// suction keeps it (the table then lies in its bottom layer), so there it
// loses less than the release, but never gains more than it.
// The lake's cells are left out of the soil's check: their water stands as
// ponding that routing's lake sets every step (its level evened over the
// lake, the channel's inflow added and the release taken), which the soil's
// terms do not hold. Their baseflow stays in the groundwater's part: the
// releases of all cells add up to the outlet's outflow, so over the other
// cells the soil loses that outflow less what the lake cells took.
// Binary double grids of every day of the year, the sweeps converged to
// 1e-11 m.
constexpr const char* kBalanceGrids[] = {"tf",          "etr_Layer_1", "evar",       "uz_qd",
                                         "uz_qi",       "uz_gwex",     "uz_gwin",    "uz_sb1",
                                         "uz_baseflow", "gw_balance",  "uz_gwlevel", "uz_irrigation"};
constexpr double kBottomLayer = 12.0;
constexpr double kSecondsPerDay = 86400.0;
// The profile grid integrates the water content down to 1e-8 m above the
// column's bottom, so it misses up to 1e-8 m times the change of the lowest
// layer's content (at most its porosity, below 0.45).
constexpr double kProfileMargin = 1e-8 * 0.45 * kMmPerM;

std::vector<test::Replacement> ExampleBasinUnsaturatedZone::DailyBalanceGrids() {
  std::vector<test::Replacement> edits = test::DoubleGridOutput();
  const std::vector<test::Replacement> codes = {
      {"0 write code of SB1_\n", "2 write code of SB1_\n"},
      {"0 write code of QD\n", "12 write code of QD\n"},
      {"0 write code of QI\n", "12 write code of QI\n"},
      {"0 write code of DELTAGW\n", "12 write code of DELTAGW\n"},
      {"0 write code of GWIN\n", "12 write code of GWIN\n"},
      {"0 write code of GWEX\n", "12 write code of GWEX\n"},
      {"0 write code of GWLEVEL\n", "12 write code of GWLEVEL\n"},
      {"0 write code of IRRIG\n", "12 write code of IRRIG\n"},
      {"3 Writegrid ETR for evapotranspiration", "12 Writegrid ETR for evapotranspiration"},
      {"3 Writegrid evaporation real for evapotranspiration", "12 Writegrid evaporation real for evapotranspiration"},
      {"23 Writegrid Abfluss (the last step and the yearly sum)",
       "12 Writegrid Abfluss (the last step and the yearly sum)"},
      {"3 Writegrid balances in groundwater_flow", "12 Writegrid balances in groundwater_flow"},
      {"500 maxiter in groundwater_flow", "100000 maxiter in groundwater_flow"},
      {"1e-6 maxerror_allowed in groundwater_flow", "1e-11 maxerror_allowed in groundwater_flow"},
      // Surface routing moves the soil's direct runoff between the cells
      // before the grids are written, so the soil's balance is checked cell
      // by cell without it; the example's balance with it is the basin's.
      {"1 flow control parameter for surface routing", "0 flow control parameter for surface routing"}};
  edits.insert(edits.end(), codes.begin(), codes.end());
  return edits;
}

// The dated grids of one name ("uz_qd_20190101.024", ...), in date order.
std::vector<test::DoubleGridFile> DailyGrids(const fs::path& output, const std::string& name) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(output)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(name + "_2019")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<test::DoubleGridFile> grids;
  for (const fs::path& file : files) grids.push_back(test::ReadDoubleGrid(file));
  return grids;
}

TEST_F(ExampleBasinUnsaturatedZone, SoilAndGroundwaterCloseTheirWaterBalanceDailyAndOverTheYear) {
  const test::BasinRun& run = *run_;
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  const fs::path output = run.basin / "output";
  const test::AsciiGridFile zones = test::ReadAsciiGrid(run.basin / "zones.asc");
  const test::AsciiGridFile fixedHeads = test::ReadAsciiGrid(run.basin / "gw_fixed_head.asc");
  const test::AsciiGridFile irrigationCodes = test::ReadAsciiGrid(run.basin / "irrigation_codes.asc");
  const test::AsciiGridFile lakeCodes = test::ReadAsciiGrid(run.basin / "lake_codes.asc");
  ASSERT_EQ(lakeCodes.cells.size(), zones.cells.size());
  const std::vector<bool> glacier = test::GlacierCells(run.basin, zones);
  constexpr std::size_t kDays = 365;
  std::map<std::string, std::vector<test::DoubleGridFile>> daily;
  for (const char* name : kBalanceGrids) {
    daily[name] = DailyGrids(output, name);
    // One grid per day: the groundwater model does not hand "baseflow" to
    // the output a second time.
    ASSERT_EQ(daily[name].size(), kDays) << name;
    for (const test::DoubleGridFile& grid : daily[name]) ASSERT_EQ(grid.cells.size(), zones.cells.size()) << name;
  }
  // The period sum of the baseflow counts every day once.
  const test::DoubleGridFile baseflowSum = test::ReadDoubleGrid(output / "uz_baseflow.sum");
  ASSERT_EQ(baseflowSum.cells.size(), zones.cells.size());

  auto at = [&](const char* name, std::size_t day, std::size_t k) { return daily[name][day].cells[k]; };
  int cells = 0;
  int fixed = 0;
  int lakeCells = 0;
  double outflowOverRun = 0.0;
  double exfiltration = 0.0;
  double released = 0.0;
  double changeOverYear = 0.0;  // of the soil after its first day [mm]
  double gainOverYear = 0.0;    // what reached it less what left it
  double pumped = 0.0;          // groundwater irrigation the soil gave [mm]
  for (std::size_t d = 1; d < kDays; ++d) {
    double change = 0.0;    // of the soil, summed over the cells [mm]
    double netInput = 0.0;  // what reached the soil less what left it at the surface and to the rivers
    double outflow = 0.0;   // through the fixed heads in the step before
    double residue = 0.0;   // of the other cells' groundwater balance in the step before
    double taken = 0.0;     // the baseflow the groundwater released to the soil
    double kept = 0.0;      // the part of it the soil could not give
    double underLake = 0.0;  // the part of it the lake's cells took
    int counted = 0;
    for (std::size_t k = 0; k < zones.cells.size(); ++k) {
      if (zones.cells[k] == zones.nodata) continue;
      const double balance = at("gw_balance", d - 1, k);
      const bool fixedHead = fixedHeads.cells[k] != fixedHeads.nodata;
      if (fixedHead) {
        outflow -= balance;
      } else {
        residue += balance;
      }
      if (glacier[k]) continue;
      const double baseflow = at("uz_baseflow", d - 1, k) * kSecondsPerDay * kMmPerM;
      if (lakeCodes.cells[k] != lakeCodes.nodata) {
        taken += baseflow;
        underLake += baseflow;
        if (d == 1) ++lakeCells;
        continue;
      }
      ++counted;
      const double tf = at("tf", d, k);
      const double input = tf - at("etr_Layer_1", d, k) - at("evar", d, k) - at("uz_qd", d, k) - at("uz_qi", d, k) -
                           at("uz_gwex", d, k) + at("uz_gwin", d, k);
      const double soil = at("uz_sb1", d, k) - at("uz_sb1", d - 1, k);
      const double tolerance = 1e-9 * (1.0 + tf) + kProfileMargin;
      // The groundwater field's irrigation falls with the throughfall and
      // is pumped from its saturated layers, as far as they hold it.
      const double pumping = irrigationCodes.cells[k] == 1.0 ? at("uz_irrigation", d, k) : 0.0;
      if (pumping > 0.0) {
        const double notPumped = soil - (input - baseflow - pumping);
        EXPECT_GT(notPumped, -tolerance) << "cell " << k << " day " << d + 1;
        EXPECT_LT(notPumped, pumping + tolerance) << "cell " << k << " day " << d + 1;
        kept += notPumped;
        pumped += pumping - notPumped;
      } else if (at("uz_gwlevel", d, k) == kBottomLayer && baseflow > 0.0) {
        const double notGiven = soil - (input - baseflow);
        EXPECT_GT(notGiven, -tolerance) << "cell " << k << " day " << d + 1;
        EXPECT_LT(notGiven, baseflow + tolerance) << "cell " << k << " day " << d + 1;
        kept += notGiven;
      } else {
        EXPECT_NEAR(soil, input - baseflow, tolerance) << "cell " << k << " day " << d + 1;
      }
      change += soil;
      netInput += input - pumping;
      taken += baseflow;
      if (d == 1 && fixedHead) ++fixed;
      exfiltration += at("uz_gwex", d, k);
    }
    if (d == 1) cells = counted;
    // The groundwater released to the soil what it carried out at the outlet.
    EXPECT_NEAR(taken, outflow - residue, 1e-9 * (1.0 + outflow)) << "day " << d + 1;
    EXPECT_LT(std::fabs(residue), 1e-6) << "day " << d + 1;
    EXPECT_NEAR(change, netInput - outflow + residue + kept + underLake,
                1e-9 * (1.0 + netInput) + cells * kProfileMargin)
        << "day " << d + 1;
    changeOverYear += change;
    gainOverYear += netInput - outflow + residue + kept + underLake;
    outflowOverRun += outflow;
    released += taken;
  }
  EXPECT_NEAR(changeOverYear, gainOverYear, 1e-9 * (1.0 + std::fabs(gainOverYear)) + kDays * cells * kProfileMargin);
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] == zones.nodata) continue;
    double sum = 0.0;
    for (std::size_t d = 0; d < kDays; ++d) sum += at("uz_baseflow", d, k);
    EXPECT_NEAR(baseflowSum.cells[k], sum, 1e-12 * (1e-6 + std::fabs(sum))) << "cell " << k;
  }
  // The balance counts: the outlet's seven fixed heads let water out, the
  // rivers took some, and the soil gave the groundwater baseflow.
  EXPECT_GT(cells, 1000);
  EXPECT_EQ(lakeCells, 5);
  EXPECT_EQ(fixed, 7);
  EXPECT_GT(outflowOverRun, 0.0);
  EXPECT_GT(exfiltration, 0.0);
  EXPECT_GT(released, 0.0);
  EXPECT_GT(pumped, 0.0);
}

// Chloride held as a concentration (it leaves with evaporating water) in the
// example up to the end of July, whose daily steps drive water through thin
// layers faster than they hold it: at 1 mg/l in the precipitation, the soil
// and the groundwater, no statistic of the substance leaves [0, 1] mg/l,
// beyond the statistics' six digits. The soil itself overshoots by up to
// 9e-5 mg/l in single layers of some cells by the end of July (its thin
// layers mix what they pass within a daily step), and the lake of
// subbasin 1 holds its water as its cells' ponding, which exchanges water and
// chloride with the soil below it; the lake's release, routing's column of
// subbasin 1, carries the ponding's concentration on. That column is bounded
// by the soil's overshoot and the statistic's rounding.
constexpr double kLakeOvershoot = 1e-4;

TEST(ExampleBasinChlorideHeldAsConcentration, StaysWithinTheConcentrationThatEnters) {
  const test::BasinRun run([](const fs::path& basin) {
    test::EditFile(basin / "run.ctl",
                   {{"chloride non_radioactive non_evaporating", "chloride non_radioactive evaporating"},
                    {"12 end month", "7 end month"}});
  });
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(run.basin / "output")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("chl") || (!name.ends_with(".sta") && !name.ends_with(".stat"))) continue;
    ++files;
    std::istringstream text(test::ReadFile(entry.path().string()));
    int rows = 0;
    int line = 0;
    for (std::string row; std::getline(text, row); ++line) {
      if (line < 3) continue;
      std::istringstream fields(row);
      double value = 0.0;
      for (int date = 0; date < 4; ++date) fields >> value;
      for (int column = 0; fields >> value; ++column) {
        EXPECT_GE(value, 0.0) << name << ": " << row;
        EXPECT_LE(value, 1.0 + (name == "chlrouti.sta" && column == 0 ? kLakeOvershoot : 1e-6)) << name << ": " << row;
      }
      ++rows;
    }
    EXPECT_EQ(rows, 212) << name;
  }
  // Soil, groundwater, irrigation, snow, interception, silting-up, surface routing, routing.
  EXPECT_EQ(files, 8);
}

// A subbasin whose flow times are all nodata stops the set-up with code 6;
// the WARNING about the cells without a flow time and the FATAL name the
// grid's file, not its internal name.
TEST(ExampleBasinFlowTimes, ASubbasinWithoutFlowTimesIsNamedByTheGridFile) {
  const test::BasinRun run([](const fs::path& basin) {
    const test::AsciiGridFile zones = test::ReadAsciiGrid(basin / "zones.asc");
    const std::string text = test::ReadFile((basin / "flow_times.asc").string());
    test::AsciiGridFile times = test::ReadAsciiGrid(basin / "flow_times.asc");
    ASSERT_EQ(times.cells.size(), zones.cells.size());
    for (std::size_t k = 0; k < zones.cells.size(); ++k) {
      if (zones.cells[k] == 1.0) times.cells[k] = times.nodata;
    }
    std::ostringstream grid;
    std::istringstream header(text);
    for (int line = 0; line < 6; ++line) {
      std::string row;
      std::getline(header, row);
      grid << row << "\n";
    }
    for (int row = 1; row <= times.nrows; ++row) {
      for (int column = 1; column <= times.ncols; ++column) grid << (column > 1 ? " " : "") << times.At(row, column);
      grid << "\n";
    }
    std::ofstream((basin / "flow_times.asc").string()) << grid.str();
  });
  EXPECT_EQ(run.result.exitStatus, 6) << run.result.console;
  const std::string& console = run.result.console;
  EXPECT_NE(console.find("all cells in flow_times.asc, subbasin 1 are NODATA!"), std::string::npos) << console;
  EXPECT_NE(console.find(" cells in flow_times.asc have no valid flow travel time"), std::string::npos) << console;
}

}  // namespace
}  // namespace tavrin
