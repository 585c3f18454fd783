#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_step.h"

// The freezing front of a saturated sand at 0 deg C whose surface is held
// at -5 deg C, against Neumann's one-phase solution of the Stefan problem
// (Carslaw and Jaeger 1959, 11.2): X = 2 mu sqrt(kappa_f t) with
//   mu exp(mu^2) erf(mu) = St / sqrt(pi),  St = Cv_f dT / (L rho_w theta).
// The latent heat enters only through the apparent heat capacity of the
// liquid-fraction curve, so the front tests the whole freezing chain.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

constexpr double kDay = 86400.0;

// Root of mu exp(mu^2) erf(mu) = St / sqrt(pi) by bisection.
double NeumannMu(double stefan) {
  double low = 0.0;
  double high = 2.0;
  const double target = stefan / std::sqrt(std::numbers::pi);
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (mid * std::exp(mid * mid) * std::erf(mid) < target ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

// Temperature at which half the water of the steep curve is frozen:
// F = (1 + (1.22 alpha |T|)^n)^-m = 0.5.
double HalfFrozenTemperature() {
  const double n = 2.68;
  const double m = 1.0 - 1.0 / n;
  return -std::pow(std::pow(2.0, 1.0 / m) - 1.0, 1.0 / n) / (1.22 * 14.5);
}

// Depth at which the profile crosses the temperature, between the layer
// middles (the first crossing from the surface).
double CrossingDepth(const HeatColumnFixture& column, const std::vector<double>& t, double value) {
  for (int j = 1; j < column.Layers(); ++j) {
    if (t[j] <= value && t[j + 1] > value) {
      const double share = (value - t[j]) / (t[j + 1] - t[j]);
      return column.MiddleDepth(j) + share * (column.MiddleDepth(j + 1) - column.MiddleDepth(j));
    }
  }
  return std::nan("");
}

TEST(SoilHeatFreezing, FrontFollowsNeumannsSolution) {
  // phi 0.4, lambda_s 0.58: frozen lambda 1.0116 W/(m K), frozen Cv 2.036e6
  // J/(m3 K), latent heat 1.336e8 J/m3, St = 0.076.
  const double frozenConductivity = 1.0116;
  const double frozenCapacity = 2.036e6;
  const double stefan = frozenCapacity * 5.0 / (334000.0 * 1000.0 * 0.4);
  ASSERT_NEAR(stefan, 0.076, 5e-4);
  const double mu = NeumannMu(stefan);
  const double kappa = frozenConductivity / frozenCapacity;
  const double front10 = 2.0 * mu * std::sqrt(kappa * 10.0 * kDay);
  const double front40 = 2.0 * mu * std::sqrt(kappa * 40.0 * kDay);
  EXPECT_NEAR(front10, 0.253, 2e-3);
  EXPECT_NEAR(front40, 0.505, 3e-3);
  const struct {
    const char* name;
    int method;
    double step;
  } schemes[] = {{"explicit", 1, 60.0}, {"implicit", 11, 300.0}};
  for (const auto& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    HeatSettings settings;
    settings.method = scheme.method;
    HeatColumnFixture column(HeatSoil{}, UniformLayers(100, 0.01), 0.4, settings);
    std::vector<double> t(101, 0.0);
    HeatBoundary boundary;
    boundary.airTemperature = -5.0;
    boundary.lowerTemperature = 0.0;
    const int stepsPerDay = static_cast<int>(kDay / scheme.step);
    HeatBalance run;
    RunHeatSteps(column.Column(), settings, boundary, {}, 10 * stepsPerDay, scheme.step, t, column.Work(), &run);
    const double x10 = CrossingDepth(column, t, HalfFrozenTemperature());
    RunHeatSteps(column.Column(), settings, boundary, {}, 30 * stepsPerDay, scheme.step, t, column.Work(), &run);
    const double x40 = CrossingDepth(column, t, HalfFrozenTemperature());
    EXPECT_NEAR(x10, front10, 0.1 * front10);
    EXPECT_NEAR(x40, front40, 0.1 * front40);
    EXPECT_NEAR(x40 / x10, 2.0, 0.1);  // grows as sqrt(t)
    EXPECT_LE(std::fabs(run.Residual()), 1e-9 * run.Scale()) << run.stored << " " << run.surface << " " << run.limiter;
  }
}

TEST(SoilHeatFreezing, StoredHeatOfAFreezingStepHoldsTheLatentHeat) {
  // A saturated layer cooled through the freezing range: the heat the step
  // takes out (by the balance) against the sensible and the latent change
  // of the water that froze, L rho_w theta (F_old - F_new).
  HeatSettings settings;
  settings.method = 11;
  HeatColumnFixture column(HeatSoil{}, UniformLayers(10, 0.02), 0.4, settings);
  std::vector<double> t(11, -0.05);
  HeatBoundary boundary;
  boundary.airTemperature = -5.0;
  boundary.lowerTemperature = -0.05;
  HeatBalance balance;
  std::vector<double> before = t;
  RunHeatSteps(column.Column(), settings, boundary, {}, 1, 60.0, t, column.Work(), &balance);
  EXPECT_LE(std::fabs(balance.Residual()), 1e-10 * balance.Scale());
  EXPECT_LT(balance.stored, 0.0);
  // Liquid fractions before and after from the closed form of the curve.
  const double n = 2.68;
  const double m = 1.0 - 1.0 / n;
  auto liquid = [&](double temperature) {
    return temperature >= 0.0 ? 1.0 : std::pow(1.0 + std::pow(1.22 * 14.5 * -temperature, n), -m);
  };
  double latent = 0.0;
  for (int j = 1; j <= 10; ++j) latent += 334000.0 * 1000.0 * 0.4 * (liquid(t[j]) - liquid(before[j])) * 0.02;
  EXPECT_LT(latent, 0.0);
  // The apparent capacity is linear in the step: most of the stored change
  // is latent heat and it agrees with the curve to a few per cent.
  EXPECT_NEAR(balance.stored, latent, 0.1 * std::fabs(latent));
}

}  // namespace
}  // namespace tavrin::heat
