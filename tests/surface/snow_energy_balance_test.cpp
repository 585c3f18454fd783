#include "surface/snow_energy_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "surface/snow_cell_physics.h"

namespace tavrin::snow {
namespace {

constexpr double kNodata = -9999.0;

EnergyBalanceForcing Forcing(double t, double h, double minutes) {
  EnergyBalanceForcing f;
  f.airTemperature = t;
  f.humidity = h;
  f.cloudiness = 0.5;
  f.globalRadiation = 0.0;
  f.albedo = 0.7;
  f.windSpeed = 2.0;
  f.elevation = 500.0;
  f.timeStep = minutes;
  return f;
}

TEST(VaporPressureTest, MagnusOverIceAtMinusTenDegrees) {
  // Magnus over ice (Murray 1967 form 2.5946, Sonntag WMO-No. 8 2.5987).
  EXPECT_NEAR(MagnusIce(-10.0), 2.597, 5e-4);
  EXPECT_NEAR(MagnusIce(0.0), 6.1071, 1e-12);
  EXPECT_NEAR(AirSaturationVaporPressure(5.0), 8.7290, 5e-4);  // over water above the melting point
}

TEST(WetBulbTest, FixedSearchEndsWhereItsStepRuleLeavesIt) {
  // The search of 15 passes, not the psychrometric root (-3.942 deg C here).
  const double e = AirSaturationVaporPressure(1.0) * 0.3;
  EXPECT_NEAR(WetBulbTemperature(1.0, e, 2500.0), -2.347, 5e-4);
  EXPECT_GT(WetBulbTemperature(5.0, AirSaturationVaporPressure(5.0) * 0.8, 500.0), 0.0);
}

// Warm case of method 5: T 5, h 0.8, n 0.5, no precipitation, albedo 0.7,
// G 3000 Wh/m2 per day, u 2, dt 1440, 50 mm of solid snow at 273.16 K, z 500:
//   S = 0.3 * 3000 * 60 / 1440 = 37.5, Lin = 262.62, Lout = -315.68,
//   H = 18.85 * 0.376 * 5 = 35.44, L = 32.82 * 0.376 * (6.983 - 6.1071) = 10.81,
//   Q = 31.68 W/m2; melt = Q 86400 w / 337500.
TEST(WarmCaseTest, MeltIsLinearInTheWeightOfThePart) {
  for (const double weight : {1.0, 0.5}) {
    EnergyBalanceForcing f = Forcing(5.0, 0.8, 1440.0);
    f.globalRadiation = 3000.0;
    EnergyPack pack{50.0, 0.0, 50.0, kMeltingPoint, 0.0};
    const EnergyBalanceResult r = WarmCaseEnergyBalance(f, false, 0.0, weight, pack);
    EXPECT_NEAR(r.residual, 31.68, 0.01);
    EXPECT_NEAR(r.melt, 8.110 * weight, 2e-3) << "weight " << weight;
    EXPECT_EQ(r.evaporation, 0.0);  // moist air: condensation is not reported
    EXPECT_EQ(pack.snowTemperature, kMeltingPoint);
    EXPECT_EQ(pack.surfaceTemperature, kMeltingPoint);
    EXPECT_EQ(pack.solid, 50.0);  // the caller takes the melt
  }
}

// Table of the energy-balance cases.
TEST(EnergyBalanceTest, CasesOfTheColdAndWarmBalance) {
  // Cold iteration without a surface grid: Ts within [TK - 13, 273.16], at most 150 corrections.
  for (const double t : {-30.0, -15.0, -5.0, -0.5, 0.0}) {
    for (const double h : {0.2, 0.6, 1.0}) {
      for (const double g : {0.0, 2000.0, 8000.0}) {
        EnergyBalanceForcing f = Forcing(t, h, 60.0);
        f.globalRadiation = g / 24.0;
        EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
        const EnergyBalanceResult r = ColdCaseEnergyBalance(f, false, 0.0, 1.0, pack);
        const double tk = t + kMeltingPoint;
        EXPECT_LE(r.corrections, kMaxSurfaceCorrections);
        EXPECT_GE(pack.surfaceTemperature, tk - 13.0 - 1e-12) << t << " " << h << " " << g;
        EXPECT_LE(pack.surfaceTemperature, kMeltingPoint);
        EXPECT_NEAR(pack.solid + pack.liquid, 30.0 - r.evaporation, 1e-12);
      }
    }
  }
  {
    // A residual that never comes near 0 (NaN from a negative humidity) stops after 150 corrections.
    EnergyBalanceForcing f = Forcing(-5.0, -1.0, 60.0);
    EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
    EXPECT_EQ(ColdCaseEnergyBalance(f, false, 0.0, 1.0, pack).corrections, kMaxSurfaceCorrections);
  }
  {
    // With a surface grid the iteration corrects Ts once.
    EnergyBalanceForcing f = Forcing(-5.0, 0.6, 60.0);
    EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
    EXPECT_EQ(ColdCaseEnergyBalance(f, true, 260.0, 1.0, pack).corrections, 1);
  }
  {
    // Liquid water in the pack: Ts is 273.16 and one residual is evaluated; a negative residual refreezes.
    EnergyBalanceForcing f = Forcing(-5.0, 0.6, 60.0);
    EnergyPack pack{30.0, 2.0, 32.0, 273.0, 0.0};
    const EnergyBalanceResult r = ColdCaseEnergyBalance(f, false, 0.0, 1.0, pack);
    EXPECT_EQ(r.corrections, 0);
    EXPECT_EQ(pack.surfaceTemperature, kMeltingPoint);
    ASSERT_LT(r.residual, 0.0);
    const double refrozen = -r.residual * 3600.0 / kLatentFusion;
    EXPECT_NEAR(pack.liquid, 2.0 - refrozen, 1e-12);
    EXPECT_NEAR(pack.solid + pack.liquid, 32.0 - r.evaporation, 1e-12);
  }
  {
    // Warm case in dry air (wet bulb below 0): no melt; the heat above the melting point sublimates.
    EnergyBalanceForcing f = Forcing(0.5, 0.1, 1440.0);
    f.globalRadiation = 6000.0;
    f.albedo = 0.3;
    EnergyPack pack{50.0, 0.0, 50.0, kMeltingPoint, 0.0};
    ASSERT_LT(WetBulbTemperature(0.5, AirSaturationVaporPressure(0.5) * 0.1, 500.0), 0.0);
    const EnergyBalanceResult r = WarmCaseEnergyBalance(f, false, 0.0, 1.0, pack);
    ASSERT_GT(r.residual, 0.0);
    EXPECT_EQ(r.melt, 0.0);
    double latent = 0.0;
    EnergyResidual(f, kMeltingPoint, kMeltingSurfaceVaporPressure, latent);
    const double heat = r.residual * 86400.0;  // (Tsn - 273.16) 2100 solid
    const double expected = -(latent * 86400.0 / kLatentSublimation - heat / kLatentSublimation);
    EXPECT_NEAR(r.evaporation, expected, 1e-9);
    EXPECT_NEAR(pack.solid, 50.0 - r.evaporation, 1e-9);
  }
}

// Sublimation in the cold case: dry air takes snow, moist air over a
// colder surface deposits it, and the reported evaporation is what the
// pack lost. Daily step, u 2 m/s (f(u) = 0.376), no precipitation, G 0;
// Magnus over ice es(T) = 6.1071 exp(22.4429 T / (T + 272.44)) hPa.
TEST(ColdCaseTest, DryAirSublimatesAndMoistAirDepositsByHandValues) {
  const double fu = 0.098 * 2.0 + 0.18;
  const auto magnus = [](double t) { return 6.1071 * std::exp(22.4429 * t / (t + 272.44)); };
  {
    // T -12, h 0.7, water in the pack: the surface is at the melting point,
    // e = 0.7 es(-12) = 1.51999 hPa, L = 32.82 f(u) (e - 6.1071) = -56.606 W/m2,
    // E = L 86400 / 2835500 = -1.72485 mm. The residual is far below 0, so
    // all 2 mm of liquid water refreeze.
    EnergyBalanceForcing f = Forcing(-12.0, 0.7, 1440.0);
    EnergyPack pack{30.0, 2.0, 32.0, 270.0, 0.0};
    const EnergyBalanceResult r = ColdCaseEnergyBalance(f, false, 0.0, 1.0, pack);
    EXPECT_NEAR(r.evaporation, 1.72485, 1e-5);
    EXPECT_NEAR(r.evaporation, -32.82 * fu * (0.7 * magnus(-12.0) - 6.1071) * 86400.0 / kLatentSublimation, 1e-12);
    EXPECT_EQ(pack.liquid, 0.0);
    EXPECT_NEAR(pack.solid, 32.0 - 1.72485, 1e-5);
    EXPECT_NEAR(pack.solid + pack.liquid, 32.0 - r.evaporation, 1e-12);
  }
  {
    // The same day on a dry pack: the surface temperature comes from the
    // search; the latent flux at that temperature gives E.
    EnergyBalanceForcing f = Forcing(-12.0, 0.7, 1440.0);
    f.globalRadiation = 3000.0;
    EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
    const EnergyBalanceResult r = ColdCaseEnergyBalance(f, false, 0.0, 1.0, pack);
    const double latent = 32.82 * fu * (0.7 * magnus(-12.0) - magnus(pack.surfaceTemperature - kMeltingPoint));
    ASSERT_LT(latent, 0.0) << "the surface must be warmer than the dew point of the air";
    EXPECT_NEAR(r.evaporation, -latent * 86400.0 / kLatentSublimation, 1e-9);
    EXPECT_GT(r.evaporation, 0.0);
    EXPECT_NEAR(pack.solid, 30.0 - r.evaporation, 1e-12);
  }
  {
    // Saturated air at -5 over a surface grid at 263.16 K (one correction;
    // L of the evaluation at the grid's temperature): e = es(-5) = 4.01431,
    // esurf = es(-10) = 2.59682, L = 17.4922 W/m2, E = +0.53300 mm of rime.
    EnergyBalanceForcing f = Forcing(-5.0, 1.0, 1440.0);
    EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
    const EnergyBalanceResult r = ColdCaseEnergyBalance(f, true, 263.16, 1.0, pack);
    EXPECT_EQ(r.corrections, 1);
    EXPECT_NEAR(r.evaporation, -0.53300, 1e-5);
    EXPECT_NEAR(r.evaporation, -32.82 * fu * (magnus(-5.0) - magnus(-10.0)) * 86400.0 / kLatentSublimation, 1e-12);
    EXPECT_NEAR(pack.solid, 30.0 + 0.53300, 1e-5);
    EXPECT_NEAR(pack.solid + pack.liquid, 30.0 - r.evaporation, 1e-12);
  }
  {
    // Half a day takes half of it.
    EnergyBalanceForcing f = Forcing(-5.0, 1.0, 1440.0);
    EnergyPack pack{30.0, 0.0, 30.0, 265.0, 0.0};
    EXPECT_NEAR(ColdCaseEnergyBalance(f, true, 263.16, 0.5, pack).evaporation, -0.26650, 1e-5);
  }
}

TEST(EnergyBalanceTest, EmptiedPackGetsNodataTemperatures) {
  SnowCellParameters p;
  p.method = 5;
  p.timeStep = 1440.0;
  p.nodata = kNodata;
  SnowCellForcing f;
  f.airTemperature = -5.0;
  // Dry air: sublimation takes the whole thin pack.
  f.airHumidity = 0.1;
  f.windSpeed = 10.0;
  f.cloudiness = 0.5;
  f.albedo = 0.8;
  SnowCellState s{0.01, 0.0, 0.01, 265.0, 265.0};
  const SnowCellResult r = SnowModelCell(p, f, SplitPrecipitation(p, f), 1.0, s);
  EXPECT_EQ(s.solid, 0.0);
  EXPECT_EQ(s.liquid, 0.0);
  EXPECT_NEAR(r.evaporation, 0.01, 1e-15);
  EXPECT_EQ(s.snowTemperature, kNodata);
  EXPECT_EQ(s.surfaceTemperature, kNodata);
}

TEST(EnergyBalanceTest, NodataSurfaceGridCellUsesTheCellsOwnSurfaceTemperature) {
  SnowCellParameters p;
  p.method = 5;
  p.timeStep = 60.0;
  p.nodata = kNodata;
  SnowCellForcing f;
  f.airTemperature = 3.0;
  f.airHumidity = 0.6;
  f.hasSurfaceTemperatureGrid = true;
  f.surfaceTemperatureGrid = kNodata;
  SnowCellState s{20.0, 0.0, 20.0, 272.0, 271.0};
  SnowModelCell(p, f, SplitPrecipitation(p, f), 1.0, s);
  EXPECT_EQ(s.surfaceTemperature, 271.0);  // not -9999 + 273.16
  f.surfaceTemperatureGrid = -2.0;          // degrees Celsius
  SnowModelCell(p, f, SplitPrecipitation(p, f), 1.0, s);
  EXPECT_DOUBLE_EQ(s.surfaceTemperature, 271.16);
}

}  // namespace
}  // namespace tavrin::snow
