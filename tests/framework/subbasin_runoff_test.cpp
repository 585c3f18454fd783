#include "framework/subbasin_runoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/flow_travel_time_zones.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"

namespace tavrin::test {
namespace {

constexpr double kStepMinutes = 60.0;

struct RunCase {
  int subSteps;
  bool flowTimes;
  bool surfaceRouting;
};

std::string Describe(const RunCase& c) {
  return "S=" + std::to_string(c.subSteps) + (c.flowTimes ? " flow_times" : " no flow_times") +
         (c.surfaceRouting ? " surface routing" : "");
}

// One subbasin of 2 x 2 cells whose runoff the test collects into the zones
// as the sub-steps of the time step do: the unglacierized share d = 1 - g
// with its runoff in the cell's zone (zone 1 with surface routing), the
// glacier share g with weight only, in the cell's flow-time zone.
class SubbasinRunoffTest : public UnsaturatedZoneFixture {
 protected:
  void SetUpTwoByTwo() {
    SetUpSoilBasin(2, 2, {3, 3}, 3);
    weights_ = &Grid("RelCellArea", 1.0);
    (*weights_)[1][2] = 0.5;
    (*weights_)[2][2] = 0.8;
    glacier_ = &Grid("GlacierizedCells", 0.0);
    (*glacier_)[2][1] = 0.25;
    Matrix& t = Grid("flow_times", 0.0);
    t[1][1] = 3000;
    t[1][2] = 7000;
    t[2][1] = 10000;
    t[2][2] = 3600 * 5;
  }

  FlowTimeZones Zones(const RunCase& c, int substances = 1) {
    FlowTimeZoneGrids g;
    g.zoneGrid = Named("zonegrid_soilmodel");
    g.zones = &zones_;
    g.flowTimes = c.flowTimes ? Named("flow_times") : nullptr;
    g.cellWeights = weights_;
    g.glacier = glacier_;
    g.nodata = kNodata;
    g.rows = rows_;
    g.columns = columns_;
    FlowTimeZoneOptions o;
    o.stepMinutes = kStepMinutes;
    o.subSteps = c.subSteps;
    o.substances = substances;
    o.surfaceRoutingActive = c.surfaceRouting;
    FlowTimeZoneLog text;
    return BuildFlowTimeZones(g, o, &log_, text);
  }

  // Adds one sub-step of the cells' direct runoff and interflow [mm in the
  // sub-step] with substance 1 at concentration c; returns the area-weighted
  // water of the unglacierized shares [mm x weight].
  double Collect(FlowTimeZones& z, const RunCase& c, double (*runoff)(int, int), double concentration) {
    const double S = c.subSteps;
    double produced = 0.0;
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) {
        const double w = (*weights_)[i][j];
        const double g = (*glacier_)[i][j];
        const double d = 1.0 - g;
        const auto zone = static_cast<std::size_t>(c.flowTimes ? (*Named("flow_times"))[i][j] : 1.0);
        const std::size_t own = c.surfaceRouting ? 1 : zone;
        const double q = runoff(i, j);
        for (auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
          FlowTimeZoneRecord& water = (*arrays)[0][1][own];
          water.sx += w * q * d * S;
          water.n += d;
          water.RelCellSum += w * d;
          FlowTimeZoneRecord& substance = (*arrays)[1][1][own];
          substance.sx += w * concentration * q * d;
          substance.n += q * d;
          substance.RelCellSum += w * q * d;
          FlowTimeZoneRecord& ice = (*arrays)[0][1][zone];
          ice.n += g;
          ice.RelCellSum += w * g;
        }
        produced += w * d * q;
      }
    }
    return produced;
  }

  static double HeldInZones(const FlowTimeZoneArray& zones, double S) {
    double held = 0.0;
    for (std::size_t k = 2; k < zones.size(); ++k) held += zones[k].sx / S;  // zone 1 is released
    return held;
  }

  soil::RunoffStorageSettings Storage(const RunCase& c) const {
    return soil::RunoffStorageSettings{kStepMinutes, 120.0, 300.0, c.surfaceRouting};
  }

  Matrix* weights_ = nullptr;
  Matrix* glacier_ = nullptr;
};

double VaryingRunoff(int i, int j) { return 0.3 * i + 0.7 * j; }

// What the cells produced equals what the subbasin released plus what the
// zones and the storages still hold, from the first step on.
TEST_F(SubbasinRunoffTest, ZonesAndStoragesConserveTheWater) {
  SetUpTwoByTwo();
  const std::vector<RunCase> cases = {{1, false, false}, {4, false, false}, {1, true, false},
                                      {4, true, false},  {1, true, true},   {4, true, true},
                                      {4, false, true}};
  double W = 0.0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) W += (*weights_)[i][j];
  for (const RunCase& c : cases) {
    FlowTimeZones z = Zones(c);
    soil::SoilRunoffTables tables(1, 1);
    const soil::RunoffStorageSettings storage = Storage(c);
    double produced = 0.0, releasedD = 0.0, releasedI = 0.0;
    for (int step = 1; step <= 30; ++step) {
      z.ShiftAll();
      for (int j = 1; j <= c.subSteps; ++j) {
        produced += step <= 12 ? Collect(z, c, VaryingRunoff, 2.5) : Collect(z, c, [](int, int) { return 0.0; }, 2.5);
      }
      soil::GenerateSubbasinRunoff(z, tables, 1, storage, 0.0);
      releasedD += z.QDd[0][1];
      releasedI += z.QIi[0][1];
      const double m = c.surfaceRouting ? 0.0 : std::exp(-kStepMinutes / 120.0);
      const double o = c.surfaceRouting ? 0.0 : std::exp(-kStepMinutes / 300.0);
      const double S = c.subSteps;
      EXPECT_NEAR(produced, W * (releasedD + m / (1 - m) * z.QDd[0][1]) + HeldInZones(z.zoneFZT_QD[0][1], S),
                  1e-12 * produced)
          << Describe(c) << " step " << step;
      EXPECT_NEAR(produced, W * (releasedI + o / (1 - o) * z.QIi[0][1]) + HeldInZones(z.zoneFZT_QI[0][1], S),
                  1e-12 * produced)
          << Describe(c) << " step " << step;
      if (c.surfaceRouting) {
        EXPECT_EQ(z.QDd[0][1], tables.QD.tracers[0][1]) << Describe(c);
        EXPECT_EQ(z.QIi[0][1], tables.QI.tracers[0][1]) << Describe(c);
      }
      // The runoff carries the concentration of the water that made it.
      if (step <= 12 && tables.QD.tracers[0][1] > 0.0) {
        EXPECT_NEAR(tables.QD.tracers[1][1], 2.5, 1e-12) << Describe(c);
        EXPECT_NEAR(z.QDd[1][1], 2.5, 1e-12) << Describe(c);
        EXPECT_NEAR(soil::SubstanceTotalRunoff(z, tables, 1, 1, 2.5), 2.5, 1e-12) << Describe(c);
      }
    }
    EXPECT_GT(releasedD, 0.0);
  }
}

// Two cells of weight 1 in zones 1 and 2, 1 mm each per step, S = 4: the
// first step releases half of it (the far cell's water is still on its way).
TEST_F(SubbasinRunoffTest, TheFirstStepReleasesOnlyWhatHasArrived) {
  SetUpSoilBasin(1, 2, {3}, 3);
  weights_ = &Grid("RelCellArea", 1.0);
  glacier_ = &Grid("GlacierizedCells", 0.0);
  Matrix& t = Grid("flow_times", 0.0);
  t[1][1] = 3600;
  t[1][2] = 7200;
  const RunCase c{4, true, false};
  FlowTimeZones z = Zones(c);
  soil::SoilRunoffTables tables(1, 1);
  const std::vector<double> expected = {0.5, 1.0, 1.0, 1.0};
  for (double QD : expected) {
    z.ShiftAll();
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 2; ++j) {
        FlowTimeZoneRecord& r = z.zoneFZT_QD[0][1][static_cast<std::size_t>(t[1][j])];
        r.sx += 1.0 * 0.25 * 4;
        r.n += 1.0;
        r.RelCellSum += 1.0;
      }
    }
    soil::GenerateSubbasinRunoff(z, tables, 1, Storage(c), 0.0);
    EXPECT_DOUBLE_EQ(tables.QD.tracers[0][1], QD);
  }
}

// kelsqd 60 min on 60-min steps: 10 mm into an empty storage, then nothing.
TEST_F(SubbasinRunoffTest, TheDirectRunoffStorageIsALinearReservoir) {
  SetUpSoilBasin(1, 1, {3}, 3);
  FlowTimeZones z = Zones(RunCase{1, false, false}, 0);
  soil::SoilRunoffTables tables(0, 1);
  const soil::RunoffStorageSettings storage{60.0, 60.0, 60.0, false};
  z.zoneFZT_QD[0][1][1] = FlowTimeZoneRecord{1.0, 10.0, 1.0, 1.0, 1.0};
  soil::GenerateSubbasinRunoff(z, tables, 1, storage, 0.0);
  EXPECT_NEAR(z.QDd[0][1], 10.0 * (1.0 - std::exp(-1.0)), 1e-12);
  EXPECT_NEAR(z.QDd[0][1], 6.3212, 5e-5);
  EXPECT_DOUBLE_EQ(tables.QD.tracers[0][1], 10.0);
  z.ShiftAll();
  soil::GenerateSubbasinRunoff(z, tables, 1, storage, 0.0);
  EXPECT_NEAR(z.QDd[0][1], 2.3254, 5e-5);
  EXPECT_EQ(tables.QD.tracers[0][1], 0.0);
}

// Qg adds the soil runoff to the glacier runoff only in a step in which the
// snow model set it, never to its own previous total; baseflow is never negative.
TEST_F(SubbasinRunoffTest, TotalRunoffAddsTheGlacierRunoffOfThisStepOnly) {
  SetUpSoilBasin(1, 1, {3}, 3);
  FlowTimeZones z = Zones(RunCase{1, false, false}, 0);
  soil::SoilRunoffTables tables(0, 1);
  const soil::RunoffStorageSettings storage{60.0, 60.0, 60.0, true};
  auto step = [&](double direct, double baseflow) {
    z.ShiftAll();
    z.zoneFZT_QD[0][1][1] = FlowTimeZoneRecord{1.0, direct, 1.0, 1.0, 1.0};
    soil::GenerateSubbasinRunoff(z, tables, 1, storage, baseflow);
    return tables.Qg.Water()[1];
  };
  tables.Qg.SetGlacierRunoff(1, 5.0);
  EXPECT_DOUBLE_EQ(step(2.0, 0.5), 7.5);
  EXPECT_FALSE(tables.Qg.GlacierRunoffSet(1));
  EXPECT_DOUBLE_EQ(step(2.0, 0.5), 2.5);  // no glacier runoff set: the soil's alone
  EXPECT_DOUBLE_EQ(step(2.0, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(step(1.0, -3.0), 1.0);
  EXPECT_EQ(tables.QBb.Water()[1], 0.0);
  tables.Qg.SetGlacierRunoff(1, 4.0);
  EXPECT_DOUBLE_EQ(step(1.0, 0.25), 5.25);
}

TEST(SubstanceTotalRunoffTest, NoWaterGivesNoConcentration) {
  FlowTimeZones z;
  z.QDd.assign(2, std::vector<double>(2, 0.0));
  z.QIi = z.QDd;
  soil::SoilRunoffTables tables(1, 1);
  EXPECT_EQ(soil::SubstanceTotalRunoff(z, tables, 1, 1, 3.0), 0.0);
  EXPECT_EQ(tables.QBb.tracers[1][1], 3.0);
  z.QDd[0][1] = 1.0;
  z.QDd[1][1] = 4.0;
  z.QIi[0][1] = 3.0;
  z.QIi[1][1] = 2.0;
  EXPECT_DOUBLE_EQ(soil::SubstanceTotalRunoff(z, tables, 1, 1, 3.0), 2.5);  // (4 + 6 + 0) / 4
}

}  // namespace
}  // namespace tavrin::test
