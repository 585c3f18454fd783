#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soil/column/external_groundwater_table.h"
#include "soil/column/soil_column.h"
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
// bottom: the bottom layer keeps its head at the table (the column never
// updates the head of its last layer), and an external table imposed every
// sub-step in the middle of that layer takes off the water that arrives.
// Sub-steps of 1 minute keep what arrives in one sub-step within the
// bottom layer's room.
struct SrivastavaYeh {
  static constexpr double kKs = 0.01 / kSecondsPerHour;  // [m/s]
  static constexpr double kAlpha = 10.0;                   // [1/m]

  explicit SrivastavaYeh(int layers) : column(GardnerSoil(layers, 1.0 / layers, 0.40, 0.06, kKs, kAlpha)) {
    column.surface = 1.0;
    const int n = column.n;
    for (int k = 0; k <= n; ++k) column.z[static_cast<std::size_t>(k)] = 1.0 - k * (1.0 / layers);
    column.z[static_cast<std::size_t>(n)] = 0.0;
    const double fieldCapacity = column.soil.GetTheta(n, 3.45);
    heldTable = 0.5 * column.soil.thickness[n];
    for (int k = 1; k < n; ++k) column.theta[k] = column.soil.GetTheta(k, column.Mid(k));
    column.theta[n] = fieldCapacity + 0.5 * (0.40 - fieldCapacity);
    for (int k = 1; k <= n; ++k) column.h[k] = 0.0;
    column.state.groundwaterLevel = n;
    column.state.groundwaterDistance = heldTable - 1.0;
    column.state.thetaInTableLayer = fieldCapacity;
    column.settings.externalTableActive = true;
    column.settings.subSteps = kSubSteps;
  }

  static constexpr int kSubSteps = 60;

  void Run(int hours) {
    for (int i = 0; i < hours * kSubSteps; ++i) {
      ExternalTableCell cell;
      cell.z = column.z.data();
      cell.theta = column.theta.data();
      cell.groundwaterLevel = column.state.groundwaterLevel;
      cell.groundwaterDistance = column.state.groundwaterDistance;
      cell.externalTable = heldTable;
      ApplyExternalGWTableCell(column.soil, column.n, cell);
      column.state.groundwaterLevel = cell.groundwaterLevel;
      column.state.groundwaterDistance = cell.groundwaterDistance;
      column.Step();
    }
  }

  void SetFlux(double q) { column.in.waterInput = q * 1000.0 * kSecondsPerHour; }

  // Pressure head at the height above the table, linear between midpoints.
  double PressureHead(double height) const {
    const double elevation = height;  // the table lies at elevation 0
    for (int k = 1; k < column.n; ++k) {
      const double upper = column.Mid(k);
      const double lower = column.Mid(k + 1);
      if (elevation <= upper + 1e-12 && elevation >= lower - 1e-12) {
        const double f = (upper - elevation) / (upper - lower);
        return (column.h[k] - upper) * (1.0 - f) + (column.h[k + 1] - lower) * f;
      }
    }
    return 1.0;
  }

  Column column;
  double heldTable = 0.0;
};

TEST(SoilColumnReference, SteadyInfiltrationOverAWaterTableMatchesSrivastavaYeh) {
  // Top heads of the tabulated Gardner curve (quadrature of Darcy's law).
  const struct {
    double share, topHead;
  } cases[] = {{0.1, -0.2411}, {0.9, -0.0106}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "q = " << c.share << " Ks");
    SrivastavaYeh sy(20);
    sy.SetFlux(c.share * SrivastavaYeh::kKs);
    sy.Run(20 * 24);
    EXPECT_NEAR(sy.column.h[1] - sy.column.Mid(1), c.topHead, 0.002);
  }
}

TEST(SoilColumnReference, TransientAfterTheFluxStepMatchesTheSeriesSolution) {
  // psi [m] at 0.775 m and 0.975 m above the table after 1, 5 and 10 h.
  // Within 1 cm with 20 layers, except the top value after 1 h, which the
  // 20-layer column misses by 1.08 cm; the largest error of 40 layers is
  // smaller than that of 20. That miss is the layering of the front that
  // has just passed the top midpoint: it falls to 0.77, 0.49 and 0.36 cm
  // with 40, 80 and 160 layers, while sub-steps of 6 s instead of 60 s
  // move it by 0.5 mm and a bottom layer of half the thickness not at all.
  // The 1-hour value at 0.775 m still sits near the initial profile, which
  // the tabulated curve puts 1.0 cm drier than the closed form (-0.2401 m
  // against -0.2299 m by quadrature of Darcy's law), so more layers take it
  // towards an error of 0.8 cm, not towards 0.
  const struct {
    int hours;
    double at0775, at0975, bound0975;
  } reference[] = {{1, -0.2283, -0.0958, 0.012}, {5, -0.1154, -0.0367, 0.01}, {10, -0.0555, -0.0215, 0.01}};
  double largest[2] = {0.0, 0.0};
  for (const int layers : {20, 40}) {
    SCOPED_TRACE(::testing::Message() << layers << " layers");
    SrivastavaYeh sy(layers);
    sy.SetFlux(0.1 * SrivastavaYeh::kKs);
    sy.Run(20 * 24);
    sy.SetFlux(0.9 * SrivastavaYeh::kKs);
    int done = 0;
    for (const auto& r : reference) {
      sy.Run(r.hours - done);
      done = r.hours;
      SCOPED_TRACE(::testing::Message() << r.hours << " h");
      const double errors[] = {std::fabs(sy.PressureHead(0.775) - r.at0775),
                               std::fabs(sy.PressureHead(0.975) - r.at0975)};
      EXPECT_LT(errors[0], 0.01);
      EXPECT_LT(errors[1], layers == 20 ? r.bound0975 : 0.01);
      for (const double e : errors) largest[layers == 20 ? 0 : 1] = std::max(largest[layers == 20 ? 0 : 1], e);
    }
  }
  EXPECT_LT(largest[1], largest[0]);
}

// Vanderborght et al. (2005): van Genuchten alpha 0.15 1/cm, n 3, theta_r
// 0.045, theta_s 0.43, Ks 1 m/d, initial suction 4 m, top flux 1 m/d.
TEST(SoilColumnReference, WettingFrontIntoDrySandMovesAtTheMassBalanceSpeed) {
  const double ks = 1.0 / 86400.0;
  const int layers = 160;
  Column column(VanGenuchtenSoil(layers, 0.02, 0.43, 0.045, ks, 15.0, 3.0));
  column.settings.method = 3;
  column.settings.minDynamicStep = 60.0;
  column.settings.subSteps = 12;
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
  double runoff = 0.0;
  auto hours = [&](int count) {
    for (int i = 0; i < count * 12; ++i) runoff += column.Step().directflow;
  };
  hours(6);
  const double early = frontDepth();
  hours(18);
  const double late = frontDepth();
  EXPECT_LT(runoff, 0.02 * 1000.0);  // the top layer's storage correction turns away under 2 % of the day's 1 m
  const double speed = (late - early) / 0.75;
  EXPECT_NEAR(speed, 1.0 / (0.43 - thetaI), 0.05 * 2.60);
  EXPECT_NEAR(1.0 / (0.43 - thetaI), 2.60, 0.005);
}

}  // namespace
}  // namespace tavrin::soil_column
