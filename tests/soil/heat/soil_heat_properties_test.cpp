#include "soil/heat/soil_heat_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_boundary.h"

// References: the geometric-mean conductivity of Johansen (1975) and the
// heat capacity of de Vries (1963), evaluated by hand from their published
// forms with the section's default constants (lambda_w 0.5562, lambda_i
// 2.33, air 0.0262 W/(m K); c_w 4187, c_i 2090 .. 1940 J/(kg K); dry soil
// 1500 kg/m3 x 800 J/(kg K)).

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

struct PropertyCase {
  const char* name;
  double porosity, solidConductivity, theta, residual, temperature;
  double conductivity;  // expected [W/(m K)]
  double capacity;      // expected [J/(m3 K)], < 0: not checked
  double tolerance;     // relative
};

TEST(SoilHeatProperties, ConductivityAndCapacityAgainstTheirPublishedForms) {
  const PropertyCase cases[] = {
      // saturated: 0.58^0.55 0.5562^0.45
      {"saturated unfrozen", 0.45, 0.58, 0.45, 0.0, 5.0, 0.56917, 0.45 * 4187e3 + 1.2e6, 2e-5},
      // saturated, all ice (steep curve, -8 deg C): 0.58^0.55 2.33^0.45
      {"saturated frozen", 0.45, 0.58, 0.45, 0.0, -8.0, 1.08442, -1.0, 3e-3},
      // e = 0.75: 0.0262 0.25 + 0.75 0.58^(0.55/0.75) 0.5562^(0.2/0.75)
      {"unsaturated unfrozen", 0.45, 0.58, 0.2, 0.0, 5.0, 0.43672, 0.2 * 4187e3 + 1.2e6, 2e-5},
      {"theta 0.3 unfrozen", 0.45, 0.58, 0.3, 0.0, 5.0, -1.0, 2456100.0, 1e-12},
      // quartz-rich saturated soil of the sinusoid check: 2^0.6 0.5562^0.4
      {"sinusoid soil", 0.4, 2.0, 0.4, 0.0, 10.0, 1.1987, 2.8748e6, 5e-5},
      // frozen sand of the Stefan check: 0.58^0.6 2.33^0.4, ice at 0 deg C
      {"Stefan sand frozen", 0.4, 0.58, 0.4, 0.0, -10.0, 1.0116, -1.0, 2e-3},
      // freezing with theta = theta_r (the point depressed to nearly -10 deg C
      // at no relative water content): water, ice and dry soil only
      {"no latent term at theta_r", 0.4, 0.58, 0.1, 0.1, -9.99, -1.0, -1.0, 0.0},
  };
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeatSoil soil;
    soil.porosity = c.porosity;
    soil.solidConductivity = c.solidConductivity;
    soil.residual = c.residual;
    HeatColumnFixture column(soil, {0.1}, c.theta);
    const std::vector<double> t = {0.0, c.temperature};
    HeatWorkArrays& work = column.Work();
    ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), work.Properties());
    if (c.conductivity > 0.0) {
      EXPECT_NEAR(work.Conductivity()[1], c.conductivity, c.conductivity * c.tolerance);
    }
    if (c.capacity > 0.0) {
      EXPECT_NEAR(work.Capacity()[1], c.capacity, c.capacity * c.tolerance + 1e-6);
    }
    if (c.residual > 0.0) {
      EXPECT_EQ(work.Properties().latent[1], 0.0);
      double slope[2] = {0.0, 0.0};
      column.Soil().GetCapacity(slope, t.data(), column.Theta().data());
      ASSERT_GT(slope[1], 0.0);  // the layer is freezing: only theta = theta_r removes the term
      const double f = work.Liquid()[1];
      ASSERT_LT(f, 1.0);
      const double ice = (c.temperature / -20.0) * 1940.0 + (c.temperature / 20.0 + 1.0) * 2090.0;
      EXPECT_NEAR(work.Capacity()[1], c.theta * 1000.0 * (f * 4187.0 + (1.0 - f) * ice) + 1.2e6, 1e-6);
    }
  }
}

TEST(SoilHeatProperties, IceCapacityRunsLinearlyFromZeroToMinusTwenty) {
  // A dry-free, fully frozen layer: Cv - 1.2e6 = theta rho_w c_i(T).
  HeatSoil soil;
  soil.alpha = 50.0;  // freezes completely within a few tenths of a degree
  HeatColumnFixture column(soil, {0.1}, 0.4);
  struct {
    double temperature, ice;
  } cases[] = {{-5.0, 2052.5}, {-10.0, 2015.0}, {-20.0, 1940.0}, {-30.0, 1940.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temperature);
    const std::vector<double> t = {0.0, c.temperature};
    HeatWorkArrays& work = column.Work();
    ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), work.Properties());
    const double f = work.Liquid()[1];
    const double expected = 0.4 * 1000.0 * (f * 4187.0 + (1.0 - f) * c.ice) + 1.2e6 + work.Properties().latent[1];
    EXPECT_NEAR(work.Capacity()[1], expected, 1e-6);
    EXPECT_LT(f, 0.01);
  }
}

TEST(SoilHeatProperties, SteepFreezingCurveFreezesMostWaterByHalfADegree) {
  // van Genuchten with the head axis scaled by 1.22:
  //   F(T) = (1 + (1.22 alpha |T|)^n)^-m,  alpha 14.5, n 2.68
  HeatColumnFixture column(HeatSoil{}, {0.1}, 0.4);
  const std::vector<double> t = {0.0, -0.5};
  HeatWorkArrays& work = column.Work();
  ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), work.Properties());
  const double m = 1.0 - 1.0 / 2.68;
  const double closedForm = std::pow(1.0 + std::pow(1.22 * 14.5 * 0.5, 2.68), -m);
  EXPECT_NEAR(work.Liquid()[1], closedForm, 1e-4);
  EXPECT_LT(work.Liquid()[1], 0.03);
  // The latent term is L rho_w theta |dF/dT| of the closed form.
  const double u = 1.22 * 14.5 * 0.5;
  const double slope = m * 2.68 * 14.5 * 1.22 * std::pow(u, 2.68 - 1.0) * std::pow(1.0 + std::pow(u, 2.68), -m - 1.0);
  EXPECT_NEAR(work.Properties().latent[1], 334000.0 * 1000.0 * 0.4 * slope, 334000.0 * 1000.0 * 0.4 * slope * 2e-3);
}

TEST(SoilHeatProperties, ThermalDefaultsReplaceOnlyNegativeValues) {
  HeatColumnFixture column(HeatSoil{}, {0.1, 0.2}, 0.3);
  SoilTableEntry& soil = column.Soil();
  soil.DryDensity = {0.0, 0.0, -1.0};
  soil.DryHeatCapacity = {0.0, 700.0, -1.0};
  soil.DryThermalConduct = {0.0, -1.0, 0.0};
  soil.KMinFrozenSoil = -1.0;
  HeatSettings settings;
  settings.rhoDrySoil = 1600.0;
  settings.kMin = 3e-10;
  ApplyThermalDefaults(soil, settings);
  EXPECT_EQ(soil.DryDensity[1], 0.0);
  EXPECT_EQ(soil.DryDensity[2], 1600.0);
  EXPECT_EQ(soil.DryHeatCapacity[1], 700.0);
  EXPECT_EQ(soil.DryHeatCapacity[2], 800.0);
  EXPECT_EQ(soil.DryThermalConduct[1], 0.58);
  EXPECT_EQ(soil.DryThermalConduct[2], 0.0);
  EXPECT_EQ(soil.KMinFrozenSoil, 3e-10);
  soil.KMinFrozenSoil = 0.0;
  ApplyThermalDefaults(soil, settings);
  EXPECT_EQ(soil.KMinFrozenSoil, 0.0);
}

TEST(SoilHeatBoundary, NFactorOfTheDayOrOfFreezingAndThawing) {
  HeatSettings settings;
  settings.nFactorFreezing = 0.7;
  settings.nFactorThawing = 1.1;
  struct {
    LandUseNFactors landUse;
    double air, expected;
  } cases[] = {
      {{0.0, 0.3, 0.9}, -5.0, 0.0},                                    // the day's 0 is a value, not "none"
      {{0.8, 0.3, 0.9}, 5.0, 0.8},     {{-1.0, 0.3, 0.9}, -0.1, 0.3},  // freezing below 0 deg C
      {{-1.0, 0.3, 0.9}, 0.0, 0.9},                                    // thawing at and above
      {{-1.0, -1.0, -1.0}, -2.0, 0.7},                                 // the section's values when not given
      {{-1.0, -1.0, -1.0}, 2.0, 1.1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SurfaceNFactor(c.landUse, c.air, settings), c.expected) << c.air << " " << c.landUse.day;
  }
  HeatBoundary boundary;
  boundary.airTemperature = 7.0;
  EXPECT_EQ(InfiltrationTemperature(boundary), 7.0);
  boundary.snowCover = true;
  EXPECT_EQ(InfiltrationTemperature(boundary), 0.0);
  boundary.lowerTemperature = 3.0;
  EXPECT_EQ(ImplicitLowerTemperature(boundary, -2.0, 0.2, 1.5), 3.0);
  boundary.fluxBoundary = true;
  boundary.lowerHeatFlux = 0.0;
  EXPECT_EQ(ImplicitLowerTemperature(boundary, -2.0, 0.2, 1.5), -2.0);
  boundary.lowerHeatFlux = 0.06;
  EXPECT_DOUBLE_EQ(ImplicitLowerTemperature(boundary, -2.0, 0.2, 1.5), -2.0 + 0.06 * 0.2 / 3.0);
}

// The heat steps of a water step evaluate the properties from terms made
// once per water step and keep the conductivities whose liquid fraction
// did not change; every value must equal, bit for bit, the evaluation from
// scratch. Temperatures run through thawed, freezing and deep-frozen states,
// the table ends (0 and -10 deg C) and repeated states that keep the
// conductivity; the water contents cover theta_r, unsaturated, nearly and
// fully saturated layers, and change between the two water steps.
TEST(SoilHeatProperties, WaterStepEvaluationEqualsTheEvaluationFromScratchBitForBit) {
  HeatSoil soil;
  soil.residual = 0.05;
  HeatColumnFixture column(soil, UniformLayers(6, 0.1), 0.2);
  HeatWorkArrays reference(column.Layers());
  HeatWorkArrays& work = column.Work();
  const std::vector<std::vector<double>> waterSteps = {{0.0, 0.05, 0.2, 0.395, 0.4, 0.3, 0.12},
                                                       {0.0, 0.3, 0.05, 0.4, 0.2, 0.395, 0.39}};
  const double surfaceTemperatures[] = {3.0,   3.0,   0.0,   -0.05, -0.05, -0.4,  -2.5,
                                        -10.0, -10.0, -14.0, -20.0, -26.0, -26.0, 1.0};
  auto same = [](std::span<const double> a, std::span<const double> b, int n) {
    for (int j = 1; j <= n; ++j) {
      if (std::bit_cast<std::uint64_t>(a[j]) != std::bit_cast<std::uint64_t>(b[j])) return false;
    }
    return true;
  };
  const int n = column.Layers();
  for (const std::vector<double>& theta : waterSteps) {
    column.Theta() = theta;
    PrepareWaterStep(column.Soil(), column.Factors(), column.Settings(), column.Theta(), work.WaterStep());
    bool sameWater = false;
    for (const double surface : surfaceTemperatures) {
      SCOPED_TRACE(surface);
      std::vector<double> t(static_cast<std::size_t>(n) + 1, 0.0);
      for (int j = 1; j <= n; ++j) t[j] = surface * (1.0 - 0.1 * (j - 1));
      ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), reference.Properties());
      WaterStepThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(),
                                 work.WaterStep(), work.Properties(), sameWater, n);
      sameWater = true;
      EXPECT_TRUE(same(work.Liquid(), reference.Liquid(), n));
      EXPECT_TRUE(same(work.Properties().latent, reference.Properties().latent, n));
      EXPECT_TRUE(same(work.Capacity(), reference.Capacity(), n));
      EXPECT_TRUE(same(work.Conductivity(), reference.Conductivity(), n));
    }
  }
  // A pass over the upper layers only (the others kept above freezing)
  // gives them their values and leaves the rest as they were.
  {
    std::vector<double> t(static_cast<std::size_t>(n) + 1, 2.0);
    t[1] = -0.4;
    t[2] = -2.5;
    t[3] = -12.0;
    ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), reference.Properties());
    const ThermalPropertyArrays out = work.Properties();
    for (const std::span<double> values : {out.liquid, out.latent, out.capacity, out.conductivity}) {
      std::fill(values.begin(), values.end(), -7.0);
    }
    const int last = 3;
    WaterStepThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(),
                               work.WaterStep(), out, false, last);
    EXPECT_TRUE(same(work.Liquid(), reference.Liquid(), last));
    EXPECT_TRUE(same(work.Capacity(), reference.Capacity(), last));
    EXPECT_TRUE(same(work.Conductivity(), reference.Conductivity(), last));
    for (int j = last + 1; j <= n; ++j) {
      EXPECT_EQ(work.Liquid()[j], -7.0) << j;
      EXPECT_EQ(work.Conductivity()[j], -7.0) << j;
    }
    EXPECT_EQ(work.Liquid()[0], -7.0);
  }
  // The cases reach what they are meant to: a layer partly frozen and one
  // with no latent term, in the last frozen state.
  const std::vector<double> t(static_cast<std::size_t>(n) + 1, -0.4);
  ThermalProperties(column.Soil(), column.Factors(), column.Settings(), t, column.Theta(), reference.Properties());
  EXPECT_GT(reference.Liquid()[1], 0.0);
  EXPECT_LT(reference.Liquid()[1], 1.0);
  EXPECT_EQ(reference.Properties().latent[2], 0.0);
  EXPECT_GT(reference.Properties().latent[1], 0.0);
}

}  // namespace
}  // namespace tavrin::heat
