// The example basin's static glacier (ice and firn on the highest cells of
// subbasin 1, Glacier-Method 2) and its permafrost above 1900 m, over the
// year of the example run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/basin_files.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDaysOfYear = 365;
constexpr std::size_t kFirstZoneColumn = 4;  // after year, month, day, hour
constexpr int kZones = 4;

class ExampleBasinGlacier : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = &test::ExampleYearRun(); }
  static std::vector<std::vector<double>> Rows(const std::string& file) {
    return test::StatisticsRows(run_->basin / "output" / file);
  }
  static double ZoneValue(const std::vector<double>& row, int zone) {
    return row[kFirstZoneColumn + static_cast<std::size_t>(zone) - 1];
  }
  static const test::BasinRun* run_;
};

const test::BasinRun* ExampleBasinGlacier::run_ = nullptr;

TEST_F(ExampleBasinGlacier, RunsWithoutErrorOrWarning) {
  EXPECT_EQ(run_->result.exitStatus, 0) << run_->result.console;
  const std::string diagnostics = test::ReadFile((run_->basin / "Tavrin_Diag.xml").string());
  for (const char* level : {"level=\"0\"", "level=\"1\"", "level=\"2\""}) {
    EXPECT_EQ(diagnostics.find(level), std::string::npos) << level;
  }
}

// Firn, ice, snow on ice (the "_qsgl_" name derived from the total's) and
// the total, daily; only subbasin 1 has glacier melt, and over the year the
// total is the three melts less what the storages hold at the end.
TEST_F(ExampleBasinGlacier, GlacierStatisticsOfSubbasin1) {
  struct File {
    const char* name;
    const char* title;
  };
  const File files[] = {{"qfirn.stat", "glacier_melt_from_firn_areas__"},
                        {"qice.stat", "glacier_melt_from_ice_areas__"},
                        {"qglac_qsgl_.stat", "snow_melt_from_ice_areas__"},
                        {"qglac.stat", "glacier_melt_total(firn+ice)__"}};
  std::vector<double> yearSum;
  for (const File& f : files) {
    const fs::path path = run_->basin / "output" / f.name;
    ASSERT_TRUE(fs::exists(path)) << f.name;
    EXPECT_NE(test::ReadFile(path.string()).find(f.title), std::string::npos) << f.name;
    const auto rows = Rows(f.name);
    ASSERT_EQ(rows.size(), kDaysOfYear) << f.name;
    double sum = 0.0;
    for (const auto& row : rows) {
      for (int zone = 2; zone <= kZones; ++zone) EXPECT_EQ(ZoneValue(row, zone), 0.0) << f.name;
      EXPECT_GE(ZoneValue(row, 1), 0.0) << f.name;
      sum += ZoneValue(row, 1);
    }
    EXPECT_GT(sum, 1.0) << f.name;
    yearSum.push_back(sum);
  }
  const double melts = yearSum[0] + yearSum[1] + yearSum[2];
  EXPECT_LT(yearSum[3], melts);
  EXPECT_GT(yearSum[3], 0.99 * melts);
  // Without dynamic glaciers the storage statistic without glaciers stays silent.
  for (const auto& entry : fs::directory_iterator(run_->basin / "output")) {
    EXPECT_EQ(test::ReadFile(entry.path().string()).find("WITHOUT_GLACIERS"), std::string::npos)
        << entry.path().filename();
  }
}

// The ice melts only after the winter's snow on it: no ice melt through
// April, and the snow on the ice flows off before the first ice melt.
TEST_F(ExampleBasinGlacier, IceMeltsOnceItsSnowIsGone) {
  const auto ice = Rows("qice.stat");
  const auto snowOnIce = Rows("qglac_qsgl_.stat");
  ASSERT_EQ(ice.size(), kDaysOfYear);
  std::size_t firstIce = kDaysOfYear, firstSnow = kDaysOfYear;
  for (std::size_t day = 0; day < kDaysOfYear; ++day) {
    if (ice[day][1] <= 4.0) {
      EXPECT_EQ(ZoneValue(ice[day], 1), 0.0) << "day " << day;
    }
    if (firstIce == kDaysOfYear && ZoneValue(ice[day], 1) > 0.0) firstIce = day;
    if (firstSnow == kDaysOfYear && ZoneValue(snowOnIce[day], 1) > 0.0) firstSnow = day;
  }
  EXPECT_LT(firstSnow, firstIce);
  EXPECT_LT(firstIce, kDaysOfYear);
  // The year's ice melt lies on the ice cells, the firn melt on the firn cells.
  const test::AsciiGridFile iceFirn = test::ReadAsciiGrid(run_->basin / "ice_firn.asc");
  const test::AsciiGridFile iceMelt = test::ReadAsciiGrid(run_->basin / "output" / "icemelt_1900.sum");
  const test::AsciiGridFile firnMelt = test::ReadAsciiGrid(run_->basin / "output" / "firnmelt_1900.sum");
  ASSERT_EQ(iceMelt.cells.size(), iceFirn.cells.size());
  int iceCells = 0, firnCells = 0;
  for (std::size_t k = 0; k < iceFirn.cells.size(); ++k) {
    if (iceFirn.cells[k] == iceFirn.nodata) continue;
    const bool onIce = iceFirn.cells[k] == 1.0;
    const bool onFirn = iceFirn.cells[k] == 2.0;
    iceCells += onIce ? 1 : 0;
    firnCells += onFirn ? 1 : 0;
    EXPECT_EQ(iceMelt.cells[k] > 0.0, onIce) << k;
    EXPECT_EQ(firnMelt.cells[k] > 0.0, onFirn) << k;
  }
  EXPECT_EQ(iceCells, 8);
  EXPECT_EQ(firnCells, 4);
}

// Thaw depth: only subbasins 1 and 3 reach above 1900 m. It grows through
// the snow-free summer and is back to 0 after a month under snow.
TEST_F(ExampleBasinGlacier, ThawDepthOfThePermafrostCells) {
  const fs::path path = run_->basin / "output" / "thawdepth.stat";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_NE(test::ReadFile(path.string()).find("thaw_depth_in_m_"), std::string::npos);
  const auto rows = Rows("thawdepth.stat");
  ASSERT_EQ(rows.size(), kDaysOfYear);
  double march = -1.0, july = 0.0, october = 0.0;
  for (const auto& row : rows) {
    EXPECT_EQ(ZoneValue(row, 2), 0.0);
    EXPECT_EQ(ZoneValue(row, 4), 0.0);
    if (row[1] == 3.0) march = std::max(march, ZoneValue(row, 1));
    if (row[1] == 7.0) july = std::max(july, ZoneValue(row, 1));
    if (row[1] == 10.0) october = std::max(october, ZoneValue(row, 1));
  }
  EXPECT_EQ(march, 0.0);
  EXPECT_GT(july, 0.0);
  EXPECT_GT(october, july);
}

}  // namespace
}  // namespace tavrin
