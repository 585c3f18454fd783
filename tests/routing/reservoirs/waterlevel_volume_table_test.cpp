#include "routing/reservoirs/waterlevel_volume_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

using routing::LakeBed;
using routing::WaterlevelVolumeTable;

// A bowl of 9 x 9 cells of 10 m: the DEM rises with the square of the
// distance from the centre, 19 m over the corners, and sits off the
// table's levels.
std::vector<double> BowlDems() {
  std::vector<double> dems;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) dems.push_back(500.0033 + 19.0 * (i * i + j * j) / 32.0);
  return dems;
}

// sum a max(0, L - d) cell by cell.
double BruteVolume(const std::vector<double>& dems, double area, double level) {
  double v = 0.0;
  for (const double d : dems) v += area * std::max(0.0, level - d);
  return v;
}

WaterlevelVolumeTable BowlTable(const std::vector<double>& dems, const LakeBed& bed) {
  const double bottom = *std::min_element(dems.begin(), dems.end());
  WaterlevelVolumeTable table = routing::TableLevels(bottom + 19.0, bottom);
  routing::FillVolumes(table, bed);
  return table;
}

TEST(WaterlevelVolumeTable, TheSpacingsFollowTheDepth) {
  struct Case {
    double depth;
    int fine, medium, coarse;
  };
  for (const Case& c : {Case{0.005, 1, 0, 0}, Case{0.0, 1, 0, 0}, Case{0.05, 5, 0, 0}, Case{0.07, 7, 0, 0},
                        Case{3.99, 399, 0, 0}, Case{4.0, 400, 0, 0}, Case{10.5, 400, 325, 0}, Case{14.0, 400, 500, 0},
                        Case{19.0, 400, 500, 100}, Case{20.0, 400, 500, 120}, Case{20.01, 400, 500, 121}}) {
    const routing::TableSegments s = routing::SegmentsOfDepth(c.depth);
    EXPECT_EQ(s.fine, c.fine) << c.depth;
    EXPECT_EQ(s.medium, c.medium) << c.depth;
    EXPECT_EQ(s.coarse, c.coarse) << c.depth;
  }
  // A lake 0.005 m deep has its top and bottom; one of 20 m 1,021 entries.
  EXPECT_EQ(routing::TableLevels(100.005, 100.0).Entries(), 2);
  const WaterlevelVolumeTable deep = routing::TableLevels(120.0, 100.0);
  ASSERT_EQ(deep.Entries(), 400 + 500 + 120 + 1);
  EXPECT_DOUBLE_EQ(deep.level[0], 120.0);
  EXPECT_DOUBLE_EQ(deep.level[399], 120.0 - 3.99);
  EXPECT_DOUBLE_EQ(deep.level[400], 116.0);
  EXPECT_DOUBLE_EQ(deep.level[900], 106.0);
  EXPECT_NEAR(deep.level[1019], 106.0 - 0.05 * 119, 1e-12);
  EXPECT_DOUBLE_EQ(deep.level[1020], 100.0);
}

// Every entry holds the water of the cells below its level.
TEST(WaterlevelVolumeTable, EveryEntryHoldsTheWaterOfTheCellsBelowIt) {
  const std::vector<double> dems = BowlDems();
  const LakeBed bed(dems, 100.0);
  const WaterlevelVolumeTable table = BowlTable(dems, bed);
  EXPECT_EQ(table.Entries(), 1001);
  for (int e = 0; e < table.Entries(); ++e) {
    const double level = table.level[static_cast<std::size_t>(e)];
    EXPECT_NEAR(table.volume[static_cast<std::size_t>(e)], BruteVolume(dems, 100.0, level), 1e-7) << e;
  }
  EXPECT_EQ(table.volume.back(), 0.0);
}

// The exact relation: the level of a volume holds it on the cells, also
// between two DEMs and above the highest one; no water leaves every cell dry.
TEST(WaterlevelVolumeTable, TheBedGivesTheLevelThatHoldsAVolume) {
  const std::vector<double> dems = BowlDems();
  const LakeBed bed(dems, 100.0);
  for (const double v : {1e-6, 0.37, 55.0, 1234.5, 2e4, 1e5, 1e6}) {
    const double level = bed.LevelOfVolume(v);
    EXPECT_NEAR(BruteVolume(dems, 100.0, level), v, 1e-9 * std::max(1.0, v)) << v;
    EXPECT_NEAR(bed.VolumeAtLevel(level), v, 1e-9 * std::max(1.0, v)) << v;
  }
  EXPECT_DOUBLE_EQ(bed.LevelOfVolume(0.0), bed.Lowest());
  EXPECT_DOUBLE_EQ(bed.LevelOfVolume(-5.0), bed.Lowest());
  EXPECT_EQ(bed.VolumeAtLevel(bed.Lowest()), 0.0);
}

// Inverse at the entries, linear between them, extrapolated from the end
// pairs outside; the binary searches give the linear searches' pairs.
TEST(WaterlevelVolumeTable, LevelAndVolumeAreInverseAndLinearBetweenEntries) {
  const std::vector<double> dems = BowlDems();
  const LakeBed bed(dems, 100.0);
  const WaterlevelVolumeTable t = BowlTable(dems, bed);
  for (int e = 0; e < t.Entries(); ++e) {
    const std::size_t k = static_cast<std::size_t>(e);
    EXPECT_NEAR(routing::VolumeToLevel(t, t.volume[k]), t.level[k], 1e-9) << e;
    EXPECT_NEAR(routing::LevelToVolume(t, t.level[k]), t.volume[k], 1e-7) << e;
  }
  // Half way between entries 600 and 601 in volume is half way in level.
  const double v = 0.5 * (t.volume[600] + t.volume[601]);
  EXPECT_NEAR(routing::VolumeToLevel(t, v), 0.5 * (t.level[600] + t.level[601]), 1e-9);
  // Above the top and below the bottom the end pairs go on.
  const double slopeTop = (t.level[0] - t.level[1]) / (t.volume[0] - t.volume[1]);
  EXPECT_NEAR(routing::VolumeToLevel(t, t.volume[0] + 1000.0), t.level[0] + 1000.0 * slopeTop, 1e-9);
  const std::size_t e = static_cast<std::size_t>(t.Entries() - 1);
  const double slopeBottom = (t.level[e - 1] - t.level[e]) / (t.volume[e - 1] - t.volume[e]);
  EXPECT_NEAR(routing::VolumeToLevel(t, -10.0), t.level[e] - 10.0 * slopeBottom, 1e-9);

  for (double x = -100.0; x < t.volume[0] * 1.1; x += t.volume[0] / 4999.0) {
    ASSERT_EQ(routing::VolumePair(t, x), routing::VolumePairLinear(t, x)) << x;
  }
  for (int e2 = 0; e2 < t.Entries(); ++e2) {
    const double x = t.volume[static_cast<std::size_t>(e2)];
    ASSERT_EQ(routing::VolumePair(t, x), routing::VolumePairLinear(t, x)) << e2;
    const double l = t.level[static_cast<std::size_t>(e2)];
    ASSERT_EQ(routing::LevelPair(t, l), routing::LevelPairLinear(t, l)) << e2;
  }
  for (double l = t.level.back() - 1.0; l < t.level[0] + 1.0; l += 0.00731) {
    ASSERT_EQ(routing::LevelPair(t, l), routing::LevelPairLinear(t, l)) << l;
  }
}

// A lake of depth 0: two equal volumes give the upper level, two equal
// levels the upper volume, both finite.
TEST(WaterlevelVolumeTable, ALakeOfDepthZeroHasFiniteLevels) {
  const LakeBed bed({200.0, 200.0, 200.0}, 25.0);
  WaterlevelVolumeTable t = routing::TableLevels(200.0, 200.0);
  routing::FillVolumes(t, bed);
  ASSERT_EQ(t.Entries(), 2);
  EXPECT_EQ(routing::VolumeToLevel(t, 0.0), 200.0);
  EXPECT_EQ(routing::VolumeToLevel(t, 10.0), 200.0);
  EXPECT_EQ(routing::LevelToVolume(t, 201.0), 0.0);
  EXPECT_DOUBLE_EQ(bed.LevelOfVolume(75.0), 201.0);
}

TEST(WaterlevelVolumeTable, TheFileIsNamedByTheLakeAndListsTheEntries) {
  EXPECT_EQ(routing::WaterlevelVolumeFileName(7), "W_V_Table_07.dat");
  EXPECT_EQ(routing::WaterlevelVolumeFileName(123), "W_V_Table_123.dat");
  WaterlevelVolumeTable t;
  t.level = {100.05, 100.04, 100.0};
  t.volume = {1234.5678, 617.0, 0.0};
  EXPECT_EQ(routing::WaterlevelVolumeText(7, t),
            "waterlevel-volume-table lake 7\nLevel[m a.s.l.]\tVolume[m^3]\n100.05\t1234.57\n100.04\t617\n100\t0\n");
}

TEST(WaterlevelVolumeTable, AFileThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.Path());
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  WaterlevelVolumeTable t;
  t.level = {1.0, 0.0};
  t.volume = {1.0, 0.0};
  routing::WriteWaterlevelVolumeFile(&log, 3, t);
  EXPECT_EQ(ReadFile(dir.File("W_V_Table_03.dat")), routing::WaterlevelVolumeText(3, t));

  // A folder in the file's place: it cannot be created.
  std::filesystem::create_directory(dir.Path() / "W_V_Table_04.dat");
  EXPECT_EQ(ErrorCodeOf([&] { routing::WriteWaterlevelVolumeFile(&log, 4, t); }), 225);
  EXPECT_NE(console.str().find("error opening W_V_Table_04.dat for writing the waterlevel-volume-relation to disk."),
            std::string::npos)
      << console.str();
  // A full disk: the write or the close fails.
  std::filesystem::create_symlink("/dev/full", dir.Path() / "W_V_Table_05.dat");
  EXPECT_EQ(ErrorCodeOf([&] { routing::WriteWaterlevelVolumeFile(&log, 5, t); }), 11);
  EXPECT_NE(console.str().find("W_V_Table_05.dat"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
