#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/basin_edits.h"
#include "e2e/basin_files.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

// The example basin's year with the unsaturated zone: 12 layers, four
// subbasins, a cold start and the flow times of the basin's flow_times grid.
// The run ends with 0 and writes the module's twelve statistics files and
// that of the thaw depth (heat transfer on), its
// start- and end-of-run lines and one flow-time line per subbasin.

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
  EXPECT_EQ(statistics, 13);
  // The chloride of the total runoff per subbasin: one row per day, every
  // value a concentration of the water (1 mg/l in the precipitation and at
  // the start, raised where water evaporates and leaves the chloride).
  std::vector<std::string> chloride;
  {
    std::istringstream text(test::ReadFile((run.basin / "output" / "chlunsat.stat").string()));
    for (std::string line; std::getline(text, line);) chloride.push_back(line);
  }
  ASSERT_EQ(chloride.size(), 3u + 365u);
  EXPECT_NE(chloride[1].find("tracer concentration for tracer 1 (chl)"), std::string::npos) << chloride[1];
  for (std::size_t row = 3; row < chloride.size(); ++row) {
    std::istringstream fields(chloride[row]);
    double value = 0.0;
    for (int date = 0; date < 4; ++date) fields >> value;
    int subbasins = 0;
    while (fields >> value) {
      EXPECT_GE(value, 0.0) << chloride[row];
      EXPECT_LT(value, 20.0) << chloride[row];
      ++subbasins;
    }
    EXPECT_GE(subbasins, 4) << chloride[row];
  }
  const std::string header = test::ReadFile((run.basin / "output" / "uz_gwstand.stat").string());
  EXPECT_NE(header.find("groundwater level [m below surface] (GWSTAND)_submodel:unsatzon_model"), std::string::npos);

  // Twelve layers of the three soils, the water table below layer 6: the
  // profile holds more than half and less than all of its pore volume, and
  // the soil still holds water at the end of the year.
  for (const char* when : {"model-start: ", "model-end: "}) {
    const double mean = MeanAfter(log, std::string("mean soil water content for all cells at ") + when);
    EXPECT_GT(mean, 0.1) << when;
    EXPECT_LT(mean, 2.0) << when;
    for (const char* part : {"unglacierized or only partly unglacierized cells at ",
                             "partly or completely glacierized cells at "}) {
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

// The soil's water balance in every cell without a glacier, day by day and
// over the year: the water that reaches the soil (the throughfall below the
// vegetation) is what the soil transpired and evaporated, its direct runoff,
// interflow and baseflow, and the change of its water content (no ponding in
// this basin). The year's run writes binary double grids of every day and
// their sums over the run; the grid output does not change what the run
// computes, so the one run serves both tests.
constexpr const char* kBalanceGrids[] = {"tf", "etr_Layer_1", "evar", "uz_qd", "uz_qi", "uz_baseflow", "uz_sb1"};
constexpr const char* kSoilWater = "uz_sb1";
constexpr std::size_t kDays = 365;

std::vector<test::Replacement> ExampleBasinUnsaturatedZone::DailyBalanceGrids() {
  std::vector<test::Replacement> edits = test::DoubleGridOutput();
  const std::vector<test::Replacement> codes = {
      {"0 write code of SB1_\n", "2 write code of SB1_\n"},
      {"0 write code of QD\n", "12 write code of QD\n"},
      {"0 write code of QI\n", "12 write code of QI\n"},
      {"0 write code of DELTAGW\n", "12 write code of DELTAGW\n"},
      {"3 Writegrid ETR for evapotranspiration", "12 Writegrid ETR for evapotranspiration"},
      {"3 Writegrid evaporation real for evapotranspiration", "12 Writegrid evaporation real for evapotranspiration"},
      {"23 Writegrid Abfluss (the last step and the yearly sum)", "12 Writegrid Abfluss (the last step and the yearly sum)"}};
  edits.insert(edits.end(), codes.begin(), codes.end());
  return edits;
}

// The dated grid files of one name ("uz_qd_20190101.024", ...), in date order.
std::vector<fs::path> DailyGridFiles(const fs::path& output, const std::string& name) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(output)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(name + "_2019")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The largest residual of a balance and where it lies.
struct WorstResidual {
  double relative = 0.0;
  std::size_t cell = 0;
  std::size_t day = 0;
  void Take(double input, double output, std::size_t k, std::size_t d) {
    const double r = std::abs(input - output) / (1.0 + std::abs(input));
    if (!(r <= relative)) *this = {r, k, d};  // a NaN is kept as the worst
  }
};

TEST_F(ExampleBasinUnsaturatedZone, ClosesTheSoilWaterBalanceOfEveryCellDailyAndOverTheYear) {
  const test::BasinRun& run = *run_;
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  const fs::path output = run.basin / "output";
  const test::AsciiGridFile zones = test::ReadAsciiGrid(run.basin / "zones.asc");
  const std::vector<bool> glacier = test::GlacierCells(run.basin, zones);
  std::map<std::string, std::vector<fs::path>> files;
  std::map<std::string, test::DoubleGridFile> sums;
  for (const char* name : kBalanceGrids) {
    files[name] = DailyGridFiles(output, name);
    ASSERT_EQ(files[name].size(), kDays) << name;
    if (std::string(name) == kSoilWater) continue;  // a state: no sum
    sums[name] = test::ReadDoubleGrid(output / (std::string(name) + ".sum"));
    ASSERT_EQ(sums[name].cells.size(), zones.cells.size()) << name;
  }
  auto outflow = [](auto value) {
    return value("etr_Layer_1") + value("evar") + value("uz_qd") + value("uz_qi") + value("uz_baseflow");
  };
  auto balanced = [&](std::size_t k) { return zones.cells[k] != zones.nodata && !glacier[k]; };

  // Day by day from the second day on, against the water content of the
  // day before; the first day's values are kept for the year's balance.
  std::map<std::string, test::DoubleGridFile> day, first;
  WorstResidual daily;
  std::vector<double> soilWaterBefore;
  for (std::size_t d = 0; d < kDays; ++d) {
    for (const char* name : kBalanceGrids) {
      day[name] = test::ReadDoubleGrid(files[name][d]);
      ASSERT_EQ(day[name].cells.size(), zones.cells.size()) << files[name][d];
    }
    if (d == 0) first = day;
    for (std::size_t k = 0; d > 0 && k < zones.cells.size(); ++k) {
      if (!balanced(k)) continue;
      auto value = [&](const char* name) { return day[name].cells[k]; };
      daily.Take(value("tf"), outflow(value) + value(kSoilWater) - soilWaterBefore[k], k, d + 1);
    }
    soilWaterBefore = day[kSoilWater].cells;
  }
  EXPECT_LE(daily.relative, 1e-9) << "cell " << daily.cell << " day " << daily.day;

  // Over the year after its first day: the run's sums less the first day's
  // values, against the change of the water content since the first day.
  WorstResidual year;
  int cells = 0;
  double input = 0.0;
  double runoff = 0.0;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (!balanced(k)) continue;
    ++cells;
    auto afterFirstDay = [&](const char* name) { return sums[name].cells[k] - first[name].cells[k]; };
    const double change = day[kSoilWater].cells[k] - first[kSoilWater].cells[k];
    year.Take(afterFirstDay("tf"), outflow(afterFirstDay) + change, k, kDays);
    input += sums["tf"].cells[k];
    runoff += sums["uz_qd"].cells[k] + sums["uz_qi"].cells[k] + sums["uz_baseflow"].cells[k];
  }
  EXPECT_LE(year.relative, 1e-9) << "cell " << year.cell;
  // The balance counts: the cells received water and gave runoff.
  EXPECT_GT(cells, 1000);
  EXPECT_GT(input, 0.0);
  EXPECT_GT(runoff, 0.0);
}

}  // namespace
}  // namespace tavrin
