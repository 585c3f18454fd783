#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soil/soil_column.h"
#include "soil_column_fixture.h"

// The column against solutions that do not come from its code: a profile in
// hydrostatic equilibrium stays at rest; steady and transient infiltration
// over a water table in a Gardner soil (Srivastava and Yeh 1991); a wetting
// front into dry sand (Vanderborght et al. 2005) that moves at the speed
// mass conservation gives.

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::GardnerSoil;
using testing::VanGenuchtenSoil;

constexpr double kSecondsPerHour = 3600.0;

// Loam-like van Genuchten soil: theta_s 0.45, theta_r 0.05, alpha 2/m, n 1.5.
TEST(SoilColumnReference, ProfileInHydrostaticEquilibriumStaysAtRestForAYear) {
  for (const int method : {2, 3}) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    Column column(VanGenuchtenSoil(10, 0.2, 0.45, 0.05, 1e-5, 2.0, 1.5));
    column.settings.method = method;
    column.settings.minDynamicStep = 60.0;
    column.Equilibrium(6);
    const std::vector<double> initial = column.theta;
    double largest = 0.0;
    for (int hour = 0; hour < 365 * 24; ++hour) {
      column.Step();
      for (int k = 1; k <= column.n; ++k) largest = std::max(largest, std::fabs(column.theta[k] - initial[k]));
    }
    EXPECT_LT(largest, 1e-10);
    EXPECT_NEAR(column.state.groundwaterDistance, -1.0, 1e-10);
  }
}

// Srivastava and Yeh (1991), homogeneous case: L = 1 m, Ks = 1 cm/h,
// alpha = 0.1 1/cm, theta_s 0.40, theta_r 0.06. The table is held at the
// bottom: the bottom layer keeps its head (the column never updates the
// head of its last layer) and gives off the water by its own baseflow,
// which a table rising in that layer raises.
struct SrivastavaYeh {
  static constexpr double kKs = 0.01 / kSecondsPerHour;  // [m/s]
  static constexpr double kAlpha = 10.0;                   // [1/m]
  static constexpr double kBaseflowSlope = 4.0;            // 1/kelsqlat [1/m]

  explicit SrivastavaYeh(int layers) : column(GardnerSoil(layers, 1.0 / layers, 0.40, 0.06, kKs, kAlpha)) {
    column.surface = 1.0;
    for (int k = 0; k <= column.n; ++k) column.z[static_cast<std::size_t>(k)] = 1.0 - k * (1.0 / layers);
    const int n = column.n;
    for (int k = 1; k < n; ++k) column.theta[k] = column.soil.GetTheta(k, column.Mid(k));
    column.theta[n] = column.soil.GetTheta(n, column.Mid(n));
    for (int k = 1; k <= n; ++k) column.h[k] = 0.0;
    column.state.groundwaterLevel = n;
    column.state.groundwaterDistance = -1.0;
    column.state.thetaInTableLayer = column.theta[n] - 0.065;
    column.in.inverseKelsqlat = kBaseflowSlope;
  }

  // Infiltration q and the baseflow that carries it off with the table in
  // the middle of the bottom layer.
  void SetFlux(double q, double bottomFlux) {
    const double mmPerStep = 1000.0 * kSecondsPerHour;
    column.in.waterInput = q * mmPerStep;
    const double dz = column.soil.thickness[column.n];
    const double thetaG = column.state.thetaInTableLayer;
    const double table = (column.theta[column.n] - thetaG) * dz / (0.40 - thetaG);
    column.in.Q0 = bottomFlux * mmPerStep * std::exp(-kBaseflowSlope * (table - 1.0));
  }

  // Pressure head of the layer whose midpoint lies the height above the table.
  double PressureHead(double height) const {
    const int k = static_cast<int>(std::lround((1.0 - height) * column.n + 0.5));
    return column.h[k] - column.Mid(k);
  }

  void Run(int hours) {
    for (int i = 0; i < hours; ++i) column.Step();
  }

  Column column;
};

TEST(SoilColumnReference, SteadyInfiltrationOverAWaterTableMatchesSrivastavaYeh) {
  // Top heads of the tabulated Gardner curve (quadrature of Darcy's law).
  const struct {
    double share, topHead;
  } cases[] = {{0.1, -0.2411}, {0.9, -0.0106}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "q = " << c.share << " Ks");
    SrivastavaYeh sy(20);
    sy.SetFlux(c.share * SrivastavaYeh::kKs, c.share * SrivastavaYeh::kKs);
    sy.Run(60 * 24);
    EXPECT_NEAR(sy.column.h[1] - sy.column.Mid(1), c.topHead, 0.002);
  }
}

TEST(SoilColumnReference, TransientAfterTheFluxStepMatchesTheSeriesSolution) {
  // psi [m] at 0.775 m and 0.975 m above the table after 1, 5 and 10 h.
  const struct {
    int hours;
    double at0775, at0975;
  } reference[] = {{1, -0.2283, -0.0958}, {5, -0.1154, -0.0367}, {10, -0.0555, -0.0215}};
  const struct {
    int layers;
    double tolerance;
  } grids[] = {{20, 0.01}, {40, 0.005}};
  for (const auto& grid : grids) {
    SCOPED_TRACE(::testing::Message() << grid.layers << " layers");
    SrivastavaYeh sy(grid.layers);
    const double q1 = 0.1 * SrivastavaYeh::kKs;
    sy.SetFlux(q1, q1);
    sy.Run(60 * 24);
    sy.column.in.waterInput = 0.9 * SrivastavaYeh::kKs * 1000.0 * kSecondsPerHour;
    int done = 0;
    for (const auto& r : reference) {
      sy.Run(r.hours - done);
      done = r.hours;
      SCOPED_TRACE(::testing::Message() << r.hours << " h");
      EXPECT_NEAR(sy.PressureHead(0.775), r.at0775, grid.tolerance);
      EXPECT_NEAR(sy.PressureHead(0.975), r.at0975, grid.tolerance);
    }
  }
}

// Vanderborght et al. (2005): van Genuchten alpha 0.15 1/cm, n 3, theta_r
// 0.045, theta_s 0.43, Ks 1 m/d, initial suction 4 m, top flux 1 m/d.
TEST(SoilColumnReference, WettingFrontIntoDrySandMovesAtTheMassBalanceSpeed) {
  const double ks = 1.0 / 86400.0;
  const int layers = 160;
  Column column(VanGenuchtenSoil(layers, 0.02, 0.43, 0.045, ks, 15.0, 3.0));
  column.settings.method = 3;
  column.settings.minDynamicStep = 60.0;
  for (int k = 1; k <= layers; ++k) {
    column.theta[k] = column.soil.GetTheta(k, 4.0);
    column.h[k] = column.Mid(k) - 4.0;
  }
  column.state.groundwaterLevel = 0.0;
  column.state.groundwaterDistance = column.z[layers] - column.z[0];
  column.state.thetaInTableLayer = column.theta[layers];
  column.in.waterInput = 1000.0 / 24.0;  // 1 m/d in mm per hour
  const double thetaI = column.theta[layers];
  const double crossing = (0.43 + thetaI) / 2.0;
  auto frontDepth = [&] {
    for (int k = 1; k < layers; ++k) {
      if (column.theta[k] >= crossing && column.theta[k + 1] < crossing) {
        const double f = (column.theta[k] - crossing) / (column.theta[k] - column.theta[k + 1]);
        return column.z[0] - (column.Mid(k) + f * (column.Mid(k + 1) - column.Mid(k)));
      }
    }
    return -1.0;
  };
  for (int hour = 0; hour < 6; ++hour) column.Step();
  const double early = frontDepth();
  for (int hour = 6; hour < 24; ++hour) column.Step();
  const double late = frontDepth();
  const double speed = (late - early) / 0.75;
  EXPECT_NEAR(speed, 1.0 / (0.43 - thetaI), 0.05 * 2.60);
  EXPECT_NEAR(1.0 / (0.43 - thetaI), 2.60, 0.005);
}

}  // namespace
}  // namespace tavrin::soil_column
