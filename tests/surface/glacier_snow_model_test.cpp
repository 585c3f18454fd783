// The glacier and permafrost model of the snow model on the 3 x 4 test
// basin: configuration and its error codes, the melt of ice and firn, the
// mass balance of dynamic glaciers, the runoff storages with their
// hand-over and storage section, the annual shift of the firn, permafrost.

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/hru_list.h"
#include "framework/module_exchange.h"
#include "support/error_code.h"
#include "support/temp_dir.h"
#include "surface/glacier_test_sections.h"
#include "surface/snow_model.h"
#include "surface/snow_test_basin.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::IceFirnSection;
using test::PermafrostSection;
using test::SnowSection;
using test::SnowTestBasin;

constexpr double kNodata = SnowTestBasin::kNodata;
constexpr int kRows = SnowTestBasin::kRows;
constexpr int kColumns = SnowTestBasin::kColumns;

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string ReadText(const std::string& name) {
  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Static map: ice at (1, 1), firn at (1, 2), the rest bare.
void StaticGlacier(SnowTestBasin& basin) {
  Matrix& iceFirn = basin.Grid("ice_firn", 0.0);
  iceFirn[1][1] = 1.0;
  iceFirn[1][2] = 2.0;
  basin.Grid("global_radiation", 200.0);
}

void DynamicGlacier(SnowTestBasin& basin) { test::PlaceDynamicGlaciers(basin); }

TEST(GlacierConfigurationTest, ErrorCodesAndTheirMessages) {
  struct Case {
    const char* what;
    int code;
    std::string message;
  };
  auto build = [](const IceFirnSection& section, bool dynamic, auto&& prepare) {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    if (dynamic) {
      DynamicGlacier(basin);
    } else {
      StaticGlacier(basin);
    }
    prepare(basin);
    const int code = ErrorCodeOf([&] { basin.Build(SnowSection{}, section.Text()); });
    return std::make_pair(code, basin.Console());
  };
  auto nothing = [](SnowTestBasin&) {};
  const std::string methodMessage = "Method for glacier melt must be 1(resp 11 for dynamic model; t-index)";
  for (const int method : {3, 14, 0}) {
    IceFirnSection s;
    s.method = method;
    const auto [code, log] = build(s, false, nothing);
    EXPECT_EQ(code, 80) << method;
    EXPECT_EQ(Occurrences(log, methodMessage), 1u) << log;
  }
  {
    IceFirnSection s;
    s.totalStatistic = "out.d/qglac";  // a dot only in the directory
    const auto [code, log] = build(s, false, nothing);
    EXPECT_EQ(code, 103);
    EXPECT_EQ(Occurrences(log, "(line 22) has no extension to place \"_qsgl_\" before: out.d/qglac"), 1u) << log;
  }
  IceFirnSection dynamic;
  dynamic.method = 12;
  {
    const auto [code, log] = build(dynamic, true, [](SnowTestBasin& b) {
      b.At("GlacierizedCells")[2][3] = 0.4;  // no code there
    });
    EXPECT_EQ(code, 80);
    EXPECT_EQ(Occurrences(log, "There is a cell in the GlacierizedCells-grid having no valid value in \nGlacierCodes "
                               "(must be an integer ID for each separate glacier) at row 2 and col 3"),
              1u)
        << log;
  }
  {
    const auto [code, log] = build(dynamic, true, [](SnowTestBasin& b) { b.Grid("GlacierizedCells", 0.0); });
    EXPECT_EQ(code, 80);
    EXPECT_EQ(Occurrences(log, "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"),
              1u);
  }
  {
    const auto [code, log] = build(dynamic, true, [](SnowTestBasin& b) {
      b.Grid("GlacierizedCells", 0.0)[1][1] = 0.5;
      b.Grid("GlacierCodes", 0.0);  // valid, but no code above 0
    });
    EXPECT_EQ(code, 80);
    EXPECT_EQ(Occurrences(log, "The GlacierCodes grid (GlacierCodes)contains nodata values only. \nDynamic glacier "
                               "modelling will not be possible without \ndistinct glacier codes for each glacier"),
              1u)
        << log;
  }
  const std::pair<std::string, std::string> unreadable[] = {
      {"firnLine", "Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m"},
      {"evaluationLine", "Could not read the two parameters GMBEvalDay (int 1...31)\nand GMBEvalMonth (int 1..12)"},
      {"scalingLine", "Could not read the four parameters VAscaling, VAexponent, numElevBands and "
                      "extraWeightFactorBand0\nfor Volume-Area-Relation"},
  };
  for (const auto& [line, message] : unreadable) {
    IceFirnSection s = dynamic;
    if (line == "firnLine") s.firnLine = "3 2800";
    if (line == "evaluationLine") s.evaluationLine = "30 September";
    if (line == "scalingLine") s.scalingLine = "28.5 1.375 3";
    const auto [code, log] = build(s, true, nothing);
    EXPECT_EQ(code, 80) << line;
    EXPECT_EQ(Occurrences(log, message), 1u) << line << "\n" << log;
  }
  {
    // Glacier 8 reaches from subbasin 2 into subbasin 1 at (1, 2).
    const auto [code, log] = build(dynamic, true, [](SnowTestBasin& b) {
      b.At("GlacierizedCells")[1][2] = 1.0;
      b.At("GlacierCodes")[1][2] = 8.0;
    });
    EXPECT_EQ(code, 84);
    EXPECT_EQ(Occurrences(log, "glacier 8 is located in more than one subbasin"), 1u) << log;
  }
  {
    // Dynamic grids with a static method: ice_firn is missing.
    IceFirnSection s;
    s.method = 1;
    test::TempDir dir;
    SnowTestBasin basin(dir);
    DynamicGlacier(basin);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(SnowSection{}, s.Text()); }), 33);
  }
  {
    // A radiation method without a radiation grid.
    test::TempDir dir;
    SnowTestBasin basin(dir);
    basin.Grid("ice_firn", 1.0);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(SnowSection{}, IceFirnSection{}.Text()); }), 33);
  }
  {
    PermafrostSection p;
    p.method = 2;
    test::TempDir dir;
    SnowTestBasin basin(dir);
    basin.Grid("ThawCoeffPermaFrost", 0.05);
    basin.Grid("PermafrostThawDepth", 0.0);
    basin.Grid("root_depth1", 1.0);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(SnowSection{}, p.Text()); }), 80);
    EXPECT_EQ(Occurrences(basin.Console(), "method for permafrost melt must be 1 (alpha*sqrt(time))"), 1u);
  }
}

// Shares clamped to 0..1 (1.5 counts 1 with no free part, nodata 0 with a
// free part 1), initial outflows in every subbasin, firn levels from the
// elevation: (z - 1600) * 2 per level.
TEST(GlacierConfigurationTest, SharesOutflowsAndFirnAtTheStart) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  DynamicGlacier(basin);
  Matrix& fractions = basin.At("GlacierizedCells");
  fractions[1][1] = 1.5;
  fractions[1][2] = 0.25;
  basin.At("GlacierCodes")[1][2] = 5.0;
  fractions[2][2] = kNodata;
  IceFirnSection s;
  s.method = 11;
  s.firnLine = "3 1600 2";
  basin.Build(SnowSection{}, s.Text());
  const auto shares = basin.Model().SubbasinGlacierShares();
  ASSERT_EQ(shares.size(), 3u);
  // Zone 1: 1.5, 0.25, 1, 0.6 glacier; nodata and 0 free.
  EXPECT_TRUE(shares[1].glacierized);
  EXPECT_DOUBLE_EQ(shares[1].glacierSum, 1.0 + 0.25 + 1.0 + 0.6);
  EXPECT_DOUBLE_EQ(shares[1].freeSum, 0.0 + 0.75 + 0.0 + 0.4 + 1.0 + 1.0);
  EXPECT_TRUE(shares[2].glacierized);
  const snow::GlacierRunoffStorages& q = basin.Model().GlacierRunoffOutflows();
  for (int z = 1; z <= 2; ++z) {
    EXPECT_EQ(q.ice[static_cast<std::size_t>(z)], 0.5);
    EXPECT_EQ(q.firn[static_cast<std::size_t>(z)], 0.25);
    EXPECT_EQ(q.snow[static_cast<std::size_t>(z)], 0.125);
  }
  // (1, 1) at 1810 m: 420 per level; (1, 2) at 1770 m: 340; (2, 2) not glacierized.
  const auto levels = basin.Model().FirnLevelsOfCell(1, 1);
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_DOUBLE_EQ(levels[0], 1260.0);
  EXPECT_DOUBLE_EQ(levels[3], 420.0);
  EXPECT_DOUBLE_EQ(basin.Own("firn_WE_stack")[1][2], 1020.0);
  EXPECT_EQ(basin.Own("firn_WE_stack")[2][2], kNodata);
  EXPECT_EQ(basin.Model().FirnLevelsOfCell(2, 2)[1], kNodata);
  EXPECT_EQ(basin.Own("GlacierizedCellsOld")[1][1], 1.5);
  EXPECT_EQ(basin.Own("GlacierCodesOld")[2][2], kNodata);
  // Below firn_base no firn.
  test::TempDir dir2;
  SnowTestBasin low(dir2);
  DynamicGlacier(low);
  s.firnLine = "3 1900 2";
  low.Build(SnowSection{}, s.Text());
  EXPECT_EQ(low.Own("firn_WE_stack")[1][1], 0.0);
}

// Static glacier, Glacier-Method 2: the pack of an ice or firn cell melts
// first; ice and firn melt only in steps whose snow is gone, less what the
// snow melt took.
TEST(StaticGlacierTest, IceAndFirnMeltOnlyOnceTheirSnowIsGone) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  StaticGlacier(basin);
  basin.Build(SnowSection{}, IceFirnSection{}.Text());
  EXPECT_EQ(basin.Model().GlacierMethod(), 2);
  basin.Grid("temperature", -5.0);
  basin.Grid("precipitation", 6.0);
  basin.Model().RunTimeStep(ModelDate{1, 1, 7, 2020});
  EXPECT_DOUBLE_EQ(basin.Own("snowstorage_solid")[1][1], 6.0);
  basin.Grid("precipitation", 0.0);
  basin.Grid("temperature", 4.0);
  int meltSteps = 0;
  for (int k = 2; k <= 30; ++k) {
    const double snowBefore = basin.Own("snowstorage_solid")[1][1];
    basin.Model().RunTimeStep(ModelDate{k % 24 + 1, 1, 7, 2020});
    const double ice = basin.Own("melt_from_ice")[1][1];
    const double firn = basin.Own("melt_from_firn")[1][2];
    EXPECT_EQ(basin.Own("melt_from_firn")[1][1], 0.0);
    EXPECT_EQ(basin.Own("melt_from_ice")[1][2], 0.0);
    EXPECT_EQ(basin.Own("melt_from_ice")[2][2], 0.0);
    if (basin.Own("snowstorage_solid")[1][1] > 0.0) {
      EXPECT_EQ(ice, 0.0) << k;
      EXPECT_EQ(firn, 0.0) << k;
      continue;
    }
    ++meltSteps;
    // 24 steps per day, A of the day 1 July; (MF / 24 + A I) 4 less the snow melt of the step.
    const double Aice = basin.Model().SeasonalAice(1, 7);
    const double Asnow = basin.Model().SeasonalAsnow(1, 7);
    const double snowMelt = snowBefore;  // all of it went this step or before
    EXPECT_NEAR(ice, (2.0 / 24 + Aice * 200) * 4 - snowMelt, 1e-12) << k;
    EXPECT_NEAR(firn, (2.0 / 24 + Asnow * 200) * 4 - snowMelt, 1e-12) << k;
  }
  EXPECT_GT(meltSteps, 20);
  basin.Model().FlushStatistics();
  for (const char* name : {"qfirn.txt", "qice.txt", "qglac.txt", "qglac_qsgl_.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  }
  const std::string snowOnIce = ReadText(dir.File("qglac_qsgl_.txt"));
  EXPECT_NE(snowOnIce.find("snow_melt_from_ice_areas__"), std::string::npos) << snowOnIce;
}

// Over a run on a dynamic glacier, per glacierized cell and step:
//   change of GlacierMassBalance = change of the glacierized part's snow
//   and firn - melt_from_ice,
// in steps where the firn runs out as well (the firn melt that the levels
// cannot supply is counted once, as ice melt).
TEST(DynamicGlacierTest, MassBalanceClosesPerGlacierCell) {
  for (const int method : {11, 12, 13}) {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    DynamicGlacier(basin);
    IceFirnSection s;
    s.method = method;
    s.firnLine = "2 1700 0.02";  // 2.2 mm per level at (1, 1)
    s.DDFfirn = "24";
    basin.Build(SnowSection{}, s.Text());
    int firnRanOut = 0;
    for (int k = 0; k < 100; ++k) {
      basin.Force(k);
      for (int i = 1; i <= kRows; ++i) {
        for (int j = 1; j <= kColumns; ++j) {
          basin.At("temperature")[i][j] += 5.0;
          basin.At("precipitation")[i][j] *= 0.2;
        }
      }
      std::vector<double> before;
      for (int i = 1; i <= kRows; ++i) {
        for (int j = 1; j <= kColumns; ++j) {
          before.push_back(basin.Own("GlacierMassBalance")[i][j] - basin.Own("TotalSnowStorage_onGlacier")[i][j] -
                           basin.Own("firn_WE_stack")[i][j]);
        }
      }
      std::vector<double> firnBefore;
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) firnBefore.push_back(basin.Own("firn_WE_stack")[i][j]);
      basin.Step(test::DateOfStep(k, 60));
      std::size_t n = 0;
      for (int i = 1; i <= kRows; ++i) {
        for (int j = 1; j <= kColumns; ++j, ++n) {
          if (!(basin.At("GlacierizedCells")[i][j] > 0.0)) continue;
          const double after = basin.Own("GlacierMassBalance")[i][j] - basin.Own("TotalSnowStorage_onGlacier")[i][j] -
                               basin.Own("firn_WE_stack")[i][j];
          ASSERT_NEAR(after - before[n], -basin.Own("melt_from_ice")[i][j], 1e-9)
              << "method " << method << " step " << k << " cell " << i << "," << j;
          if (firnBefore[n] > 0.0 && basin.Own("firn_WE_stack")[i][j] == 0.0 &&
              basin.Own("melt_from_ice")[i][j] > 0.0) {
            ++firnRanOut;
          }
        }
      }
    }
    EXPECT_GT(firnRanOut, 0) << method;
    EXPECT_GT(basin.Own("GlacierMassBalance")[1][1], -1e9);
  }
}

// The statistics and the melt sums of the subbasins, which feed the
// glacier runoff, come out the same on one and on eight threads, with
// glacier cells on every row and melts that differ from cell to cell.
TEST(DynamicGlacierTest, RunoffStatisticsAndGridsAreTheSameOnOneAndEightThreads) {
  struct Outcome {
    std::vector<double> values;
    std::vector<std::string> statistics;
  };
  auto run = [](int threads) {
    omp_set_num_threads(threads);
    test::TempDir dir;
    SnowTestBasin basin(dir);
    DynamicGlacier(basin);
    IceFirnSection s;
    s.method = 11;
    s.firnLine = "2 1700 0.02";
    basin.Build(SnowSection{}, s.Text());
    RunoffArrays runoff(1, 2);
    runoff.Water() = {0.0, 7.0, 7.0};
    runoff.tracers[1] = {0.0, 3.0, 3.0};
    basin.Model().SetQg(&runoff);
    Outcome outcome;
    for (int k = 0; k < 40; ++k) {
      basin.Force(k);
      for (int i = 1; i <= kRows; ++i) {
        for (int j = 1; j <= kColumns; ++j) basin.At("temperature")[i][j] += 3.0 + 0.37 * i + 0.11 * j;
      }
      basin.Step(test::DateOfStep(k, 60));
      const snow::GlacierRunoffStorages& q = basin.Model().GlacierRunoffOutflows();
      outcome.values.insert(outcome.values.end(), {q.ice[1], q.firn[1], q.snow[1], runoff.Water()[1]});
      for (int i = 1; i <= kRows; ++i) {
        for (int j = 1; j <= kColumns; ++j) {
          outcome.values.push_back(basin.Own("melt_from_ice")[i][j]);
          outcome.values.push_back(basin.Own("GlacierMassBalance")[i][j]);
        }
      }
    }
    basin.Model().FlushStatistics();
    for (const char* name : {"qfirn.txt", "qice.txt", "qglac.txt", "qsnowglac.txt", "firn.txt", "mb1.txt", "mb2.txt"}) {
      outcome.statistics.push_back(ReadText(dir.File(name)));
    }
    return outcome;
  };
  const Outcome one = run(1);
  const Outcome eight = run(8);
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(one.values, eight.values);
  EXPECT_EQ(one.statistics, eight.statistics);
  EXPECT_GT(*std::max_element(one.values.begin(), one.values.end()), 0.0) << "nothing melted";
  for (const std::string& text : one.statistics) EXPECT_GT(Occurrences(text, "\n"), 3u) << text;
}

// One ice cell in subbasin 1 (6 cells) melting M: its storages receive M
// per unit glacier area; the water value becomes the outflow times the
// glacier share 1/6; subbasin 2 has no glacier and keeps its value.
TEST(GlacierRunoffTest, StoragesAndHandOverToTheRunoffArrays) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  basin.Grid("ice_firn", 0.0)[1][1] = 1.0;
  IceFirnSection s;
  s.method = 1;
  basin.Build(SnowSection{}, s.Text());
  RunoffArrays runoff(1, 2);
  runoff.Water() = {0.0, 7.0, 7.0};
  runoff.tracers[1] = {0.0, 3.0, 3.0};
  basin.Model().SetQg(&runoff);
  basin.Grid("temperature", 3.0);
  basin.Grid("precipitation", 0.0);
  double Qice = 0.5, Qfirn = 0.25, Qsnow = 0.125;
  for (int k = 1; k <= 5; ++k) {
    basin.Model().RunTimeStep(ModelDate{k, 1, 7, 2020});
    const double M = 6.0 * 3.0 / 24.0;  // DDFice (T - T0) / spd
    EXPECT_DOUBLE_EQ(basin.Own("melt_from_ice")[1][1], M);
    Qice = Qice * std::exp(-1.0 / 10) + (1 - std::exp(-1.0 / 10)) * M;
    Qfirn *= std::exp(-1.0 / 20);
    Qsnow *= std::exp(-1.0 / 5);
    const snow::GlacierRunoffStorages& q = basin.Model().GlacierRunoffOutflows();
    EXPECT_NEAR(q.ice[1], Qice, 1e-12);
    EXPECT_NEAR(q.firn[1], Qfirn, 1e-12);
    EXPECT_NEAR(q.snow[1], Qsnow, 1e-12);
    EXPECT_NEAR(runoff.Water()[1], (Qice + Qfirn + Qsnow) / 6.0, 1e-12);
    EXPECT_EQ(runoff.Water()[2], 7.0);
    // The snow marks the subbasin whose glacier runoff it set, and only it.
    EXPECT_TRUE(runoff.GlacierRunoffSet(1));
    EXPECT_FALSE(runoff.GlacierRunoffSet(2));
    runoff.glacierRunoffSet[1] = 0;
    EXPECT_EQ(runoff.tracers[1][1], 3.0);
    // The zone-2 storages keep their start values: no glacier there.
    EXPECT_EQ(q.ice[2], 0.5);
  }
  // Without runoff arrays nothing is handed over.
  basin.Model().SetQg(nullptr);
  runoff.Water()[1] = -1.0;
  basin.Model().RunTimeStep(ModelDate{6, 1, 7, 2020});
  EXPECT_EQ(runoff.Water()[1], -1.0);
  EXPECT_FALSE(runoff.GlacierRunoffSet(1));
}

// The section keeps the outflows to six decimals; a second model reads them back.
TEST(GlacierRunoffTest, StorageSectionRoundTripsTheOutflows) {
  test::TempDir dir;
  snow::GlacierRunoffStorages written;
  {
    SnowTestBasin basin(dir);
    basin.Grid("ice_firn", 0.0)[1][1] = 1.0;
    IceFirnSection s;
    s.method = 1;
    basin.Build(SnowSection{}, s.Text());
    basin.Grid("temperature", 2.7);
    basin.Grid("precipitation", 0.0);
    basin.Model().SetQg(nullptr);
    basin.Model().ReadStorageContent("storage.txt", 0);
    for (int k = 1; k <= 7; ++k) basin.Model().RunTimeStep(ModelDate{k, 1, 7, 2020});
    written = basin.Model().GlacierRunoffOutflows();
    basin.Model().ReleaseMemory();
  }
  SnowTestBasin warm(dir, "warm.ctl");
  warm.Grid("ice_firn", 0.0)[1][1] = 1.0;
  IceFirnSection s;
  s.method = 1;
  s.Qice = s.Qfirn = s.Qsnow = "9";
  warm.Build(SnowSection{}, s.Text());
  warm.Model().SetQg(nullptr);
  warm.Model().ReadStorageContent("storage.txt", 1);
  const snow::GlacierRunoffStorages& read = warm.Model().GlacierRunoffOutflows();
  for (std::size_t z = 1; z <= 2; ++z) {
    EXPECT_NEAR(read.ice[z], written.ice[z], 5e-7);
    EXPECT_NEAR(read.firn[z], written.firn[z], 5e-7);
    EXPECT_NEAR(read.snow[z], written.snow[z], 5e-7);
  }
  EXPECT_NE(read.ice[1], 0.5);
  EXPECT_NE(written.ice[1], written.ice[2]);
}

// ThawCoeffPermaFrost 0.05: 100 snow-free days thaw 0.5 m and limit the
// layer-1 root depth to it; after Min_Snow_Age_Refreeze (5) days of snow
// above 10 mm both are 0. A cell without a thaw coefficient keeps its roots.
// A day-count grid of the registry is used and left to its owner.
TEST(PermafrostModelTest, ThawDepthLimitsTheRootDepth) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  basin.Grid("ThawCoeffPermaFrost", 0.05)[2][2] = kNodata;
  basin.Grid("PermafrostThawDepth", 0.0);
  basin.Grid("root_depth1", 1.2);
  basin.Grid("SnowFreeDaysGrid", 0.0);
  SnowSection section;
  section.minutes = 1440;
  basin.Build(section, PermafrostSection{}.Text());
  EXPECT_TRUE(basin.Model().PermafrostActive());
  EXPECT_TRUE(basin.Registered("SnowCoverDaysGrid"));
  basin.Grid("temperature", 5.0);
  basin.Grid("temperature_night", 5.0);
  basin.Grid("precipitation", 0.0);
  for (int d = 0; d < 100; ++d) {
    basin.Grid("root_depth1", 1.2);
    basin.Model().RunTimeStep(ModelDate{24, 1 + d % 28, 5, 2020});
  }
  EXPECT_NEAR(basin.At("PermafrostThawDepth")[1][1], 0.5, 1e-12);
  EXPECT_NEAR(basin.At("root_depth1")[1][1], 0.5, 1e-12);
  EXPECT_EQ(basin.At("root_depth1")[2][2], 1.2);
  EXPECT_NEAR(basin.At("SnowFreeDaysGrid")[1][1], 100.0, 1e-9);
  basin.Grid("temperature", -10.0);
  basin.Grid("temperature_night", -10.0);
  basin.Grid("precipitation", 20.0);
  for (int d = 1; d <= 5; ++d) {
    basin.Model().RunTimeStep(ModelDate{24, d, 11, 2020});
    const double expected = d < 5 ? 0.5 : 0.0;
    EXPECT_NEAR(basin.At("PermafrostThawDepth")[1][1], expected, 1e-12) << d;
  }
  EXPECT_EQ(basin.At("root_depth1")[1][1], 0.0);
  basin.Model().FlushStatistics();
  EXPECT_TRUE(std::filesystem::exists(dir.File("thaw.txt")));
  basin.Model().ReleaseMemory();
  EXPECT_TRUE(basin.Registered("SnowFreeDaysGrid"));
  EXPECT_FALSE(basin.Registered("SnowCoverDaysGrid"));
}

// Cells outside the permafrost area hold nodata in PermafrostThawDepth and
// add nothing to the thaw-depth statistic: the zone mean is that of the
// permafrost cells, not a mean with -9999 in it.
TEST(PermafrostModelTest, ThawDepthStatisticSkipsNodataCells) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  basin.Grid("ThawCoeffPermaFrost", 0.05)[2][2] = kNodata;
  basin.Grid("PermafrostThawDepth", 0.0)[2][2] = kNodata;
  basin.Grid("root_depth1", 1.2);
  SnowSection section;
  section.minutes = 1440;
  basin.Build(section, PermafrostSection{}.Text());
  basin.Grid("temperature", 5.0);
  basin.Grid("temperature_night", 5.0);
  basin.Grid("precipitation", 0.0);
  for (int d = 0; d < 4; ++d) basin.Model().RunTimeStep(ModelDate{24, 1 + d, 5, 2020});
  basin.Model().FlushStatistics();
  std::istringstream text(ReadText(dir.File("thaw.txt")));
  std::string line, last;
  while (std::getline(text, line)) {
    if (!line.empty()) last = line;
  }
  std::istringstream row(last);
  double date[4], zone1 = 0.0, zone2 = 0.0;
  for (double& part : date) row >> part;
  row >> zone1 >> zone2;
  ASSERT_FALSE(row.fail()) << last;
  // Four snow-free days: d = 0.05 sqrt(4) = 0.1 m in every permafrost cell.
  EXPECT_NEAR(zone1, 0.1, 1e-4) << last;
  EXPECT_NEAR(zone2, 0.1, 1e-4) << last;
  EXPECT_EQ(basin.At("PermafrostThawDepth")[2][2], kNodata);
}

// Glacier-Method 11 with three firn levels on daily steps, in frost with
// 4 mm of snowfall a day.
void BuildColdDailyGlacier(SnowTestBasin& basin) {
  IceFirnSection s;
  s.method = 11;
  s.firnLine = "3 1600 2";
  SnowSection section;
  section.minutes = 1440;
  basin.Build(section, s.Text());
  basin.Grid("temperature", -8.0);
  basin.Grid("temperature_night", -8.0);
  basin.Grid("precipitation", 4.0);
}

// On the step that ends 30 September the firn moves down one level, the
// year's snow on the glacier becomes level 1 and the mass balance is the
// new reference.
TEST(DynamicGlacierTest, FirnLevelsShiftOnceOnTheEvaluationDay) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  DynamicGlacier(basin);
  BuildColdDailyGlacier(basin);
  const std::vector<double> start(basin.Model().FirnLevelsOfCell(1, 1).begin(),
                                  basin.Model().FirnLevelsOfCell(1, 1).end());
  // Daily records stamped at the start of the next day.
  for (int day = 27; day <= 30; ++day) basin.Step(ModelDate{0, day, 9, 2021});
  EXPECT_EQ(basin.Model().FirnLevelsOfCell(1, 1)[1], start[1]);
  const double snow = basin.Own("TotalSnowStorage_onGlacier")[1][1];
  EXPECT_NEAR(snow, 16.0, 1e-12);
  basin.Step(ModelDate{0, 1, 10, 2021});
  const auto levels = basin.Model().FirnLevelsOfCell(1, 1);
  EXPECT_NEAR(levels[1], 20.0, 1e-12);
  EXPECT_EQ(levels[2], start[1]);
  EXPECT_EQ(levels[3], start[2]);
  EXPECT_NEAR(levels[0], 20.0 + start[1] + start[2], 1e-9);
  EXPECT_EQ(basin.Own("TotalSnowStorage_onGlacier")[1][1], 0.0);
  EXPECT_EQ(basin.Own("OldGlacierMassBalance")[1][1], basin.Own("GlacierMassBalance")[1][1]);
  EXPECT_EQ(Occurrences(basin.Console(), "glaciers changed, updating glaicerlist now..."), 1u);
  basin.Step(ModelDate{0, 2, 10, 2021});
  EXPECT_EQ(Occurrences(basin.Console(), "glaciers changed, updating glaicerlist now..."), 1u);
  EXPECT_EQ(basin.Model().FirnLevelsOfCell(1, 1)[2], start[1]);
}

// Response units: the glacier cells of a unit take their master's firn
// levels as values, so the annual shift moves every cell's levels once; a
// level array shared by the cells would be shifted once per cell.
TEST(DynamicGlacierTest, ResponseUnitCellsCopyTheirMastersFirnAndShiftItOnce) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  DynamicGlacier(basin);
  HruList units;
  units.units = {HruRecord{}, HruRecord{1, "glacier", 1, 1}, HruRecord{2, "rest", 1, 2}};
  basin.Settings().spinUp = 1;
  basin.Settings().hrus = &units;
  Matrix& unit = basin.Grid("HydrologicResponseUnits", 2.0);
  Matrix& master = basin.Grid("MasterHydrologicResponseUnits", kNodata);
  for (int i = 1; i <= kRows; ++i) unit[i][1] = 1.0;
  master[1][1] = 1.0;
  master[1][2] = 2.0;
  BuildColdDailyGlacier(basin);
  basin.Step(ModelDate{0, 27, 9, 2021});
  const std::vector<double> start(basin.Model().FirnLevelsOfCell(1, 1).begin(),
                                  basin.Model().FirnLevelsOfCell(1, 1).end());
  ASSERT_EQ(start.size(), 4u);
  ASSERT_GT(start[1], 0.0);
  for (int i = 2; i <= kRows; ++i) {
    const auto levels = basin.Model().FirnLevelsOfCell(i, 1);
    EXPECT_EQ(std::vector<double>(levels.begin(), levels.end()), start) << "row " << i;
  }
  for (int day = 28; day <= 30; ++day) basin.Step(ModelDate{0, day, 9, 2021});
  basin.Step(ModelDate{0, 1, 10, 2021});
  const auto shifted = basin.Model().FirnLevelsOfCell(1, 1);
  EXPECT_EQ(shifted[2], start[1]);
  EXPECT_EQ(shifted[3], start[2]);
  for (int i = 2; i <= kRows; ++i) {
    const auto levels = basin.Model().FirnLevelsOfCell(i, 1);
    EXPECT_EQ(std::vector<double>(levels.begin(), levels.end()), std::vector<double>(shifted.begin(), shifted.end()))
        << "row " << i;
  }
}

}  // namespace
}  // namespace tavrin
