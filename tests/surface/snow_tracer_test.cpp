#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surface/snow_model.h"
#include "support/temp_dir.h"
#include "surface/snow_test_basin.h"

// Tracers carried through the snow pack of the test basin: snowfall mixes
// into the pack, the outflow takes its share of a non-evaporating tracer
// (at most max_conc) and the pack's concentration of an evaporating one.
// The pack runs by the temperature index (method 1, 4 mm per degree and
// day, hourly steps, T0R 0, transzone 1, T0 0, CWH 0.1), so that its water
// is computed by hand too.

namespace tavrin {
namespace {

using test::SnowSection;
using test::SnowTestBasin;

// Tracer 1 stays in the pack (max_conc 100), tracer 2 evaporates with the
// water, tracer 3 stays with max_conc 1, tracer 4 stays and halves every
// hour.
std::vector<TracerInfo> Tracers() {
  std::vector<TracerInfo> tracers(5);
  const char* names[] = {"", "aaa", "bbb", "ccc", "ddd"};
  for (int n = 1; n <= 4; ++n) {
    tracers[static_cast<std::size_t>(n)].name = names[n];
    tracers[static_cast<std::size_t>(n)].statext = "sta";
    tracers[static_cast<std::size_t>(n)].gridext = "grd";
    tracers[static_cast<std::size_t>(n)].max_conc = 100.0;
  }
  tracers[2].evaporating = 1;
  tracers[3].max_conc = 1.0;
  tracers[4].radioactive = 1;
  tracers[4].half_time = 1.0 / 24.0;
  return tracers;
}

class SnowTracers : public ::testing::Test {
 protected:
  SnowTracers() : basin_(dir_) {
    for (int n = 1; n <= 4; ++n) basin_.Grid(InputName(n), 0.0);
    SnowSection s;  // method 1, hourly
    basin_.Build(s);
    basin_.Model().LinkTracerGrids(4, tracers_, table_, StatisticsTable::kCapacity);
    basin_.Grid("albedo", 0.2);
  }
  ~SnowTracers() override { basin_.Model().ReleaseTracerArrays(); }

  static std::string InputName(int n) { return "concflux_tracer_" + std::to_string(n) + "_input"; }
  static std::string StoreName(int n) { return "concstor_tracer_" + std::to_string(n) + "_snow_model"; }
  static std::string FluxName(int n) { return "concflux_tracer_" + std::to_string(n) + "_snow_model"; }

  // One hour of the given weather in every cell, with the same input
  // concentration of every tracer.
  void Hour(int hour, double temperature, double precipitation, double concentration) {
    basin_.Grid("temperature", temperature);
    basin_.Grid("precipitation", precipitation);
    for (int n = 1; n <= 4; ++n) basin_.Grid(InputName(n), concentration);
    basin_.Model().RunTimeStep(ModelDate{hour, 5, 1, 2020});
  }

  double Store(int n, int i = 1, int j = 1) { return basin_.Own(StoreName(n))[i][j]; }
  double Flux(int n, int i = 1, int j = 1) { return basin_.Own(FluxName(n))[i][j]; }

  test::TempDir dir_;
  SnowTestBasin basin_;
  std::vector<TracerInfo> tracers_ = Tracers();
  StatisticsTable table_{};
};

TEST_F(SnowTracers, SnowfallMixesIntoThePackAndTheOutflowTakesItsShare) {
  // 10 mm of snow at 2, then 10 mm at 5: no outflow yet.
  Hour(1, -10.0, 10.0, 2.0);
  EXPECT_DOUBLE_EQ(basin_.Own("snowstorage_solid")[1][1], 10.0);
  EXPECT_DOUBLE_EQ(Store(1), 20.0);  // an amount: 10 mm at 2
  EXPECT_DOUBLE_EQ(Store(2), 2.0);   // a concentration
  EXPECT_DOUBLE_EQ(Store(4), 20.0);
  EXPECT_EQ(Flux(1), 0.0);
  EXPECT_DOUBLE_EQ(Flux(2), 2.0);
  Hour(2, -10.0, 10.0, 5.0);
  EXPECT_DOUBLE_EQ(Store(1), 70.0);
  EXPECT_DOUBLE_EQ(Store(2), 3.5);  // (10 * 2 + 10 * 5) / 20
  EXPECT_DOUBLE_EQ(Store(3), 70.0);
  EXPECT_NEAR(Store(4), 20.0 * 0.5 + 50.0, 1e-8);  // the hour's factor is 1/2 to ten digits
  EXPECT_EQ(basin_.Own("snowcover_outflow")[1][1], 0.0);

  // 2 mm of clean rain at 6 degC: 1 mm of melt; of the 3 mm of liquid water
  // the pack of 19 mm holds 1.9, so 1.1 mm leave. The water the tracer
  // shares is 1.1 + 1.9 + 19 = 22 mm.
  Hour(3, 6.0, 2.0, 0.0);
  EXPECT_NEAR(basin_.Own("snowstorage_solid")[1][1], 19.0, 1e-12);
  EXPECT_NEAR(basin_.Own("snowstorage_liquid")[1][1], 1.9, 1e-12);
  ASSERT_NEAR(basin_.Own("snowcover_outflow")[1][1], 1.1, 1e-12);
  EXPECT_NEAR(Store(1), 70.0 - 3.5, 1e-12);  // 70 * 1.1 / 22 leave
  EXPECT_NEAR(Flux(1), 3.5 / 1.1, 1e-12);
  EXPECT_NEAR(Store(2), 70.0 / 22.0, 1e-12);  // the pack's water diluted by the rain
  EXPECT_NEAR(Flux(2), 70.0 / 22.0, 1e-12);
  // max_conc 1 lets only 1.1 of the 3.5 leave.
  EXPECT_NEAR(Store(3), 70.0 - 1.1, 1e-12);
  EXPECT_NEAR(Flux(3), 1.0, 1e-12);
  // Half of 60 is left, of which 30 * 1.1 / 22 leave.
  EXPECT_NEAR(Store(4), 30.0 - 1.5, 1e-8);
  EXPECT_NEAR(Flux(4), 1.5 / 1.1, 1e-8);
}

TEST_F(SnowTracers, AnEmptyPackPassesTheRainOnAtItsConcentration) {
  // 4 mm of rain at 3 on bare ground: all of it leaves at once.
  Hour(1, 6.0, 4.0, 3.0);
  EXPECT_EQ(basin_.Own("snow_storage_total")[1][1], 0.0);
  ASSERT_DOUBLE_EQ(basin_.Own("snowcover_outflow")[1][1], 4.0);
  EXPECT_NEAR(Store(1), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(Flux(1), 3.0);
  EXPECT_DOUBLE_EQ(Store(2), 3.0);
  EXPECT_DOUBLE_EQ(Flux(2), 3.0);
  // max_conc 1: 4 of the 12 leave, 8 stay in the cell without water.
  EXPECT_DOUBLE_EQ(Flux(3), 1.0);
  EXPECT_DOUBLE_EQ(Store(3), 8.0);
  // A dry hour: nothing leaves, nothing mixes in, the kept amounts stay.
  Hour(2, 6.0, 0.0, 7.0);
  EXPECT_EQ(basin_.Own("snowcover_outflow")[1][1], 0.0);
  EXPECT_EQ(Flux(1), 0.0);
  EXPECT_EQ(Flux(3), 0.0);
  EXPECT_DOUBLE_EQ(Store(3), 8.0);
  EXPECT_DOUBLE_EQ(Store(2), 3.0);
}

// Over a run of frost, melt and showers (also with slides, methods 6 and 9, and the deposition index of 9), a
// tracer that stays in the pack leaves it only with the outflow: per cell
// and step the stored amount changes by the input less the outflow's load.
TEST(SnowTracerBalance, StoredAmountChangesByInputLessOutflowLoad) {
  for (const int method : {1, 6, 9}) {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    basin.Grid("concflux_tracer_1_input", 0.0);
    SnowSection s;
    s.method = method;
    basin.Build(s);
    std::vector<TracerInfo> tracers(2);
    tracers[1].name = "aaa";
    tracers[1].statext = "sta";
    tracers[1].gridext = "grd";
    tracers[1].max_conc = 4.0;  // limits the outflow's load now and then
    StatisticsTable table{};
    basin.Model().LinkTracerGrids(1, tracers, table, StatisticsTable::kCapacity);
    Matrix& stored = basin.Own("concstor_tracer_1_snow_model");
    const Matrix& load = basin.Own("concflux_tracer_1_snow_model");
    Matrix& input = basin.At("concflux_tracer_1_input");
    int limited = 0;
    for (int k = 0; k < 48; ++k) {
      basin.Force(k);
      for (int i = 1; i <= SnowTestBasin::kRows; ++i)
        for (int j = 1; j <= SnowTestBasin::kColumns; ++j) input[i][j] = 1.0 + 3.0 * ((k + i + j) % 4);
      // The tracer comes with the step's precipitation before the deposition
      // index raises it.
      std::vector<double> before, added;
      for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
        for (int j = 1; j <= SnowTestBasin::kColumns; ++j) {
          before.push_back(stored[i][j]);
          const double precipitation = basin.At("precipitation")[i][j];
          added.push_back(precipitation > 0.0 ? precipitation * input[i][j] : 0.0);
        }
      }
      basin.Step(test::DateOfStep(k, 60));
      std::size_t n = 0;
      for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
        for (int j = 1; j <= SnowTestBasin::kColumns; ++j, ++n) {
          if (!basin.InDomain(i, j)) continue;
          const double outflow = basin.Own("snowcover_outflow")[i][j];
          ASSERT_NEAR(stored[i][j], before[n] + added[n] - load[i][j] * outflow, 1e-10 * (1.0 + before[n] + added[n]))
              << "method " << method << ", step " << k << ", cell " << i << "," << j;
          ASSERT_GE(stored[i][j], -1e-12);
          ASSERT_LE(load[i][j], tracers[1].max_conc + 1e-12);
          if (outflow > 0.0 && load[i][j] >= tracers[1].max_conc - 1e-12) ++limited;
        }
      }
    }
    EXPECT_GT(limited, 0) << method;
    basin.Model().ReleaseTracerArrays();
  }
}

}  // namespace
}  // namespace tavrin
