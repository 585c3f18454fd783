#include "surface/penman_monteith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// Reference values of FAO-56 (Allen et al. 1998) and the hand computations
// of the module's own forms where they differ on purpose. Each row names its
// source; the tolerance covers the documented difference of the forms.
struct ComponentCase {
  std::string what;
  std::function<double()> value;
  double expected;
  double tolerance;
};

// FAO-56 Example 18 (Brussels, 6 July): Rn = 13.28 MJ/m2 = 3688.9 Wh/m2,
// T = 16.9 deg C, z = 100 m, u2 = 2.078 m/s, es - ea = 5.89 hPa, the
// reference surface (rs = 70 s/m, ra = 208 / u2 = 100.1 s/m) taken as one
// layer absorbing all energy: V = 1, L = 100. z0 = 0.02441 m gives
// 4.72 ln(20 / z0)^2 / (1 + 0.54 u) = 100.1 s/m.
LayerInputs Example18() {
  LayerInputs in;
  in.part = DayPart::kDay;
  in.share = 1.0;
  in.temperature = 16.9;
  in.airPressure = PressureFromElevation(100.0, 16.9);
  in.vaporPressure = 13.363;
  in.windSpeed = 2.078;
  in.netRadiation = 3688.9;
  in.cover = 1.0;
  in.leafArea = 100.0;
  in.canopyResistance = 70.0;
  in.interceptionResistance = 0.0;
  in.roughness = 0.02441;
  in.soilResistance = 100.0;
  return in;
}

PenmanMonteithConstants DailyNet() {
  PenmanMonteithConstants c;
  c.diffuseShare = 0.25;
  c.timeStepMinutes = 1440.0;
  c.netRadiationGiven = true;
  c.openWaterRoughness = 0.02441;
  return c;
}

TEST(PenmanMonteith, ComponentsAgainstFao56) {
  const std::vector<ComponentCase> cases = {
      // eq. 11: e0(20) = 0.6108 exp(17.27 T / (T + 237.3)) = 2.3383 kPa; the Magnus form here gives 23.380.
      {"saturation vapour pressure at 20 C", [] { return SaturationVaporPressure(20.0); }, 23.383, 0.005},
      // eq. 13: Delta(20) = 4098 e0 / (T + 237.3)^2 = 0.14474 kPa/K.
      {"slope of the vapour-pressure curve at 20 C", [] { return VaporPressureSlope(20.0); }, 1.4474, 0.0015},
      // eq. 8 with lambda(20) = 2.4538 MJ/kg: gamma = 1.013e-3 * 101.3 / (0.622 * 2.4538) = 0.06723 kPa/K;
      // the module takes c_p = 1.005 instead of 1.013 kJ/kg/K, so its gamma is 1.005 / 1.013 of it.
      {"psychrometric constant at 1013 hPa and 20 C", [] { return PsychrometricConstant(1013.0, 20.0); },
       0.6723 * 1.005 / 1.013, 0.0003},
      // eq. 7: 101.3 ((293 - 0.0065 z) / 293)^5.26 = 90.02 kPa at z = 1000 m.
      {"air pressure at 1000 m and 20 C", [] { return PressureFromElevation(1000.0, 20.0); }, 900.2, 1.5},
      // Annex 3: lambda(20) = 2.501 - 0.002361 T = 2.4538 MJ/kg = 681.61 Wh/m2 per mm.
      {"latent heat at 20 C", [] { return LatentHeat(20.0); }, 681.61, 0.15},
      // Thom and Oliver (1977): 4.72 ln(20 / 0.1)^2 / (1 + 0.54 * 2) = 4.72 * 28.072 / 2.08.
      {"aerodynamic resistance z0 = 0.1 m, u = 2 m/s", [] { return TopAerodynamicResistance(0.1, 2.0); }, 63.70, 0.01},
      // 4.72 ln(10)^2 / 2.08 = 12.031; above 2 m the forest constant 25 / 2.08 = 12.019.
      {"aerodynamic resistance z0 = 2 m", [] { return TopAerodynamicResistance(2.0, 2.0); }, 12.031, 0.001},
      {"aerodynamic resistance z0 = 2.5 m", [] { return TopAerodynamicResistance(2.5, 2.0); }, 12.019, 0.001},
      // The mass term alone (no energy, no surface resistance, DG from the module): eps / R_d = 0.622 / 286.8
      // with the deficit in Pa gives E = 86400 * 0.0021688 * 500 / 293.15 / 50 / (DG + 1) kg/m2 per day.
      {"aerodynamic term of a day, 5 hPa deficit, ra = 50 s/m",
       [] {
         LayerInputs in;
         in.temperature = 20.0;
         in.airPressure = 1013.0;
         in.vaporPressure = SaturationVaporPressure(20.0) - 5.0;
         in.cover = 0.0;
         in.leafArea = 0.0;
         in.canopyResistance = 0.0;
         in.lowest = false;
         in.windSpeed = (4.72 * std::pow(std::log(20.0 / 0.1), 2.0) / 50.0 - 1.0) / 0.54;
         in.roughness = 0.1;
         LayerCarry carry;
         PenmanMonteithConstants c = DailyNet();
         const double dg = VaporPressureSlope(20.0) / PsychrometricConstant(1013.0, 20.0);
         return LayerPenmanMonteith(c, in, carry).transpiration * (dg + 1.0);
       },
       86400.0 * 0.622 / 286.8 * 500.0 / 293.15 / 50.0, 0.001},
      // Example 18: FAO-56 gives 3.9 mm/day; its eq. 6 with the printed intermediate values gives 3.877.
      {"combination equation, FAO-56 Example 18",
       [] {
         LayerCarry carry;
         return LayerPenmanMonteith(DailyNet(), Example18(), carry).transpiration;
       },
       3.9, 0.005 * 3.9},
  };
  for (const ComponentCase& c : cases) EXPECT_NEAR(c.value(), c.expected, c.tolerance) << c.what;
}

// Hand values of Example 18 in the module's own forms (T = 16.9 C, z = 100 m):
// p = 1001.1 hPa, lambda = 683.53, R = 3688.9 / 683.53 = 5.3969 mm,
// Delta = 1.22022, gamma = 0.65735, DG = 1.8563, VPD = 5.8896 hPa,
// ra = 100.1, Q = 86400 * 0.216876 * 5.8896 / 290.05 / 100.1 = 3.8011 mm.
constexpr double kR = 5.3969;
constexpr double kDg = 1.8563;
constexpr double kQ = 3.8011;
constexpr double kRa = 100.1;

struct BranchCase {
  std::string what;
  std::function<void(LayerInputs&)> change;
  double transpiration;
  double interception;
  double soil;
};

TEST(PenmanMonteith, BranchesOfOneLayer) {
  const std::vector<BranchCase> cases = {
      {"reference surface: rs = 70 / (1 - 0.6^100) = 70", [](LayerInputs&) {},
       (kR * kDg + kQ) / (kDg + 1.0 + 70.0 / kRa), (kR * kDg + kQ) / (1.0 + kDg), kQ / (1.0 + kDg + 100.0 / kRa)},
      {"lake: open water takes all energy, rs = 0", [](LayerInputs& in) { in.lake = true; },
       (kR * kDg + kQ) / (kDg + 1.0), 0.0, 0.0},
      {"no cover with rsc > 0: rs = 2500, the soil gets all energy", [](LayerInputs& in) { in.cover = 0.0; },
       kQ / (kDg + 1.0 + 2500.0 / kRa), kQ / (1.0 + kDg), (kR * kDg + kQ) / (1.0 + kDg + 100.0 / kRa)},
      {"no leaves with rsc > 0", [](LayerInputs& in) { in.leafArea = 0.0; }, kQ / (kDg + 1.0 + 2500.0 / kRa),
       kQ / (1.0 + kDg), (kR * kDg + kQ) / (1.0 + kDg + 100.0 / kRa)},
      {"leaves without canopy resistance: rs = 0", [](LayerInputs& in) { in.canopyResistance = 0.0; },
       (kR * kDg + kQ) / (kDg + 1.0), (kR * kDg + kQ) / (1.0 + kDg), kQ / (1.0 + kDg + 100.0 / kRa)},
      {"night form: rs = 1 / (0.0004 L V) = 25", [](LayerInputs& in) { in.part = DayPart::kNight; },
       (kR * kDg + kQ) / (kDg + 1.0 + 25.0 / kRa), (kR * kDg + kQ) / (1.0 + kDg), kQ / (1.0 + kDg + 100.0 / kRa)},
  };
  for (const BranchCase& c : cases) {
    LayerInputs in = Example18();
    c.change(in);
    LayerCarry carry;
    const LayerRates rates = LayerPenmanMonteith(DailyNet(), in, carry);
    EXPECT_NEAR(rates.transpiration, c.transpiration, 0.002 * c.transpiration + 1e-4) << c.what;
    EXPECT_NEAR(rates.interception, c.interception, 0.002 * c.interception + 1e-4) << c.what;
    EXPECT_NEAR(rates.soil, c.soil, 0.002 * c.soil + 1e-4) << c.what;
    EXPECT_NEAR(carry.topAerodynamicResistance, kRa, 0.05) << c.what;
  }
}

// Without a net radiation grid the night part loses long-wave radiation
// only: the energy is negative, nothing passes down, and the soil sees the
// mass term alone.
TEST(PenmanMonteith, NightWithoutNetRadiationPassesNoEnergyDown) {
  PenmanMonteithConstants c = DailyNet();
  c.netRadiationGiven = false;
  LayerInputs in = Example18();
  in.part = DayPart::kNight;
  in.share = 0.4;
  in.relativeSunshine = 0.5;
  LayerCarry carry;
  carry.energyNight = 7.0;
  const LayerRates rates = LayerPenmanMonteith(c, in, carry);
  EXPECT_EQ(carry.energyNight, 0.0);
  EXPECT_NEAR(rates.soil, 0.4 * kQ / (1.0 + kDg + 100.0 / kRa), 0.002 * rates.soil);
  EXPECT_LT(rates.interception, 0.4 * kQ / (1.0 + kDg));  // the layer absorbs a loss
}

// Each part takes its share of the step's net radiation, so a day split into
// a light and a dark part counts the step's energy once.
TEST(PenmanMonteith, PartsShareTheNetRadiationOfTheStep) {
  LayerInputs in = Example18();
  in.cover = 0.0;  // all energy passes to the soil
  LayerCarry carry;
  in.share = 0.6;
  LayerPenmanMonteith(DailyNet(), in, carry);
  const double day = carry.energyDay;
  in.part = DayPart::kNight;
  in.share = 0.4;
  LayerPenmanMonteith(DailyNet(), in, carry);
  EXPECT_NEAR(day + carry.energyNight, kR, 0.001);
}

// A layer below the top one takes the energy passed down and the top
// layer's resistance plus sigma times the leaf area above.
TEST(PenmanMonteith, LowerLayerUsesCarriedEnergyAndResistance) {
  LayerInputs in = Example18();
  in.top = false;
  in.leafArea = 2.0;
  in.cover = 0.5;
  in.laiScale = 10.0;
  in.extinction = 0.3;
  LayerCarry carry;
  carry.topAerodynamicResistance = 40.0;
  carry.leafAreaAbove = 3.0;
  carry.energyDay = 2.0;
  LayerPenmanMonteith(DailyNet(), in, carry);
  // ra = 40 + 10 * 3 = 70; absorbed 0.5 * 2 * (1 - exp(-0.6)) = 0.4512, passed 1.5488.
  EXPECT_NEAR(carry.energyDay, 2.0 - 0.5 * 2.0 * (1.0 - std::exp(-0.6)), 1e-9);
  EXPECT_EQ(carry.topAerodynamicResistance, 40.0);
}

// A cell's stack computed the way the cell loop does it, the air of each
// part formed once for all layers and each layer's terms once for both
// parts, gives the same bits as every layer and part on its own. The cases
// cover a top layer above and below the forest roughness, a bare and a
// leafless layer, the lake on the lowest layer, the night and the day
// with and without a net radiation input.
TEST(PenmanMonteith, TermsFormedOnceGiveTheBitsOfEachCall) {
  struct Layer {
    double cover, leafArea, canopy, roughness;
  };
  const struct {
    std::string what;
    bool netRadiation;
    bool lake;
    double night, day;  // temperatures [deg C]
    std::vector<Layer> layers;
  } cases[] = {
      {"meadow", true, false, 8.0, 17.5, {{0.8, 3.0, 60.0, 0.05}}},
      {"forest over shrubs and grass", false, false, -3.0, 4.25, {{0.9, 5.0, 90.0, 2.5}, {0.4, 1.5, 70.0, 0.3}, {0.7, 2.0, 50.0, 0.02}}},
      {"bare and leafless layers", false, false, 12.0, 26.0, {{0.0, 0.0, 0.0, 0.01}, {0.6, 0.0, 40.0, 1.0}, {0.5, 2.0, 0.0, 0.1}}},
      {"lake below a layer", true, true, 5.0, 9.0, {{0.5, 1.0, 80.0, 0.5}, {0.9, 4.0, 60.0, 0.1}}},
      {"lake alone", false, true, -12.0, -1.0, {{0.9, 4.0, 60.0, 0.1}}},
  };
  PenmanMonteithConstants constants = DailyNet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    constants.netRadiationGiven = c.netRadiation;
    LayerInputs in;
    in.windSpeed = 2.5;
    in.relativeSunshine = 0.4;
    in.netShortWave = 3200.0;
    in.netRadiation = 2500.0;
    in.soilResistance = 150.0;
    in.lake = c.lake;
    in.extinction = 0.45;
    in.laiScale = 12.0;
    const struct {
      DayPart part;
      double temperature, share;
    } parts[] = {{DayPart::kNight, c.night, 0.35}, {DayPart::kDay, c.day, 0.65}};
    auto setPart = [&](int p) {
      in.part = parts[p].part;
      in.temperature = parts[p].temperature;
      in.share = parts[p].share;
      in.airPressure = PressureFromElevation(850.0, in.temperature);
      in.vaporPressure = 0.7 * SaturationVaporPressure(in.temperature);
    };
    const PartAir air[] = {AirOfPart(c.night, PressureFromElevation(850.0, c.night)),
                           AirOfPart(c.day, PressureFromElevation(850.0, c.day))};
    LayerCarry each;
    LayerCarry shared;
    double leafAreaAbove = 0.0;
    for (std::size_t k = 0; k < c.layers.size(); ++k) {
      const Layer& layer = c.layers[k];
      in.top = k == 0;
      in.lowest = k + 1 == c.layers.size();
      in.cover = layer.cover;
      in.leafArea = layer.leafArea;
      in.canopyResistance = layer.canopy;
      in.interceptionResistance = 20.0;
      in.roughness = layer.roughness;
      each.leafAreaAbove = shared.leafAreaAbove = leafAreaAbove;
      const LayerTerms terms = TermsOfLayer(constants, in);
      for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(::testing::Message() << "layer " << k + 1 << " part " << p);
        setPart(p);
        const LayerRates a = LayerPenmanMonteith(constants, in, each);
        const LayerRates b = LayerPenmanMonteith(constants, in, air[p], terms, shared);
        EXPECT_EQ(a.transpiration, b.transpiration);
        EXPECT_EQ(a.interception, b.interception);
        EXPECT_EQ(a.soil, b.soil);
        EXPECT_TRUE(std::isfinite(a.transpiration));
        EXPECT_EQ(each.energyDay, shared.energyDay);
        EXPECT_EQ(each.energyNight, shared.energyNight);
        EXPECT_EQ(each.topAerodynamicResistance, shared.topAerodynamicResistance);
      }
      leafAreaAbove += layer.leafArea;
    }
  }
}

}  // namespace
}  // namespace tavrin
