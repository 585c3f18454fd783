#include "routing/surface_routing/sub_time_step_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <random>
#include <vector>

#include "framework/memory_handling.h"
#include "routing/surface_routing/flow_directions.h"
#include "routing/surface_routing/land_use_roughness.h"
#include "routing/surface_routing/sub_step_grid_set.h"

namespace tavrin {
namespace {

constexpr int kRows = 6;
constexpr int kCols = 7;
constexpr double kCellSize = 25.0;  // [m]
constexpr double kNodata = -9999.0;
constexpr double kF = 60.0;  // [s]

// A tilted, rough plane of 6 x 7 cells with a river cell, a cell of zone 0
// and one outside the zones, its water a few mm deep and uneven.
class SubTimeStepRowsTest : public ::testing::TestWithParam<std::tuple<int, double>> {
 protected:
  SubTimeStepRowsTest() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    std::uniform_real_distribution<double> water(2.0, 8.0);  // [mm]
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) {
        elevation_[i][j] = 100.0 - 0.05 * kCellSize * j - 0.02 * kCellSize * i + noise(random);
        storage_[i][j] = water(random);
        depth_[i][j] = storage_[i][j] / 1000.0;
        curvature_[i][j] = noise(random) * 0.01;
        critical_[i][j] = 0.9;
      }
    }
    set_.riverDepth[3][5] = 0.5;
    set_.riverWidth[3][5] = 2.0;
    zone_[2][6] = 0.0;
    zone_[5][2] = kNodata;
    for (SurfaceRoughness& r : set_.roughness) r = test::DefaultRoughness(3, 20.0);
    settings_.method = std::get<0>(GetParam());
    settings_.velocityTolerance = 1e-6;
    settings_.velocityIterationLimit = 100;
    settings_.minimumSubTimeStep = 5.0;
    settings_.maximumSubTimeStep = 60.0;
    settings_.minimumCropFlowDepth = 0.001;
  }

  void FirstLoop(const SubStep& step) {
    for (int i = 1; i <= kRows; ++i) DirectionsAndFluxesOfRow(grids_, settings_, step, i);
  }
  void SecondLoop() {
    for (int i = 1; i <= kRows; ++i) BalanceOfRow(grids_, kF, kCellSize, i, [](int, const CellWater&) {});
  }

  // Every computed cell through the kernels one by one, as a sub time step
  // without any shortcut: directions recomputed, the fluxes after the reuse
  // rule, the overdraw limit.
  void PlainFirstLoop(const SubStep& step, Matrix3D& weights, Matrix3D& velocity, Matrix3D& fluxes, Matrix& scale) {
    CellNeighbourhood cell;
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) {
        if (!grids_.cells.Computed(i, j)) continue;
        GatherNeighbourhood(grids_.neighbourhood, settings_.method, i, j, cell);
        const CellSlopeAspect sa = SlopeAspect(cell, kCellSize);
        CellCase cellCase = sa.cellCase;
        const StackCell w(weights[i][j], kStackLevels);
        const StackCell v(velocity[i][j], kStackLevels);
        const StackCell q(fluxes[i][j], kStackLevels);
        FlowDirections(cell, settings_.method, step.k, cellCase, sa.slope, sa.aspect, w, v);
        CellFlux(cell, CellFluxInput{kCellSize, critical_[i][j], step.k, step.refresh}, set_.roughness[0], settings_, w,
                 v, q);
        scale[i][j] = OverdrawLimit(fluxes[i][j], storage_[i][j], kCellSize, step.f);
      }
    }
  }

  Matrix3D Copy(const Matrix3D& from) {
    Matrix3D to = alloc_.d3_matrix(1, kRows, 1, kCols, kStackLevels - 1);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) std::memcpy(to[i][j], from[i][j], sizeof(double) * kStackLevels);
    }
    return to;
  }

  static bool SameBits(const Matrix3D& a, const Matrix3D& b, int i, int j) {
    return std::memcmp(a[i][j], b[i][j], sizeof(double) * kStackLevels) == 0;
  }

  // The row loops' stacks and limit of a cell against the plain kernels'.
  ::testing::AssertionResult SameAsPlain(int i, int j, const Matrix3D& weights, const Matrix3D& velocity,
                                         const Matrix3D& fluxes, const Matrix& scale) const {
    const char* differing = !SameBits(weights_, weights, i, j)     ? "weights"
                            : !SameBits(velocity_, velocity, i, j) ? "velocity"
                            : !SameBits(fluxes_, fluxes, i, j)     ? "fluxes"
                            : std::memcmp(&scale_[i][j], &scale[i][j], sizeof(double)) != 0 ? "overdraw limit"
                                                                                            : nullptr;
    if (differing == nullptr) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " of row " << i << ", column " << j;
  }

  test::SubStepGridSet set_{kRows, kCols, kNodata};
  memory_handling& alloc_ = set_.alloc;
  Matrix& zone_ = set_.zone;
  Matrix& elevation_ = set_.elevation;
  Matrix& depth_ = set_.depth;
  Matrix& storage_ = set_.storage;
  Matrix& curvature_ = set_.curvature;
  Matrix& critical_ = set_.critical;
  Matrix& scale_ = set_.scale;
  Matrix& qIn_ = set_.qIn;
  Matrix& qOut_ = set_.qOut;
  Matrix& directflow_ = set_.directflow;
  Matrix3D& weights_ = set_.weights;
  Matrix3D& velocity_ = set_.velocity;
  Matrix3D& fluxes_ = set_.fluxes;
  const SubStepGrids& grids_ = set_.grids;
  SurfaceRoutingSettings settings_;
};

// After a first sub time step and the water it moved, the second one's
// first loop gives the stacks and limits of the plain kernels bit for bit,
// whether the directions stay (methods 1 and 2) or follow the new depths
// (3 to 5), and whether the fluxes are reused or refreshed (r = 1).
TEST_P(SubTimeStepRowsTest, TheFirstLoopEqualsThePlainKernels) {
  const int method = settings_.method;
  FirstLoop(SubStep{0, 0.0, 0.0, kCellSize});
  const Matrix3D weightsBefore = Copy(weights_);
  Matrix3D weights = Copy(weights_);
  Matrix3D velocity = Copy(velocity_);
  Matrix3D fluxes = Copy(fluxes_);
  Matrix scale = alloc_.matrix(1, kRows, 1, kCols);
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) scale[i][j] = scale_[i][j];
  }
  SecondLoop();
  // Two cells that sent water run dry (one of them on the border): where
  // they recompute they must send nothing, whatever they sent before.
  const std::array<std::pair<int, int>, 2> dry{{{2, 3}, {4, 1}}};
  for (const auto& [i, j] : dry) {
    ASSERT_GT(fluxes_[i][j][0], 0.0) << "row " << i << ", column " << j;
    storage_[i][j] = 0.0;
    depth_[i][j] = 0.0;
  }

  const SubStep step{1, std::get<1>(GetParam()), kF, kCellSize};
  FirstLoop(step);
  PlainFirstLoop(step, weights, velocity, fluxes, scale);
  for (const auto& [i, j] : dry) {
    if (ReusesFluxes(ConstStackCell(weights_[i][j], kStackLevels), step.k, step.refresh, method)) continue;
    for (int k = 0; k <= kDirections; ++k) {
      EXPECT_EQ(fluxes_[i][j][k], 0.0) << "row " << i << ", column " << j << ", level " << k;
      if (k > 0) {
        EXPECT_EQ(velocity_[i][j][k], 0.0) << "row " << i << ", column " << j << ", level " << k;
      }
    }
  }
  int reused = 0;
  int changed = 0;
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) {
      EXPECT_TRUE(SameAsPlain(i, j, weights, velocity, fluxes, scale));
      if (ReusesFluxes(ConstStackCell(weights[i][j], kStackLevels), step.k, step.refresh, method)) ++reused;
      if (!SameBits(weightsBefore, weights, i, j)) ++changed;
    }
  }
  // The cases this compares: cells that keep their fluxes where the refresh
  // is ahead, none where it is due; weights that follow the depths only
  // where the method counts them (weights level 0, the unchanged count,
  // goes from 0 to 8 for all others).
  if (step.refresh == 1.0 || method == kSimplifiedVelocityMethod) {
    EXPECT_EQ(reused, 0);
  } else {
    EXPECT_GT(reused, 0);
  }
  EXPECT_EQ(scale_[3][5], 1.0);  // the river cell sends nothing
  if (CountsWaterDepths(method)) {
    EXPECT_GT(changed, 0);
  }
}

// Sub time steps 1 to 5 of a call (the refresh due at 3 where the second
// parameter asks for one) with the upslope corner dry: cells that keep
// their storage and reuse their fluxes are left as they are from k = 2 on,
// and every step's stacks and limits must still be the plain kernels' bit
// for bit, whether the directions stay or follow the depths.
TEST_P(SubTimeStepRowsTest, LaterSubTimeStepsEqualThePlainKernels) {
  const int method = settings_.method;
  const std::array<std::pair<int, int>, 3> corner{{{1, 1}, {1, 2}, {2, 1}}};
  for (const auto& [i, j] : corner) {
    storage_[i][j] = 0.0;
    depth_[i][j] = 0.0;
  }
  FirstLoop(SubStep{0, 0.0, 0.0, kCellSize});
  // Limits of f as the module sets them after sub time step 0.
  Matrix scale = alloc_.matrix(1, kRows, 1, kCols);
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) {
      scale_[i][j] = OverdrawLimit(fluxes_[i][j], storage_[i][j], kCellSize, kF);
      scale[i][j] = scale_[i][j];
    }
  }
  Matrix3D weights = Copy(weights_);
  Matrix3D velocity = Copy(velocity_);
  Matrix3D fluxes = Copy(fluxes_);
  SecondLoop();

  const double refresh = std::get<1>(GetParam()) == 1.0 ? 3.0 : 1e9;
  int reusedWithSameStorage = 0;
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    Matrix before = alloc_.matrix(1, kRows, 1, kCols);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) before[i][j] = storage_[i][j];
    }
    const SubStep step{k, refresh, kF, kCellSize};
    FirstLoop(step);
    PlainFirstLoop(step, weights, velocity, fluxes, scale);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) {
        ASSERT_TRUE(SameAsPlain(i, j, weights, velocity, fluxes, scale));
        if (k >= 2 && ReusesFluxes(ConstStackCell(weights[i][j], kStackLevels), k, refresh, method) &&
            std::memcmp(&before[i][j], &storage_[i][j], sizeof(double)) == 0) {
          ++reusedWithSameStorage;
        }
      }
    }
    SecondLoop();
  }
  for (const auto& [i, j] : corner) EXPECT_EQ(storage_[i][j], 0.0) << "row " << i << ", column " << j;
  // The case this compares: cells at rest wherever the directions stay and
  // the fluxes are reused.
  if (DirectionsStayWithinCall(method, 2) && method != kSimplifiedVelocityMethod) {
    EXPECT_GT(reusedWithSameStorage, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndRefresh, SubTimeStepRowsTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5), ::testing::Values(1e9, 1.0)));

// The second loop conserves the water it moves: storage before = storage
// after + what reached the river cell, and each cell's QIn and QOut close
// its own change.
TEST_P(SubTimeStepRowsTest, TheSecondLoopMovesWaterWithoutLoss) {
  FirstLoop(SubStep{0, 0.0, 0.0, kCellSize});
  double before = 0.0;
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) {
      if (grids_.cells.Computed(i, j)) before += storage_[i][j];
    }
  }
  Matrix start = alloc_.matrix(1, kRows, 1, kCols);
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) start[i][j] = storage_[i][j];
  }
  // Limits of f = 60 s as the module sets them after sub time step 0.
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) scale_[i][j] = OverdrawLimit(fluxes_[i][j], storage_[i][j], kCellSize, kF);
  }
  SecondLoop();
  double after = 0.0;
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kCols; ++j) {
      if (!grids_.cells.Computed(i, j)) continue;
      after += storage_[i][j] + directflow_[i][j];
      const double river = (i == 3 && j == 5) ? directflow_[i][j] : 0.0;
      EXPECT_NEAR(start[i][j] + qIn_[i][j] - qOut_[i][j], storage_[i][j] + river, 1e-12) << i << ", " << j;
      EXPECT_DOUBLE_EQ(depth_[i][j], storage_[i][j] / 1000.0);
    }
  }
  EXPECT_NEAR(after, before, 1e-11 * before);
  EXPECT_GT(directflow_[3][5], 0.0);
  EXPECT_EQ(storage_[3][5], 0.0);
}

}  // namespace
}  // namespace tavrin
