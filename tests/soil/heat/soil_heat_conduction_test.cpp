#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "framework/parallel_rows.h"
#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_step.h"

// Conduction through a column against Carslaw and Jaeger (1959): the
// linear profile of steady conduction, the erfc response of a half-space
// to a step change of its surface temperature, and the damped, lagged
// daily wave under a sinusoidal surface temperature. Both schemes; the
// energy balance of every step closes.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

constexpr double kDay = 86400.0;  // [s]

// Saturated unfrozen soil: lambda = 2^0.6 0.5562^0.4 = 1.1987 W/(m K),
// Cv = 0.4 4.187e6 + 1.2e6 = 2.8748e6 J/(m3 K), kappa = 4.170e-7 m2/s.
HeatSoil QuartzSoil() {
  HeatSoil soil;
  soil.porosity = 0.4;
  soil.solidConductivity = 2.0;
  return soil;
}
constexpr double kQuartzDiffusivity = 1.1987 / 2.8748e6;

struct SchemeCase {
  const char* name;
  int method;
  double step;  // [s]
};
const SchemeCase kSchemes[] = {{"explicit", 1, 60.0}, {"implicit", 11, 60.0}};

HeatBoundary Boundary(double air, double nFactor, double lower) {
  HeatBoundary boundary;
  boundary.airTemperature = air;
  boundary.nFactor = nFactor;
  boundary.lowerTemperature = lower;
  return boundary;
}

void ExpectBalanceCloses(const HeatBalance& balance, double relative) {
  EXPECT_LE(std::fabs(balance.Residual()), relative * balance.Scale() + 1e-9)
      << "stored " << balance.stored << " surface " << balance.surface << " bottom " << balance.bottom
      << " limiter " << balance.limiter;
}

TEST(SoilHeatConduction, SteadyStateIsTheLinearProfileBetweenSurfaceAndLowerBoundary) {
  // Uneven layers of one soil: the series resistances dz/lambda add up to a
  // straight line between n T_air = 0.5 * 10 at the surface and 15 deg C at
  // the bottom of the column (1 m).
  const std::vector<double> layers = {0.05, 0.1, 0.15, 0.3, 0.4};
  for (const SchemeCase& scheme : {SchemeCase{"explicit", 1, 600.0}, SchemeCase{"implicit", 11, 3600.0}}) {
    SCOPED_TRACE(scheme.name);
    HeatSettings settings;
    settings.method = scheme.method;
    HeatColumnFixture column(HeatSoil{0.45, 0.0, 0.58}, layers, 0.3, settings);
    std::vector<double> t(layers.size() + 1, 8.0);
    const HeatBoundary boundary = Boundary(10.0, 0.5, 15.0);
    const int steps = static_cast<int>(200.0 * kDay / scheme.step);
    HeatBalance run;
    RunHeatSteps(column.Column(), settings, boundary, {}, steps, scheme.step, t, column.Work(), &run);
    for (int j = 1; j <= column.Layers(); ++j) {
      EXPECT_NEAR(t[j], 5.0 + 10.0 * column.MiddleDepth(j), 1e-6) << "layer " << j;
    }
    ExpectBalanceCloses(run, 1e-9);
  }
}

TEST(SoilHeatConduction, StepChangeAtTheSurfaceFollowsTheErfcSolution) {
  // T(z, t) = T0 + (Ts - T0) erfc(z / (2 sqrt(kappa t))), 10 -> 20 deg C.
  for (const SchemeCase& scheme : kSchemes) {
    SCOPED_TRACE(scheme.name);
    HeatSettings settings;
    settings.method = scheme.method;
    HeatColumnFixture column(QuartzSoil(), UniformLayers(150, 0.01), 0.4, settings);
    std::vector<double> t(151, 10.0);
    const double duration = 0.5 * kDay;
    HeatBalance run;
    RunHeatSteps(column.Column(), settings, Boundary(20.0, 1.0, 10.0), {}, static_cast<int>(duration / scheme.step),
                 scheme.step, t, column.Work(), &run);
    for (double depth : {0.025, 0.055, 0.105, 0.205, 0.305}) {
      const double expected = 10.0 + 10.0 * std::erfc(depth / (2.0 * std::sqrt(kQuartzDiffusivity * duration)));
      EXPECT_NEAR(column.TemperatureAt(t, depth), expected, 0.05) << "depth " << depth;
    }
    ExpectBalanceCloses(run, 1e-9);
  }
}

// Amplitude ratio and lag [s] of the daily wave at a depth, from the
// Fourier coefficients of the last day of samples.
struct Wave {
  double ratio;
  double lag;
};

TEST(SoilHeatConduction, DailySurfaceWaveIsDampedAndDelayedAsInAHalfSpace) {
  // Surface 10 + 5 sin(omega t): amplitude 5 exp(-z/d) and lag z/(d omega)
  // with the damping depth d = sqrt(2 kappa / omega) = 0.1071 m.
  const double omega = 2.0 * std::numbers::pi / kDay;
  const double damping = std::sqrt(2.0 * kQuartzDiffusivity / omega);
  ASSERT_NEAR(damping, 0.1071, 1e-4);
  for (const SchemeCase& scheme : kSchemes) {
    SCOPED_TRACE(scheme.name);
    HeatSettings settings;
    settings.method = scheme.method;
    HeatColumnFixture column(QuartzSoil(), UniformLayers(100, 0.01), 0.4, settings);
    std::vector<double> t(101, 10.0);
    const int stepsPerDay = static_cast<int>(kDay / scheme.step);
    const double depths[] = {0.1, 0.2};
    double cosSum[2] = {0.0, 0.0};
    double sinSum[2] = {0.0, 0.0};
    HeatBalance run;
    for (int day = 0; day < 5; ++day) {
      for (int i = 0; i < stepsPerDay; ++i) {
        const double time = (day * stepsPerDay + i + 0.5) * scheme.step;
        RunHeatSteps(column.Column(), settings, Boundary(10.0 + 5.0 * std::sin(omega * time), 1.0, 10.0), {}, 1,
                     scheme.step, t, column.Work(), &run);
        if (day < 4) continue;
        const double end = time + 0.5 * scheme.step;
        for (int k = 0; k < 2; ++k) {
          const double deviation = column.TemperatureAt(t, depths[k]) - 10.0;
          cosSum[k] += deviation * std::cos(omega * end);
          sinSum[k] += deviation * std::sin(omega * end);
        }
      }
    }
    for (int k = 0; k < 2; ++k) {
      const double a = 2.0 * cosSum[k] / stepsPerDay;
      const double b = 2.0 * sinSum[k] / stepsPerDay;
      const Wave wave{std::hypot(a, b) / 5.0, std::atan2(-a, b) / omega};
      const double ratio = std::exp(-depths[k] / damping);
      const double lag = depths[k] / (damping * omega);
      EXPECT_NEAR(wave.ratio, ratio, 0.05 * ratio) << "depth " << depths[k];
      EXPECT_NEAR(wave.lag, lag, 900.0) << "depth " << depths[k];
    }
    EXPECT_NEAR(std::exp(-0.1 / damping), 0.393, 1e-3);
    EXPECT_NEAR(0.2 / (damping * omega) / 3600.0, 7.13, 1e-2);
    ExpectBalanceCloses(run, 1e-9);
  }
}

TEST(SoilHeatConduction, OneLayerColumnCouplesToBothBoundaries) {
  // A single layer sees the surface and the lower boundary through half its
  // thickness each: T = (T_old + S T_s + F T_low) / (1 + S + F), S = F = 2 dt lambda / (dz^2 Cv).
  HeatSettings settings;
  settings.method = 11;
  HeatColumnFixture column(QuartzSoil(), {0.3}, 0.4, settings);
  std::vector<double> t = {0.0, 4.0};
  RunHeatSteps(column.Column(), settings, Boundary(12.0, 0.5, 10.0), {}, 1, 3600.0, t, column.Work(), nullptr);
  const double coupling = 2.0 * 3600.0 * 1.1987 / (0.3 * 0.3 * 2.8748e6);
  EXPECT_NEAR(t[1], (4.0 + coupling * 6.0 + coupling * 10.0) / (1.0 + 2.0 * coupling), 1e-4);
}

TEST(SoilHeatConduction, ColumnsGiveTheSameTemperaturesOnOneAndEightThreads) {
  HeatSettings settings;
  settings.method = 11;
  HeatColumnFixture column(QuartzSoil(), UniformLayers(20, 0.05), 0.35, settings);
  const int rows = 64;
  auto run = [&](int threads) {
    omp_set_num_threads(threads);
    SetFewestCellsForThreads(0);
    std::vector<std::vector<double>> t(rows, std::vector<double>(21, 4.0));
    ForEachRowInParallel(0, rows - 1, [&](int row) {
      HeatWorkArrays work(20);
      RunHeatSteps(column.Column(), settings, Boundary(-8.0 + 0.25 * row, 1.0, 3.0), {}, 48, 1800.0, t[row], work,
                   nullptr);
    });
    SetFewestCellsForThreads(row_loops::kFewestCellsForThreads);
    return t;
  };
  EXPECT_EQ(run(1), run(8));
}

}  // namespace
}  // namespace tavrin::heat
