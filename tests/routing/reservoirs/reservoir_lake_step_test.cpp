// The step of a reservoir that is a lake, with its balance: what the
// ponding held, the soil's fluxes through the wet cells, inflow and
// release close Err to round-off in every step.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lake_fixture.h"

namespace tavrin::test {
namespace {

constexpr double kDay = 1440.0;  // [min]
constexpr double kSeconds = 86400.0;

class ReservoirLakeStepTest : public LakeFixture {
 protected:
  // 4 x 4 cells of 10 m, DEMs 0.1 to 0.4 m off the table's levels, top 1 m.
  void Basin() {
    MakeGrid(4, 4, 10.0);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) LakeCell(i, j, 0.1 * (std::fabs(i - 2.5) + std::fabs(j - 2.5)) + 0.0037 * j, 1.0);
  }
  // The lake of four cells whose table level drains it (DEMs 0, 0.004,
  // 0.013 and 0.027 m, top 0.05 m).
  void FourCells() {
    MakeGrid(1, 4, 10.0);
    const double dems[] = {0.0, 0.004, 0.013, 0.027};
    for (int j = 1; j <= 4; ++j) LakeCell(1, j, dems[j - 1], 0.05);
  }
  double WetArea() const {
    double a = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j)
        if (ponding_[i][j] > 0.0) a += cellsize_ * cellsize_;
    return a;
  }
  // The soil's part of a step on the wet cells: rain [mm] in, transpiration
  // [mm] out of the ponding, an upward flux q [m/s] into it.
  void SoilStep(double rain, double transpiration, double q) {
    for (int i = 1; i <= rows_; ++i) {
      for (int j = 1; j <= columns_; ++j) {
        input_[i][j] = rain;
        transpiration_[i][j] = transpiration;
        qDown_[i][j][0] = q;
        if (ponding_[i][j] > 0.0) ponding_[i][j] += rain - transpiration + q * kSeconds * 1000.0;
      }
    }
  }
};

std::string Rules(const std::string& rows) { return "[abstraction_rule_reservoir_1]\n" + rows + "\n\n\n"; }

TEST_F(ReservoirLakeStepTest, TheLakeClosesItsBalanceInEveryStep) {
  struct Case {
    const char* name;
    std::function<void()> grid;
    double v0;
    std::string rules;
    double inflow;  // [m3/s]
    double rain, transpiration, q;
    int warnings;               // of the overflow level beyond the table
    bool passesInflow = false;  // by the third step, its level risen to 0.5 m above the overflow level
  };
  const std::vector<Case> cases = {
      {"resting", [this] { Basin(); }, 500.0, Rules("2\n0 0\n1e6 0"), 0.0, 0.0, 0.0, 0.0, 0},
      {"resting off the table's levels", [this] { FourCells(); }, 7.0, Rules("2\n0 0\n1e6 0"), 0.0, 0.0, 0.0, 0.0, 0},
      {"with inflow", [this] { Basin(); }, 500.0, Rules("2\n0 0\n2000 0.002"), 0.001, 0.0, 0.0, 0.0, 0},
      {"with the soil's fluxes", [this] { Basin(); }, 500.0, Rules("2\n0 0\n2000 0.002"), 0.0005, 6.0, 2.0, 2e-8, 0},
      {"above the table", [this] { Basin(); }, 500.0, Rules("2\n0 0\n100 0.0001"), 0.003, 1.0, 0.5, 0.0, 0},
      {"overflowing", [this] { Basin(); }, 1500.0, Rules("2\n0 0\n100 0.0001"), 0.05, 0.0, 0.0, 0.0, 0, true},
      {"an overflow level beyond the table", [this] { FourCells(); }, 7.0,
       Rules("9\n0 0\n1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n1e6 0"), 0.0, 0.0, 0.0, 0.0, 1},
  };
  for (const Case& c : cases) {
    console_.str("");
    c.grid();
    SP_class r =
        LakeReservoir("SP 1 file = lake.txt V0 = " + std::to_string(c.v0) + " C0 = 1 2 0 0 0 0 0 0 0", c.rules);
    ASSERT_TRUE(r.IsLake()) << c.name;
    EXPECT_NEAR(PondedVolume(), c.v0, 1e-9 * c.v0) << c.name;
    for (int step = 1; step <= 3; ++step) {
      SoilStep(c.rain, c.transpiration, c.q);
      const double before = r.Volume();
      r.ReservoirStep({}, std::vector<double>{0.0, 0.0}, c.inflow, {}, kDay, 0.0, 0.0, 2019, 5, 15 + step, 24);
      const double tolerance = 1e-9 * std::max(1.0, r.Volume());
      const double dv = r.Term(routing::kQin) + r.Term(routing::kQgw) + r.Term(routing::kPrec) - r.Term(routing::kEtr) -
                        r.Term(routing::kIrrig) - r.Term(routing::kAbstr) - r.Term(routing::kQout);
      EXPECT_NEAR(r.Term(routing::kDv), dv, tolerance) << c.name << " " << step;
      EXPECT_NEAR(r.Term(routing::kErr), 0.0, tolerance) << c.name << " " << step;
      EXPECT_NEAR(r.Volume(), before + dv, tolerance) << c.name << " " << step;
      EXPECT_NEAR(PondedVolume(), r.Volume(), tolerance) << c.name << " " << step;
      EXPECT_DOUBLE_EQ(r.Area(), WetArea()) << c.name << " " << step;
      EXPECT_NEAR(r.Term(routing::kQin), c.inflow * kSeconds, 1e-9) << c.name;
      EXPECT_GE(r.Release(), 0.0) << c.name;
    }
    if (c.passesInflow) {
      // It holds its level at the margin, each sub-step passing Qin on.
      EXPECT_NEAR(r.Release(), c.inflow, 1e-12) << c.name;
      EXPECT_NEAR(r.VolumeToLevel(r.Volume()), r.AsLake().OverflowLevel() + 0.5, 1e-3) << c.name;
    } else {
      EXPECT_LT(r.Release(), std::max(c.inflow, 1e-3)) << c.name;
    }
    int warnings = 0;
    const std::string warning =
        "lake 1: its operating table has 9 rows, more than the 5 levels of its "
        "waterlevel-volume table below the top; the bottom level 0 m a.s.l. is its overflow level";
    for (std::size_t at = Log().find(warning); at != std::string::npos; at = Log().find(warning, at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.warnings) << c.name << "\n" << Log();
  }
}

// The fluxes the soil moved are booked as they stand: 6 mm of rain on 16
// wet cells of 100 m2 is 9.6 m3, 2 mm of transpiration 3.2 m3, an upward
// 2e-8 m/s over a day 2.7648 m3.
TEST_F(ReservoirLakeStepTest, TheSoilsFluxesAreBookedForTheBalance) {
  Basin();
  SP_class r = LakeReservoir("SP 1 file = lake.txt V0 = 800 C0 = 0 0 0 0 0 0 0 0 0", Rules("2\n0 0\n1e6 0"));
  ASSERT_DOUBLE_EQ(WetArea(), 1600.0);
  SoilStep(6.0, 2.0, 2e-8);
  r.ReservoirStep({}, std::vector<double>{0.0, 0.0}, 0.0, {}, kDay, 0.0, 0.0, 2019, 5, 16, 24);
  EXPECT_NEAR(r.Term(routing::kPrec), 9.6, 1e-12);
  EXPECT_NEAR(r.Term(routing::kEtr), 3.2, 1e-12);
  EXPECT_NEAR(r.Term(routing::kQgw), 2.7648, 1e-12);
  EXPECT_NEAR(r.Volume(), 800.0 + 9.6 - 3.2 + 2.7648, 1e-9);
  // The row: W the table's level of V, A and the lake's depth columns.
  r.StoreReservoirRow(2019, 5, 16, 24);
  r.FlushReservoirOutput(1);
  const std::string rows = ReadFile(dir_.File("lake.txt"));
  const std::string last = rows.substr(rows.rfind("2019\t"));
  char w[64];
  std::snprintf(w, sizeof w, "\t%lg\t1600\t", r.VolumeToLevel(r.Volume()));
  EXPECT_EQ(last.find(w), 13u) << last;
  char prec[64];
  std::snprintf(prec, sizeof prec, "\t9.6\t%lg\t", 9.6 / 1600.0 * 1000.0);
  EXPECT_NE(last.find(prec), std::string::npos) << last;
}

// The lake's tracers: the inflow mixes into the stored water, the amount
// form stands as concentration times ponding in the cells.
TEST_F(ReservoirLakeStepTest, TheInflowMixesIntoTheLakesTracers) {
  Basin();
  SP_class r = LakeReservoir("SP 1 file = lake.txt V0 = 500 C0 = 1 2 0 0 0 0 0 0 0", Rules("2\n0 0\n1e6 0"));
  EXPECT_NEAR(Tracer(1, 2, 2), 1.0 * ponding_[2][2], 1e-12);
  EXPECT_NEAR(Tracer(2, 2, 2), 2.0, 1e-15);
  // 86.4 m3 at 3 and 4 mg/l into 500 m3 at 1 and 2.
  r.ReservoirStep({}, std::vector<double>{3.0, 4.0}, 0.001, {}, kDay, 0.0, 0.0, 2019, 5, 16, 24);
  const double c1 = (500.0 * 1.0 + 86.4 * 3.0) / 586.4;
  const double c2 = (500.0 * 2.0 + 86.4 * 4.0) / 586.4;
  EXPECT_NEAR(r.State()[1], c1, 1e-12);
  EXPECT_NEAR(r.State()[2], c2, 1e-12);
  EXPECT_NEAR(Tracer(1, 2, 2), c1 * ponding_[2][2], 1e-9);
  EXPECT_NEAR(Tracer(2, 2, 2), c2, 1e-12);
}

// A warm start reads the lake from its ponding, the channel then puts the
// stored state back: the next step is the continuous run's.
TEST_F(ReservoirLakeStepTest, AWarmStartContinuesAsTheContinuousRun) {
  Basin();
  const std::string block = "SP 1 file = lake.txt V0 = 600 C0 = 1 2 0 0 0 0 0 0 0";
  const std::string rules = Rules("2\n0 0\n2000 0.002");
  SP_class continuous = LakeReservoir(block, rules);
  SoilStep(3.0, 1.0, 0.0);
  continuous.ReservoirStep({}, std::vector<double>{3.0, 4.0}, 0.001, {}, kDay, 0.0, 0.0, 2019, 5, 16, 24);
  const std::vector<double> stored(continuous.State().begin(), continuous.State().end());
  // What the soil would store of the ponding and its tracers.
  std::vector<double> pondingAfter, tracersAfter;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= columns_; ++j) {
      pondingAfter.push_back(ponding_[i][j]);
      for (int t = 1; t <= kTracers; ++t) tracersAfter.push_back(Tracer(t, i, j));
    }
  }
  SoilStep(2.0, 0.5, 0.0);
  continuous.ReservoirStep({}, std::vector<double>{3.0, 4.0}, 0.001, {}, kDay, 0.0, 0.0, 2019, 5, 17, 24);

  std::size_t cell = 0, value = 0;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= columns_; ++j) {
      ponding_[i][j] = pondingAfter[cell++];
      for (int t = 1; t <= kTracers; ++t) Tracer(t, i, j) = tracersAfter[value++];
    }
  }
  SP_class restarted = LakeReservoir(block, rules, kDay, 1);
  // The state the first wet cell stands for is the stored volume.
  EXPECT_NEAR(restarted.Volume(), stored[0], 1e-9);
  std::copy(stored.begin(), stored.end(), restarted.StateValues().begin());
  SoilStep(2.0, 0.5, 0.0);
  restarted.ReservoirStep({}, std::vector<double>{3.0, 4.0}, 0.001, {}, kDay, 0.0, 0.0, 2019, 5, 17, 24);
  EXPECT_NEAR(restarted.Volume(), continuous.Volume(), 1e-9);
  EXPECT_NEAR(restarted.Release(), continuous.Release(), 1e-15);
  EXPECT_NEAR(restarted.State()[1], continuous.State()[1], 1e-12);
  EXPECT_NEAR(restarted.Term(routing::kErr), 0.0, 1e-9);
}

}  // namespace
}  // namespace tavrin::test
