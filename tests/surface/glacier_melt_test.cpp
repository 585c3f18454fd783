#include "surface/glacier_melt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tavrin::snow {
namespace {

constexpr double kNodata = -9999.0;

// The firn melt that the levels cannot supply melts ice and is counted
// only there: levels 10, 5, 0 and H = 25 give firn 15 and ice 10.
TEST(FirnLevelsTest, MeltTakenLevelByLevel) {
  struct Case {
    std::array<double, 4> levels;  // 0..3, level 0 the total
    double H;
    std::array<double, 4> after;
    double fromFirn;
    double rest;
  };
  const Case cases[] = {
      {{15, 10, 5, 0}, 25, {0, 0, 0, 0}, 15, 10},
      {{15, 10, 5, 0}, 12, {3, 0, 3, 0}, 12, 0},
      {{15, 10, 5, 0}, 10, {5, 0, 5, 0}, 10, 0},
      {{15, 10, 5, 0}, 0, {15, 10, 5, 0}, 0, 0},
      {{6, kNodata, 6, 0}, 4, {2, 0, 2, 0}, 4, 0},  // a nodata level counts as empty
  };
  for (const Case& c : cases) {
    std::array<double, 4> levels = c.levels;
    const FirnMelt m = TakeFromFirnLevels(levels.data(), 3, c.H);
    EXPECT_DOUBLE_EQ(m.fromFirn, c.fromFirn) << c.H;
    EXPECT_DOUBLE_EQ(m.rest, c.rest) << c.H;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(levels[k], c.after[k]) << c.H << " level " << k;
    EXPECT_DOUBLE_EQ(m.fromFirn + m.rest, c.H);
  }
}

// Method 11, DDFfirn 4 on a daily step at 7.25 deg C: H = 29 mm, of which
// the three levels hold 15; the 14 they lack melt ice, the ice factor not
// applied to them.
TEST(FirnLevelsTest, DynamicMeltSendsTheRestToTheIce) {
  GlacierMeltParameters p;
  p.method = 11;
  p.DDFfirn = 4.0;
  p.DDFice = 6.0;
  std::array<double, 4> levels = {15, 10, 5, 0};
  const GlacierMelt m = DynamicGlacierMelt(p, RadiationCoefficients{}, 7.25, 0.0, 1.0, 1.0, 0.0, levels.data(), 3);
  EXPECT_DOUBLE_EQ(m.firn, 15.0);
  EXPECT_DOUBLE_EQ(m.ice, 14.0);
  EXPECT_DOUBLE_EQ(levels[0], 0.0);
  // Without firn the ice melts at DDFice, less the snow melt of the step.
  const GlacierMelt bare = DynamicGlacierMelt(p, RadiationCoefficients{}, 7.25, 0.0, 1.0, 1.0, 3.5, levels.data(), 3);
  EXPECT_DOUBLE_EQ(bare.ice, 6.0 * 7.25 - 3.5);
  EXPECT_DOUBLE_EQ(bare.firn, 0.0);
}

// Temperature index on hourly steps and the radiation index; ice melts b s
// times as fast; melt less than the snow melt of the step is 0.
TEST(GlacierMeltTest, StaticIceAndFirnCells) {
  GlacierMeltParameters p;
  p.method = 1;
  p.DDFice = 7.2;
  p.DDFfirn = 4.8;
  p.T0 = 0.5;
  p.debrisScaling = 2.0;
  const RadiationCoefficients none;
  // 24 steps per day, T - T0 = 5: ice 7.2 * 5 / 24 * 0.5 * 2, firn 4.8 * 5 / 24.
  EXPECT_DOUBLE_EQ(StaticGlacierMelt(p, none, 5.5, 0.0, 0.5, 24.0, kIceCell, 0.0).ice, 1.5);
  EXPECT_DOUBLE_EQ(StaticGlacierMelt(p, none, 5.5, 0.0, 0.5, 24.0, kIceCell, 0.0).firn, 0.0);
  EXPECT_DOUBLE_EQ(StaticGlacierMelt(p, none, 5.5, 0.0, 0.5, 24.0, kFirnCell, 0.25).firn, 0.75);
  EXPECT_DOUBLE_EQ(StaticGlacierMelt(p, none, 5.5, 0.0, 0.5, 24.0, kFirnCell, 2.0).firn, 0.0);
  EXPECT_EQ(StaticGlacierMelt(p, none, 5.5, 0.0, 0.5, 24.0, 0.0, 0.0).ice, 0.0);

  p.method = 2;
  p.MF = 2.4;
  const RadiationCoefficients a{0.001, 0.003};
  // (MF / spd + A I) (T - T0): ice (0.1 + 0.003 * 500) * 5 * 0.5 * 2, firn (0.1 + 0.001 * 500) * 5.
  EXPECT_NEAR(StaticGlacierMelt(p, a, 5.5, 500.0, 0.5, 24.0, kIceCell, 0.0).ice, 8.0, 1e-12);
  EXPECT_NEAR(StaticGlacierMelt(p, a, 5.5, 500.0, 0.5, 24.0, kFirnCell, 0.0).firn, 3.0, 1e-12);
  EXPECT_NEAR(GlacierSnowMeltPotential(p, a, 5.5, 500.0, 24.0), 3.0, 1e-12);
}

// The melt moved never exceeds the solid storage; the holding capacity
// keeps CWH times the remaining solid storage.
TEST(GlacierMeltTest, PackReleasesWhatExceedsItsHoldingCapacity) {
  double solid = 10.0, liquid = 0.5;
  PackRelease r = ReleaseMelt(4.0, 0.1, solid, liquid);
  EXPECT_DOUBLE_EQ(r.moved, 4.0);
  EXPECT_DOUBLE_EQ(solid, 6.0);
  EXPECT_DOUBLE_EQ(liquid, 0.6);
  EXPECT_DOUBLE_EQ(r.outflow, 3.9);
  EXPECT_DOUBLE_EQ(r.meltOnly, 3.9);
  r = ReleaseMelt(20.0, 0.1, solid, liquid);
  EXPECT_DOUBLE_EQ(r.moved, 6.0);
  EXPECT_DOUBLE_EQ(solid, 0.0);
  EXPECT_DOUBLE_EQ(r.outflow, 6.6);
  // Rain on a pack without melt leaves it without counting as melt.
  solid = 5.0;
  liquid = 3.0;
  r = ReleaseMelt(-1.0, 0.1, solid, liquid);
  EXPECT_DOUBLE_EQ(r.outflow, 2.5);
  EXPECT_DOUBLE_EQ(r.meltOnly, 0.0);
}

}  // namespace
}  // namespace tavrin::snow
