#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/basin_edits.h"
#include "e2e/basin_files.h"
#include "support/temp_dir.h"

// Three weeks of the example basin around a tillage day of the arable land
// (day 95 = 5 April, day 285 = 12 October), with three days of rain far above
// what even a fully crusted surface lets in (an uncrusted one takes 65 mm/h,
// a crusted one about 6 mm/h, that is about 140 mm a day). The crust turns
// the water above its capacity into direct runoff on the tilled land only;
// what passes on is the throughfall the interception model let through less
// that runoff. The run writes its daily grids as binary doubles, and a point
// output of throughfall0 at the end of each step, after silting-up.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

using test::DoubleGridFile;
using test::ReadDoubleGrid;

constexpr double kHeavyRain = 300.0;  // [mm/d] at every station
constexpr double kArableLand = 3.0;

struct Period {
  int month;
  int firstDay, lastDay;               // of the run
  std::vector<int> heavyDays;          // days of the month with heavy rain
  std::vector<int> daysBeforeTillage;  // days of the run before the tillage day
};

// The station file with kHeavyRain at every station on the given days.
void RaiseRain(const fs::path& file, int month, const std::vector<int>& days) {
  std::istringstream lines(test::ReadFile(file.string()));
  std::string text;
  int raised = 0;
  for (std::string line; std::getline(lines, line);) {
    int y = 0, m = 0, d = 0, h = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %d", &y, &m, &d, &h) == 4 && m == month &&
        std::find(days.begin(), days.end(), d) != days.end()) {
      char row[128];
      std::snprintf(row, sizeof row, "%d\t%d\t%d\t%d\t%g\t%g\t%g\t%g", y, m, d, h, kHeavyRain, kHeavyRain, kHeavyRain,
                    kHeavyRain);
      line = row;
      ++raised;
    }
    text += line + "\n";
  }
  ASSERT_EQ(raised, static_cast<int>(days.size()));
  std::ofstream(file, std::ios::binary) << text;
}

struct Cell {
  int row, column;
};

// The centre of the cell in the grid's coordinates.
std::string Coordinates(const std::vector<Cell>& cells, const test::AsciiGridFile& grid, bool x) {
  std::string list;
  for (const Cell& c : cells) {
    const double value = x ? grid.xllcorner + (c.column - 0.5) * grid.cellsize
                           : grid.yllcorner + (grid.nrows - c.row + 0.5) * grid.cellsize;
    if (!list.empty()) list += ", ";
    list += std::to_string(static_cast<long>(value));
  }
  return list;
}

// A few arable cells spread over the basin.
std::vector<Cell> SomeArableCells(const test::AsciiGridFile& landuse) {
  std::vector<Cell> cells;
  int seen = 0;
  for (int i = 1; i <= landuse.nrows; ++i) {
    for (int j = 1; j <= landuse.ncols; ++j) {
      if (landuse.At(i, j) != kArableLand) continue;
      if (seen++ % 25 == 0) cells.push_back({i, j});
    }
  }
  return cells;
}

void PrepareRun(const fs::path& basin, const Period& p, const std::vector<Cell>& points,
                const test::AsciiGridFile& grid) {
  std::vector<test::Replacement> edits = test::DoubleGridOutput();
  char start[64], end[64];
  std::snprintf(start, sizeof start, "%d starting day\n%d starting month\n", p.firstDay, p.month);
  std::snprintf(end, sizeof end, "%d end day\n%d end month\n", p.lastDay, p.month);
  const std::vector<test::Replacement> period = {
      {"1 starting day\n1 starting month\n", start},
      {"31 end day\n12 end month\n", end},
      // Daily grids with their date: the throughfall that arrives at the
      // crust, the direct runoff and the days since tillage.
      {"23 Writegrid Abfluss", "2 Writegrid Abfluss"},
      {"23 Writegrid for QDSU-grid", "2 Writegrid for QDSU-grid"},
      {"3 Writegrid for TSBB-grid", "2 Writegrid for TSBB-grid"},
      // The crust's balance per cell: surface routing would move what the
      // crust passes on to other cells before the next day.
      {"[SurfaceRoutingModel]\n1 flow control", "[SurfaceRoutingModel]\n0 flow control"},
      {"  entity { ID = [elevation_model];",
       "  entity { ID = throughfall0; Symbol = TF; Xcoords = " + Coordinates(points, grid, true) +
           "; Ycoords = " + Coordinates(points, grid, false) + "; }\n  entity { ID = [elevation_model];"}};
  edits.insert(edits.end(), period.begin(), period.end());
  test::EditFile(basin / "run.ctl", edits);
  RaiseRain(basin / "meteo" / "precipitation.dat", p.month, p.heavyDays);
}

std::string Dated(const char* base, int month, int day) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_2019%02d%02d.024", base, month, day);
  return name;
}

void PrintTo(const Period& p, std::ostream* out) { *out << p.firstDay << " to " << p.lastDay << "." << p.month << "."; }

class HeavyRainAfterTillage : public ::testing::TestWithParam<Period> {};

TEST_P(HeavyRainAfterTillage, CrustTurnsTheWaterAboveItsCapacityIntoDirectRunoffOnTilledLandOnly) {
  const Period p = GetParam();
  const test::AsciiGridFile landuse = test::ReadAsciiGrid(test::BasinSource() / "landuse.asc");
  const test::AsciiGridFile zones = test::ReadAsciiGrid(test::BasinSource() / "zones.asc");
  const std::vector<Cell> points = SomeArableCells(landuse);
  ASSERT_GE(points.size(), 3u);
  const test::BasinRun run([&](const fs::path& basin) { PrepareRun(basin, p, points, landuse); });
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  ASSERT_EQ(run.result.console.find("FATAL"), std::string::npos) << run.result.console;
  const fs::path output = run.basin / "output";

  // The point output has the three header lines of a statistics file.
  const std::vector<std::vector<double>> pointRows = test::StatisticsRows(output / "points_temperature.txt");
  ASSERT_EQ(pointRows.size(), static_cast<std::size_t>(p.lastDay - p.firstDay + 1));
  constexpr std::size_t kFirstThroughfallColumn = 4 + 2;  // after the date and the two temperatures

  double heavyRunoff = 0.0;
  for (int day = p.firstDay; day <= p.lastDay; ++day) {
    const DoubleGridFile arriving = ReadDoubleGrid(output / Dated("tf", p.month, day));
    const DoubleGridFile runoff = ReadDoubleGrid(output / Dated("qdsu", p.month, day));
    const DoubleGridFile tillage = ReadDoubleGrid(output / Dated("tsbb", p.month, day));
    ASSERT_EQ(arriving.cells.size(), zones.cells.size()) << day;
    ASSERT_EQ(runoff.cells.size(), zones.cells.size()) << day;
    ASSERT_EQ(tillage.cells.size(), zones.cells.size()) << day;
    const bool heavy = std::find(p.heavyDays.begin(), p.heavyDays.end(), day) != p.heavyDays.end();
    int arableWithRunoff = 0;
    int arable = 0;
    for (std::size_t k = 0; k < zones.cells.size(); ++k) {
      if (zones.cells[k] == zones.nodata) continue;
      const bool tilled = landuse.cells[k] == kArableLand;
      EXPECT_GE(runoff.cells[k], 0.0) << day << " cell " << k;
      EXPECT_LE(runoff.cells[k], arriving.cells[k]) << day << " cell " << k;
      if (!tilled) {
        EXPECT_EQ(runoff.cells[k], 0.0) << day << " cell " << k;
        EXPECT_EQ(tillage.cells[k], 0.0) << day << " cell " << k;
        continue;
      }
      ++arable;
      EXPECT_GT(tillage.cells[k], 0.0) << day << " cell " << k;
      if (runoff.cells[k] > 0.0) ++arableWithRunoff;
      if (heavy) heavyRunoff += runoff.cells[k];
    }
    ASSERT_GT(arable, 0);
    if (heavy) {
      // Every arable cell gets more than its crust lets in.
      EXPECT_EQ(arableWithRunoff, arable) << "day " << day;
    } else {
      // Ordinary days stay below even the crusted capacity.
      EXPECT_EQ(arableWithRunoff, 0) << "day " << day;
    }
    // What passes on at the end of the step is the arriving water less the
    // direct runoff.
    const std::vector<double>& row = pointRows[static_cast<std::size_t>(day - p.firstDay)];
    ASSERT_EQ(row.size(), kFirstThroughfallColumn + points.size() + 1) << "day " << day;
    EXPECT_EQ(row[2], day);
    for (std::size_t q = 0; q < points.size(); ++q) {
      const std::size_t k = static_cast<std::size_t>((points[q].row - 1) * zones.ncols + points[q].column - 1);
      const double passedOn = row[kFirstThroughfallColumn + q];
      EXPECT_NEAR(passedOn + runoff.cells[k], arriving.cells[k], 1e-5 * (1.0 + arriving.cells[k]))
          << "day " << day << " point " << q;
      if (heavy) {
        EXPECT_LT(passedOn, arriving.cells[k]) << "day " << day << " point " << q;
      }
    }
  }
  EXPECT_GT(heavyRunoff, 0.0);
  // Tillage puts the days since tillage back to 0.3 on its own day.
  for (int day : p.daysBeforeTillage) {
    const DoubleGridFile before = ReadDoubleGrid(output / Dated("tsbb", p.month, day));
    const DoubleGridFile after = ReadDoubleGrid(output / Dated("tsbb", p.month, p.daysBeforeTillage.back() + 1));
    for (std::size_t k = 0; k < zones.cells.size(); ++k) {
      if (zones.cells[k] == zones.nodata || landuse.cells[k] != kArableLand) continue;
      EXPECT_GT(before.cells[k], 1.0) << day << " cell " << k;
      EXPECT_DOUBLE_EQ(after.cells[k], 0.3) << "cell " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SpringAndAutumn, HeavyRainAfterTillage,
                         ::testing::Values(Period{4, 1, 21, {7, 8, 9}, {1, 2, 3, 4}},
                                           Period{10, 8, 28, {14, 15, 16}, {8, 9, 10, 11}}),
                         [](const ::testing::TestParamInfo<Period>& info) {
                           return info.param.month == 4 ? "April" : "October";
                         });

}  // namespace
}  // namespace tavrin
