// The passes of a groundwater sub-step on small fixtures: fixed heads,
// the log line, the zones and glaciers that close cells, the layer-1
// release and the balance residues, and the thread invariance.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_fixture.h"

namespace tavrin::test {
namespace {

class GroundwaterSubStepTest : public GroundwaterFixture {
 protected:
  // One confined layer (E = 0, D = 0: layer 1 its own, soil depth 2 m)
  // on rows x columns cells of 10 m, or two layers with layer 2 confined.
  void SetUpConfined(int rows, int columns, int layers,
                     const std::function<double(int, int)>& zone = [](int, int) { return 1.0; }) {
    SetUpBasin(rows, columns, 10.0, zone);
    RegisterSoilGrids(0.0, 0.0);
    std::vector<AquiferLayer> aquifers(static_cast<std::size_t>(layers), AquiferLayer{10.0, 1e-4, 1e-4, 0.0});
    RegisterLayers(aquifers);
    section_.layers = layers;
    section_.minutes = 60.0;
  }
  GroundwaterSection section_;
};

TEST_F(GroundwaterSubStepTest, FixedHeadCellKeepsItsHeadThroughEverySweep) {
  SetUpConfined(1, 12, 2);
  (*Named("gw_boundary_fix_h_2"))[1][4] = 3.0;
  section_.maxiter = 1;  // every sweep ends a sub-step, so every sweep shows
  WriteSection(section_);
  auto model = Build(1);
  const GroundwaterLayer& layer = model->Layer(2);
  for (int k = 0; k < 5; ++k) {
    model->RunTimeStep(date_);
    EXPECT_EQ(layer.sweeps, 1);
    EXPECT_EQ(layer.head[1][4], 3.0);
    EXPECT_EQ(layer.startHead[1][4], 3.0);
    EXPECT_EQ(layer.previousStartHead[1][4], 3.0);
    EXPECT_GT(layer.head[1][5], 0.0);
  }
}

TEST_F(GroundwaterSubStepTest, LogsEachLayerWithItsRelaxationFactor) {
  struct Case {
    double sor;
    const char* factor;
  };
  for (const Case& c : {Case{1.0, ", SOR 1, osc. at "}, Case{1.6, ", SOR 1.6, osc. at "}}) {
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    SetUpConfined(1, 8, 2);
    (*Named("gw_boundary_fix_h_2"))[1][1] = 1.0;
    section_.sor = c.sor;
    WriteSection(section_);
    auto model = Build(1);
    model->RunTimeStep(date_);
    const int sweeps = model->Layer(2).sweeps;
    EXPECT_GT(sweeps, 1);
    EXPECT_TRUE(Logged("GWlevel 2, MPI-rank 0, Steps " + std::to_string(sweeps) + " err ")) << Log();
    EXPECT_TRUE(Logged(c.factor)) << Log();
  }
}

// A layer without an active cell has made no relaxation: its mean factor is 1.
TEST_F(GroundwaterSubStepTest, AdaptiveFactorOfALayerWithoutActiveCellsIsOne) {
  SetUpConfined(1, 4, 1);
  Grid("GlacierizedCells", 1.0);
  section_.sor = 0.0;
  WriteSection(section_);
  auto model = Build(1);
  model->RunTimeStep(date_);
  EXPECT_TRUE(Logged(", SOR 1, osc. at 0 points (av: 0, max 0)")) << Log();
}

TEST_F(GroundwaterSubStepTest, MaxiterOneGivesEveryLayerOneSweep) {
  SetUpConfined(3, 5, 3);
  (*Named("gw_boundary_fix_h_3"))[2][1] = 4.0;
  section_.maxiter = 1;
  section_.maxerror = 0.0;
  WriteSection(section_);
  auto model = Build(1);
  model->RunTimeStep(date_);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(model->Layer(n).sweeps, 1) << n;
}

// Under switch 3 the boundary between two zones is closed.
TEST_F(GroundwaterSubStepTest, SwitchThreeClosesTheBoundariesBetweenZones) {
  for (int switchValue : {1, 3}) {
    registry_ = GridRegistry{};
    grids_.clear();
    SetUpConfined(2, 6, 2, [](int, int c) { return c <= 3 ? 1.0 : 2.0; });
    (*Named("gw_boundary_fix_h_2"))[1][1] = 5.0;
    section_.switchValue = switchValue;
    WriteSection(section_);
    auto model = Build(1);
    RunSubSteps(*model, 3);
    const GroundwaterLayer& layer = model->Layer(2);
    if (switchValue == 3) {
      EXPECT_EQ(layer.transmissivityX[1][3], 0.0);
      EXPECT_EQ(layer.transmissivityX[2][3], 0.0);
      EXPECT_GT(layer.transmissivityX[1][2], 0.0);
      EXPECT_EQ(layer.head[1][4], 0.0);
      EXPECT_EQ(layer.head[2][6], 0.0);
    } else {
      EXPECT_GT(layer.transmissivityX[1][3], 0.0);
      EXPECT_GT(layer.head[1][4], 0.0);
    }
    EXPECT_GT(layer.head[1][3], 0.0);
  }
}

// A cell with glacier share 0.5 has no transmissivity and its neighbours
// see none: its head follows its fixed flux alone.
TEST_F(GroundwaterSubStepTest, HalfGlacierisedCellExchangesNothingLaterally) {
  SetUpConfined(3, 3, 2);
  Matrix& glacier = Grid("GlacierizedCells", 0.0);
  glacier[2][2] = 0.5;
  (*Named("gw_boundary_fix_q_2"))[2][2] = 1e-6;
  (*Named("gw_boundary_fix_h_2"))[1][1] = 2.0;
  WriteSection(section_);
  auto model = Build(1);
  model->RunTimeStep(date_);
  const GroundwaterLayer& layer = model->Layer(2);
  EXPECT_EQ(layer.transmissivityX[2][2], 0.0);
  EXPECT_EQ(layer.transmissivityY[2][2], 0.0);
  EXPECT_EQ(layer.transmissivityX[2][1], 0.0);
  EXPECT_EQ(layer.transmissivityY[1][2], 0.0);
  EXPECT_GT(layer.transmissivityX[1][1], 0.0);
  // s A (h - h°) / dt = A q with s = S2 = 1e-4, dt = 3600 s.
  EXPECT_NEAR(layer.head[2][2], 1e-6 * 3600.0 / 1e-4, 1e-9);
}

// Layer 1 releases (h° - h) S1 / dt: positive where the lateral solution
// lowered it, negative where it raised it above the soil's table.
TEST_F(GroundwaterSubStepTest, LayerOneReleaseIsNegativeWhereTheSolutionRaisedTheHead) {
  SetUpBasin(1, 5, 10.0);
  RegisterSoilGrids(10.0, -1.0);
  RegisterLayers({AquiferLayer{1.0, 1e-4, 0.2, 0.0}});
  (*Named("gw_boundary_fix_h_1"))[1][1] = 9.5;  // 0.5 m above the soil's table
  (*Named("gw_boundary_fix_q_1"))[1][5] = -1e-7;
  section_.layers = 1;
  WriteSection(section_);
  auto model = Build(4);
  model->RunTimeStep(date_);
  const GroundwaterLayer& top = model->Layer(1);
  const double dt = 900.0;
  EXPECT_DOUBLE_EQ(model->SubStepSeconds(), dt);
  for (int c = 2; c <= 5; ++c) {
    EXPECT_DOUBLE_EQ((*baseflow_)[1][c], (top.startHead[1][c] - top.head[1][c]) * 0.2 / dt) << c;
  }
  EXPECT_LT((*baseflow_)[1][2], 0.0);
  EXPECT_GT((*baseflow_)[1][5], 0.0);
}

// The balance residue of confined cells falls to round-off as the sweeps
// converge; a well cell keeps its fixed flux as residue.
TEST_F(GroundwaterSubStepTest, BalanceOfConfinedCellsFallsToRoundOffAsTheSweepsConverge) {
  std::vector<double> largest;
  for (double bound : {1e-3, 1e-6, 1e-9, 1e-13}) {
    registry_ = GridRegistry{};
    grids_.clear();
    SetUpConfined(6, 7, 2);
    Matrix& kx = *Named("gw_k_x_2");
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 7; ++j) kx[i][j] = 1e-4 * (1.0 + 0.3 * ((i * j) % 4));
    (*Named("gw_boundary_fix_h_2"))[1][1] = 2.0;
    (*Named("gw_boundary_fix_q_2"))[4][5] = -1e-6;
    section_.maxerror = bound;
    section_.maxiter = 100000;
    section_.sor = 1.3;
    WriteSection(section_);
    auto model = Build(1);
    model->RunTimeStep(date_);
    const GroundwaterLayer& layer = model->Layer(2);
    double worst = 0.0;
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 7; ++j)
        if (!(i == 4 && j == 5) && !(i == 1 && j == 1)) worst = std::max(worst, std::fabs(layer.balance[i][j]));
    largest.push_back(worst);
    // mm: q dt 1000 with the sign of water the balance has not seen.
    EXPECT_NEAR(layer.balance[4][5], -1e-6 * 3600.0 * 1000.0, 1e-3 * 3.6 + 1e3 * bound);
  }
  for (std::size_t k = 1; k < largest.size(); ++k) EXPECT_LT(largest[k], largest[k - 1]) << k;
  EXPECT_LT(largest.back(), 1e-9);
}

// Water is neither made nor lost: in every sub-step and over the run the
// storage change of the confined layer 2 equals what its well gives
// less what leaks up into layer 1, which layer 1 hands to the soil as
// (negative) baseflow: dV2 = Q dt + sum(baseflow) A dt.
TEST_F(GroundwaterSubStepTest, LayersAndTheReleaseToTheSoilCloseTheWaterBalance) {
  SetUpBasin(5, 6, 10.0);
  RegisterSoilGrids(10.0, -1.0);  // layer 1 unconfined at 9 m (top 10 m), layer 2 confined (top 8 m)
  // kappa dt / S2 = 0.24: the explicit leakage stays stable.
  RegisterLayers({AquiferLayer{1.0, 2e-4, 0.2, 2e-8}, AquiferLayer{10.0, 1e-4, 1e-4, 0.0}});
  Matrix& kx = *Named("gw_k_x_2");
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 6; ++j) kx[i][j] *= 1.0 + 0.2 * ((i + 2 * j) % 3);
  const double well = 1e-8;  // into cell (2, 5) [m/s]: layer 2 rises some cm and stays confined
  (*Named("gw_boundary_fix_q_2"))[2][5] = well;
  section_.layers = 2;
  section_.maxerror = 1e-14;
  section_.maxiter = 100000;
  section_.sor = 1.2;
  section_.minutes = 60.0;
  WriteSection(section_);
  auto model = Build(3);
  const double dt = model->SubStepSeconds();
  const double area = 100.0;
  const GroundwaterLayer& two = model->Layer(2);
  auto volume = [&] {
    double v = 0.0;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 6; ++j) v += 1e-4 * two.head[i][j] * area;
    return v;
  };
  const double first = volume();
  double released = 0.0;
  for (int k = 1; k <= 12; ++k) {
    const double before = volume();
    model->RunTimeStep(date_);
    double step = 0.0;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 6; ++j) step += (*baseflow_)[i][j] * area * dt;
    released += step;
    // To within what the sweeps leave (their last change times T dt).
    EXPECT_NEAR(volume() - before, well * area * dt + step, 1e-11) << "sub-step " << k;
    // From the second sub-step on (the leakage comes from the heads of the
    // sub-step before) the well's water rises into layer 1.
    if (k > 1) {
      EXPECT_LT(step, 0.0) << "sub-step " << k;
    }
  }
  EXPECT_NEAR(volume() - first, 12 * well * area * dt + released, 1e-10);
  EXPECT_GT(two.head[2][5], 9.0);
  EXPECT_LT(two.head[2][5], 10.0);
}

// Two layers with leakage, wells, fixed heads, uneven conductivities and
// the adaptive factor on a grid whose rows several threads share: the same
// heads, flows and balances on 1 and 8 threads, and the same as the plain
// row-by-row sweep (one tile of the whole grid) on one thread.
TEST_F(GroundwaterSubStepTest, ThreadsAndTilesGiveThePlainRowByRowResult) {
  const int rows = 30, columns = 300;
  auto run = [&](int threads, bool plain) {
    registry_ = GridRegistry{};
    grids_.clear();
    SetUpBasin(rows, columns, 50.0, [](int r, int c) { return (r + c) % 37 == 0 ? kNodata : 1.0 + (c > 150); });
    RegisterSoilGrids(20.0, -2.0);
    RegisterLayers({AquiferLayer{1.0, 2e-4, 0.15, 1e-6}, AquiferLayer{15.0, 1e-4, 1e-4, 0.0}});
    for (int n : {1, 2}) {
      Matrix& kx = *Named("gw_k_x_" + std::to_string(n));
      Matrix& ky = *Named("gw_k_y_" + std::to_string(n));
      for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
          kx[i][j] *= 1.0 + 0.5 * std::sin(0.3 * i + 0.17 * j);
          ky[i][j] *= 1.0 + 0.5 * std::cos(0.11 * i - 0.23 * j);
        }
    }
    Matrix& fixedHead = *Named("gw_boundary_fix_h_2");
    for (int i = 1; i <= rows; ++i) fixedHead[i][1] = 21.0;
    (*Named("gw_boundary_fix_q_2"))[15][200] = -4e-7;
    (*Named("gw_boundary_fix_q_1"))[7][90] = 2e-7;
    section_ = GroundwaterSection{};
    section_.layers = 2;
    section_.sor = 0.0;
    section_.maxerror = 1e-10;
    WriteSection(section_);
    SetFewestCellsForThreads(0);
    omp_set_num_threads(threads);
    auto model = Build(2);
    if (plain) model->SetSweepTiles(rows, columns);
    RunSubSteps(*model, 3);
    std::vector<double> values;
    for (int n : {1, 2}) {
      const GroundwaterLayer& l = model->Layer(n);
      for (const Matrix* g : {&l.head, &l.flowX, &l.flowY, &l.balance, &l.leakage})
        for (int i = 1; i <= rows; ++i)
          for (int j = 1; j <= columns; ++j) values.push_back((*g)[i][j]);
    }
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) values.push_back((*baseflow_)[i][j]);
    values.push_back(static_cast<double>(model->Layer(2).sweeps));
    return values;
  };
  const std::vector<double> plain = run(1, true);
  const std::vector<double> one = run(1, false);
  const std::vector<double> eight = run(8, false);
  ASSERT_EQ(plain.size(), eight.size());
  EXPECT_GT(plain.back(), 5.0);  // sweeps of layer 2 in the last sub-step
  EXPECT_TRUE(plain == one);
  EXPECT_TRUE(plain == eight);
}

}  // namespace
}  // namespace tavrin::test
