#include "routing/surface_routing/plan_curvature.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/memory_handling.h"
#include "support/grid_rows.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;

class PlanCurvatureTest : public ::testing::Test {
 protected:
  // A grid of rows x cols cells of size cs whose elevation at the centre of
  // cell (i, j) is z(x, y), x east and y north of the centre of (row0, col0).
  Matrix Surface(int rows, int cols, double cs, int row0, int col0, const std::function<double(double, double)>& z) {
    Matrix m = alloc_.matrix(1, rows, 1, cols);
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= cols; ++j) m[i][j] = z((j - col0) * cs, (row0 - i) * cs);
    }
    return m;
  }
  Matrix Curvature(const Matrix& elevation, int rows, int cols, double cs) {
    Matrix c = alloc_.matrix(1, rows, 1, cols);
    ComputePlanCurvature(elevation, rows, cols, cs, kNodata, c);
    return c;
  }
  memory_handling alloc_;
};

// z = 0.01 x^2 + 0.02 y^2 + 0.005 xy + 0.1 x + 0.05 y + 100: the central
// differences of a quadratic are its derivatives, so at (x, y)
//   p = 0.02 x + 0.005 y + 0.1,  q = 0.04 y + 0.005 x + 0.05,
//   r = z_yy / 2 = 0.02,  s = z_xx / 2 = 0.01,  t = z_xy = 0.005.
double Quadratic(double x, double y) {
  return 0.01 * x * x + 0.02 * y * y + 0.005 * x * y + 0.1 * x + 0.05 * y + 100.0;
}
double QuadraticCurvature(double x, double y) {
  const double p = 0.02 * x + 0.005 * y + 0.1;
  const double q = 0.04 * y + 0.005 * x + 0.05;
  return 2.0 * (0.02 * p * p + 0.01 * q * q - 0.005 * p * q) / (p * p + q * q);
}

TEST_F(PlanCurvatureTest, ExactOnAQuadratic) {
  const Matrix z = Surface(5, 5, 10.0, 3, 3, Quadratic);
  const Matrix c = Curvature(z, 5, 5, 10.0);
  EXPECT_NEAR(c[3][3], 0.0320, 1e-12);
  for (int i = 2; i <= 4; ++i) {
    for (int j = 2; j <= 4; ++j) {
      EXPECT_NEAR(c[i][j], QuadraticCurvature((j - 3) * 10.0, (3 - i) * 10.0), 1e-12) << i << "," << j;
    }
  }
}

TEST_F(PlanCurvatureTest, AFlatSurfaceHasNone) {
  const Matrix z = Surface(4, 4, 25.0, 1, 1, [](double, double) { return 500.0; });
  const Matrix c = Curvature(z, 4, 4, 25.0);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(c[i][j], 0.0) << i << "," << j;
  }
}

// The border takes the mean of its valid neighbours row by row from the
// north, the values filled before a cell counting for it.
TEST_F(PlanCurvatureTest, BorderFilledRowByRowFromCellsFilledBefore) {
  const Matrix z = Surface(4, 4, 10.0, 2, 2, [](double x, double y) { return Quadratic(x, y) + 0.001 * x * x * y; });
  const Matrix c = Curvature(z, 4, 4, 10.0);
  const double a = c[2][2], b = c[2][3], cc = c[3][2], d = c[3][3];
  ASSERT_NE(a, b);
  ASSERT_NE(a, cc);
  const double c11 = a;
  const double c12 = (c11 + a + b) / 3.0;
  const double c13 = (c12 + a + b) / 3.0;
  const double c14 = (c13 + b) / 2.0;
  const double c21 = (c11 + c12 + a + cc) / 4.0;
  const double c24 = (c13 + c14 + b + d) / 4.0;
  const double c31 = (c21 + a + cc) / 3.0;
  EXPECT_DOUBLE_EQ(c[1][1], c11);
  EXPECT_DOUBLE_EQ(c[1][2], c12);
  EXPECT_DOUBLE_EQ(c[1][3], c13);
  EXPECT_DOUBLE_EQ(c[1][4], c14);
  EXPECT_DOUBLE_EQ(c[2][1], c21);
  EXPECT_DOUBLE_EQ(c[2][4], c24);
  EXPECT_DOUBLE_EQ(c[3][1], c31);
}

// A cell next to a nodata elevation has no window of its own and is filled;
// a cell without an elevation is not.
TEST_F(PlanCurvatureTest, NodataElevationsAreNotFilledButTheirNeighboursAre) {
  Matrix z = Surface(5, 5, 10.0, 3, 3, Quadratic);
  z[1][1] = kNodata;
  const Matrix c = Curvature(z, 5, 5, 10.0);
  EXPECT_EQ(c[1][1], kNodata);
  const double c23 = QuadraticCurvature(0.0, 10.0);
  const double c24 = QuadraticCurvature(10.0, 10.0);
  const double c32 = QuadraticCurvature(-10.0, 0.0);
  const double c33 = QuadraticCurvature(0.0, 0.0);
  const double c12 = c23;  // (1,1), (1,3), (2,1) and (2,2) still without a value
  const double c13 = (c12 + c23 + c24) / 3.0;
  const double c21 = (c12 + c32) / 2.0;
  const double c22 = (c12 + c13 + c21 + c23 + c32 + c33) / 6.0;  // (3,1) comes later
  EXPECT_NEAR(c[1][2], c12, 1e-12);
  EXPECT_NEAR(c[1][3], c13, 1e-12);
  EXPECT_NEAR(c[2][1], c21, 1e-12);
  EXPECT_NEAR(c[2][2], c22, 1e-12);
}

TEST_F(PlanCurvatureTest, ACellWithoutValidNeighboursKeepsNodata) {
  Matrix z = alloc_.matrix(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) z[i][j] = kNodata;
  }
  z[2][2] = 100.0;
  const Matrix c = Curvature(z, 3, 3, 10.0);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(c[i][j], kNodata) << i << "," << j;
  }
}

}  // namespace
}  // namespace tavrin
