// The sweep against the plain row-by-row sweep written out from its
// equations, on grids whose tiles and rows several threads share, with
// holes, glaciers, fixed heads whose start heads still differ, confined
// and unconfined cells, cells of their own sizes, time weighting and the
// adaptive factor; and the exact sum of the relaxation factors.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_fixture.h"

namespace tavrin::test {
namespace {

// The grids a sweep changes, copied.
struct SweepState {
  std::vector<Matrix> head, startHead, previousStartHead, sweepHead;  // 1..L
};

Matrix Copy(const Matrix& m, int rows, int columns) {
  memory_handling memory;
  Matrix copy = memory.matrix(1, rows, 1, columns);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) copy[i][j] = m[i][j];
  return copy;
}

class GroundwaterSweepTest : public GroundwaterFixture {
 protected:
  struct Case {
    double alpha;
    double sor;  // <= 0: adaptive
    bool ownCellSizes;
  };

  static constexpr int kRows = 23;
  static constexpr int kColumns = 41;

  // Two layers on 23 x 41 cells: holes, two zones, glaciers of share 0.5
  // and 1, fixed heads and wells in both layers, uneven conductivities.
  void SetUpModel(const Case& c) {
    registry_ = GridRegistry{};
    grids_.clear();
    SetUpBasin(kRows, kColumns, 10.0, [](int r, int col) {
      if ((7 * r + 3 * col) % 11 == 0) return kNodata;
      return col > 20 ? 2.0 : 1.0;
    });
    RegisterSoilGrids(20.0, -0.6);
    RegisterLayers({AquiferLayer{1.0, 2e-4, 0.15, 2e-6}, AquiferLayer{8.0, 1e-4, 1e-3, 0.0}});
    Matrix& glacier = Grid("GlacierizedCells", 0.0);
    glacier[5][7] = 0.5;
    glacier[12][30] = 1.0;
    glacier[18][3] = 1.0;
    if (c.ownCellSizes) {
      Grid("RelCellArea", 1.0);
      Matrix& dx = Grid("CellSizeX", 10.0);
      Matrix& dy = Grid("CellSizeY", 10.0);
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          dx[i][j] = 9.0 + 0.05 * ((i * 13 + j * 7) % 41);
          dy[i][j] = 9.5 + 0.03 * ((i * 5 + j * 11) % 37);
        }
    }
    for (int n : {1, 2}) {
      Matrix& kx = *Named("gw_k_x_" + std::to_string(n));
      Matrix& ky = *Named("gw_k_y_" + std::to_string(n));
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          kx[i][j] *= 1.0 + 0.6 * std::sin(0.3 * i + 0.17 * j);
          ky[i][j] *= 1.0 + 0.6 * std::cos(0.11 * i - 0.23 * j);
        }
    }
    Matrix& fixed1 = *Named("gw_boundary_fix_h_1");
    Matrix& fixed2 = *Named("gw_boundary_fix_h_2");
    for (int i = 1; i <= kRows; ++i) fixed2[i][1] = 12.5;
    fixed1[9][kColumns] = 19.2;
    fixed1[1][17] = 19.0;
    fixed2[kRows][25] = 11.0;
    (*Named("gw_boundary_fix_q_2"))[11][12] = -3e-6;
    (*Named("gw_boundary_fix_q_1"))[4][33] = 2e-6;
    GroundwaterSection section;
    section.layers = 2;
    section.alpha = c.alpha;
    section.sor = c.sor;
    section.maxiter = 3;
    WriteSection(section);
  }

  // One sub-step for a state, then heads pulled apart so that cells start
  // above and below their tops, the fixed-head cells' start heads differ
  // from their fixed heads, and the adaptive factor sees changes of both
  // signs; then the transmissivities of those heads.
  void PrepareState(gwflowclass& model) {
    model.RunTimeStep(date_);
    for (int n : {1, 2}) {
      const GroundwaterLayer& l = model.Layer(n);
      Matrix& h = *registry_[l.headRecord].grid;
      Matrix& h0 = *registry_[l.startHeadRecord].grid;
      Matrix& hp = *registry_[l.sweepHeadRecord].grid;
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          if ((*Named("[zone_grid]"))[i][j] == kNodata) continue;
          const double top = l.upperLimit[i][j];
          h0[i][j] = top + 0.8 * std::sin(0.9 * i + 0.4 * j * n);
          h[i][j] = h0[i][j] + 0.05 * std::cos(0.5 * i - 0.7 * j);
          hp[i][j] = (i + j) % 5 == 0 ? h[i][j] : h[i][j] - 0.01 * std::sin(1.3 * i + 0.2 * j);
        }
    }
    model.PrepareTransmissivities();
  }

  SweepState Snapshot(const gwflowclass& model) const {
    SweepState s;
    s.head.resize(3);
    s.startHead.resize(3);
    s.previousStartHead.resize(3);
    s.sweepHead.resize(3);
    for (int n : {1, 2}) {
      const GroundwaterLayer& l = model.Layer(n);
      s.head[n] = Copy(l.head, kRows, kColumns);
      s.startHead[n] = Copy(l.startHead, kRows, kColumns);
      s.previousStartHead[n] = Copy(l.previousStartHead, kRows, kColumns);
      s.sweepHead[n] = Copy(l.sweepHead, kRows, kColumns);
    }
    return s;
  }

  struct ReferenceResult {
    double largest = 0.0;
    double factorSum = 0.0;
    double factorCount = 0.0;
  };

  // The plain sweep over layer n, rows in ascending order, columns in
  // ascending order, on the copied state.
  ReferenceResult ReferenceSweep(const gwflowclass& model, const Case& k, int n, SweepState& s) {
    const GroundwaterLayer& l = model.Layer(n);
    const GroundwaterLayer& top = model.Layer(1);
    Matrix& h = s.head[n];
    Matrix& h0 = s.startHead[n];
    Matrix& hp = s.sweepHead[n];
    const Matrix& zone = *Named("[zone_grid]");
    const Matrix& glacier = *Named("GlacierizedCells");
    const Matrix& fixedHead = *Named("gw_boundary_fix_h_" + std::to_string(n));
    const Matrix& fixedFlux = *Named("gw_boundary_fix_q_" + std::to_string(n));
    const Matrix& storage = *Named("gw_storage_coeff_" + std::to_string(n));
    const Matrix& storageTop = *Named("gw_storage_coeff_1");
    const double a = k.alpha;
    const double dt = model.SubStepSeconds();
    ReferenceResult result;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        if (zone[r][c] == kNodata || glacier[r][c] >= 1.0) continue;
        if (fixedHead[r][c] != kNodata) {
          h[r][c] = h0[r][c] = s.previousStartHead[n][r][c] = fixedHead[r][c];
          continue;
        }
        const double before = h[r][c];
        const double hN = r > 1 ? (1 - a) * h0[r - 1][c] + a * h[r - 1][c] : before;
        const double hS = r < kRows ? (1 - a) * h0[r + 1][c] + a * h[r + 1][c] : before;
        const double hE = c < kColumns ? (1 - a) * h0[r][c + 1] + a * h[r][c + 1] : before;
        const double hW = c > 1 ? (1 - a) * h0[r][c - 1] + a * h[r][c - 1] : before;
        const double dx = k.ownCellSizes ? (*Named("CellSizeX"))[r][c] : 10.0;
        const double dy = k.ownCellSizes ? (*Named("CellSizeY"))[r][c] : 10.0;
        const double TE = (dy / dx) * l.transmissivityX[r][c];
        const double TW = c > 1 ? (dy / dx) * l.transmissivityX[r][c - 1] : 0.0;
        const double TN = r > 1 ? (dx / dy) * l.transmissivityY[r - 1][c] : 0.0;
        const double TS = (dx / dy) * l.transmissivityY[r][c];
        const double sumT = TE + TW + TN + TS;
        const double A = dx * dy;
        const bool confined = h0[r][c] >= l.upperLimit[r][c];
        const double sc = confined ? storage[r][c] : storageTop[r][c];
        const double q = fixedFlux[r][c] > kNodata ? fixedFlux[r][c] : 0.0;
        const double R = (n == 1 ? l.leakage[r][c] : l.leakage[r][c] - top.leakage[r][c]) + q;
        const double balanced = (A * (sc * h0[r][c] / dt + R) + TN * hN + TS * hS + TE * hE + TW * hW -
                                 (1 - a) * sumT * h0[r][c]) /
                                (a * sumT + sc * A / dt);
        double change = std::fabs(balanced - before);
        if (confined) change /= 5.0;
        result.largest = std::max(result.largest, change);
        if (k.sor > 0.0) {
          h[r][c] = k.sor != 1.0 ? before + k.sor * (balanced - before) : balanced;
          continue;
        }
        double omega = 1.0;
        if (hp[r][c] != before) {
          omega = 1.0 + (balanced - before) / (before - hp[r][c]);
          if (omega <= 0.0) omega = 1.0;
          if (omega > 2.0) omega = 2.0;
        }
        h[r][c] = before + omega * (balanced - before);
        hp[r][c] = before;
        result.factorSum += omega;
        result.factorCount += 1.0;
      }
    }
    return result;
  }

  static bool Same(const Matrix& a, const Matrix& b) {
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j)
        if (!(a[i][j] == b[i][j])) return false;
    return true;
  }
};

TEST_F(GroundwaterSweepTest, EqualsThePlainRowByRowSweepOnAnyTilesAndThreads) {
  struct Tiling {
    int threads;
    int rows;
    int columns;
  };
  const Case cases[] = {
      {1.0, 1.4, false}, {0.6, 1.0, false}, {1.0, 0.0, false}, {0.7, 0.0, true}, {1.0, 1.2, true}, {0.5, 1.7, true},
  };
  // Tiles of rows x steps of a band's skewed rows; rows 0: the tiles the
  // sweep fits to the threads. Tiles narrower than the skew, bands of a
  // row group and a few rows (9, 11), a last band of fewer rows, a tile of
  // the whole band (41 + 8 - 1 steps) or more.
  const Tiling tilings[] = {{1, kRows, kColumns}, {1, 3, 5},  {8, 3, 5},  {8, 1, 1},  {8, 8, 6},  {4, 5, 41},
                            {8, 23, 7},           {8, 9, 3},  {8, 11, 2}, {8, 8, 48}, {8, 8, 60}, {3, 16, 13},
                            {8, 0, 0},            {1, 0, 0}};
  for (const Case& k : cases) {
    for (const Tiling& t : tilings) {
      SCOPED_TRACE("alpha " + std::to_string(k.alpha) + ", sor " + std::to_string(k.sor) + ", own sizes " +
                   std::to_string(k.ownCellSizes) + ", threads " + std::to_string(t.threads) + ", tiles " +
                   std::to_string(t.rows) + " x " + std::to_string(t.columns));
      SetUpModel(k);
      SetFewestCellsForThreads(0);
      omp_set_num_threads(t.threads);
      auto model = Build(1);
      if (t.rows > 0) model->SetSweepTiles(t.rows, t.columns);
      PrepareState(*model);
      SweepState reference = Snapshot(*model);
      for (int n : {1, 2}) {
        // The layer's sums go on from the sub-step's sweeps.
        const double countBefore = model->Layer(n).factorCount;
        const double sumBefore = model->Layer(n).factorSum.Value();
        ReferenceResult sums;
        for (int sweep = 1; sweep <= 4; ++sweep) {
          const double largest = model->SORSweep(n);
          const ReferenceResult plain = ReferenceSweep(*model, k, n, reference);
          EXPECT_EQ(largest, plain.largest) << "layer " << n << ", sweep " << sweep;
          EXPECT_GT(plain.largest, 0.0);
          sums.factorSum += plain.factorSum;
          sums.factorCount += plain.factorCount;
        }
        const GroundwaterLayer& l = model->Layer(n);
        EXPECT_TRUE(Same(l.head, reference.head[n])) << "layer " << n;
        EXPECT_TRUE(Same(l.startHead, reference.startHead[n])) << "layer " << n;
        EXPECT_TRUE(Same(l.previousStartHead, reference.previousStartHead[n])) << "layer " << n;
        EXPECT_TRUE(Same(l.sweepHead, reference.sweepHead[n])) << "layer " << n;
        // The exact sum and the plain sum in row order differ by their
        // roundings only.
        EXPECT_EQ(l.factorCount - countBefore, sums.factorCount);
        EXPECT_NEAR(l.factorSum.Value() - sumBefore, sums.factorSum, 1e-12 * (sums.factorSum + sumBefore));
        if (k.sor <= 0.0) {
          EXPECT_GT(sums.factorCount, 0.0);
        }
      }
      model->ReleaseMemory();
    }
  }
}

// A layer's sweeps in one region stop by the rule of the sub-step (the
// largest change at most the bound, or the most sweeps): the sweep count,
// the last change, the heads and the factor sums of single sweeps called
// one after the other on one thread, on 1 and 8 threads.
TEST_F(GroundwaterSweepTest, SweepsOfALayerStopAsSingleSweepsWithTheSameRule) {
  const Case adaptive{1.0, 0.0, true};
  struct Rule {
    int maxSweeps;
    double bound;
  };
  for (const Rule rule : {Rule{200, 1e-4}, Rule{3, 1e-12}, Rule{1, 0.0}}) {
    SetUpModel(adaptive);
    SetFewestCellsForThreads(0);
    omp_set_num_threads(1);
    auto single = Build(1);
    PrepareState(*single);
    int expectedSweeps = 0;
    double change = 0.0;
    do {
      ++expectedSweeps;
      change = single->SORSweep(2);
    } while (expectedSweeps < rule.maxSweeps && !(change <= rule.bound));
    const SweepState expected = Snapshot(*single);
    const double factorSum = single->Layer(2).factorSum.Value();
    single->ReleaseMemory();
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, at most " + std::to_string(rule.maxSweeps) + " sweeps");
      SetUpModel(adaptive);
      SetFewestCellsForThreads(0);
      omp_set_num_threads(threads);
      auto model = Build(1);
      PrepareState(*model);
      int sweeps = 0;
      EXPECT_EQ(model->SweepLayer(2, rule.maxSweeps, rule.bound, sweeps), change);
      EXPECT_EQ(sweeps, expectedSweeps);
      EXPECT_TRUE(Same(model->Layer(2).head, expected.head[2]));
      EXPECT_TRUE(Same(model->Layer(2).sweepHead, expected.sweepHead[2]));
      EXPECT_EQ(model->Layer(2).factorSum.Value(), factorSum);
      model->ReleaseMemory();
    }
    if (rule.maxSweeps == 200) {
      EXPECT_GT(expectedSweeps, 3);  // the bound, not the count, ends these sweeps
      EXPECT_LT(expectedSweeps, 200);
    } else {
      EXPECT_EQ(expectedSweeps, rule.maxSweeps);
    }
  }
}

// The exact sums of one model on 1 and 8 threads and different tiles.
TEST_F(GroundwaterSweepTest, RelaxationSumsDoNotDependOnTilesOrThreads) {
  const Case adaptive{0.8, 0.0, false};
  std::vector<double> sums;
  for (int threads : {1, 8}) {
    for (int tiles : {1, 4, 23}) {
      SetUpModel(adaptive);
      SetFewestCellsForThreads(0);
      omp_set_num_threads(threads);
      auto model = Build(1);
      model->SetSweepTiles(tiles, tiles + 2);
      PrepareState(*model);
      for (int sweep = 0; sweep < 3; ++sweep) model->SORSweep(2);
      sums.push_back(model->Layer(2).factorSum.Value());
      model->ReleaseMemory();
    }
  }
  for (double s : sums) EXPECT_EQ(s, sums.front());
  EXPECT_GT(sums.front(), 0.0);
}

// Every adaptive factor is a whole number of 2^-53 units, so the sum of a
// few hundred of them is exact in a long double as well; the sum does not
// depend on the order of its terms.
TEST(RelaxationFactorSum, IsTheExactSumRoundedOnceInAnyOrder) {
  std::mt19937_64 random(36);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  std::vector<double> factors;
  for (int i = 0; i < 400; ++i) {
    const double before = value(random);
    const double balanced = before + value(random) * std::pow(10.0, -static_cast<double>(i % 9));
    const double sweepHead = i % 7 == 0 ? before : before - value(random) * 1e-3;
    const double factor = groundwater::AdaptiveFactor(before, balanced, sweepHead);
    const double units = factor * groundwater::RelaxationFactorSum::kUnitsPerFactor;
    ASSERT_EQ(units, std::floor(units)) << factor;
    ASSERT_GT(factor, 0.0);
    ASSERT_LE(factor, 2.0);
    factors.push_back(factor);
  }
  for (double tiny : {1.0 - 0x1p-53, 0x1p-53, 0.5 + 0x1p-53}) factors.push_back(tiny);
  groundwater::RelaxationFactorSum forward, backward, halves, other;
  long double exact = 0.0L;
  for (double f : factors) {
    forward.Add(f);
    exact += f;
  }
  for (auto f = factors.rbegin(); f != factors.rend(); ++f) backward.Add(*f);
  for (std::size_t i = 0; i < factors.size(); ++i) (i % 2 == 0 ? halves : other).Add(factors[i]);
  halves.Add(other);
  EXPECT_EQ(forward.Value(), static_cast<double>(exact));
  EXPECT_EQ(backward.Value(), forward.Value());
  EXPECT_EQ(halves.Value(), forward.Value());
  groundwater::RelaxationFactorSum broken;
  broken.Add(1.5);
  broken.Add(std::nan(""));
  EXPECT_TRUE(std::isnan(broken.Value()));
}

}  // namespace
}  // namespace tavrin::test
