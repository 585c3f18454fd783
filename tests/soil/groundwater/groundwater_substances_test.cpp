// Substances in the groundwater: start values, upwind mixing, decay and
// the zone statistics.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_fixture.h"
#include "support/error_code.h"

namespace tavrin::test {
namespace {

class GroundwaterSubstanceTest : public GroundwaterFixture {
 protected:
  // One unconfined layer on E = 10 m (top 10 m, base 8 m) with the heads
  // given by D, cells of 10 m, S1 = 0.2.
  void SetUpLayer(
      int rows, int columns, const std::function<double(int, int)>& distance,
      const std::function<double(int, int)>& zone = [](int, int) { return 1.0; }) {
    SetUpBasin(rows, columns, 10.0, zone);
    RegisterSoilGrids(10.0, -1.0);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) (*distance_)[i][j] = distance(i, j);
    RegisterLayers({AquiferLayer{1.0, 1e-4, 0.2, 0.0}});
    section_.layers = 1;
  }

  void AddTracer(const char* name, int evaporating, int radioactive, double halfLife, double gwini) {
    if (tracers_.empty()) tracers_.emplace_back();
    TracerInfo t;
    t.name = name;
    t.evaporating = evaporating;
    t.radioactive = radioactive;
    t.half_time = halfLife;
    t.gwini = gwini;
    t.path = dir_.File("");
    t.statext = "sta";
    t.gridext = "grd";
    t.statcode = 2001;  // zone means every step: the sums are kept
    tracers_.push_back(t);
  }

  std::unique_ptr<gwflowclass> BuildWithTracers(int subSteps) {
    WriteSection(section_);
    auto model = Build(subSteps);
    model->LinkTracerGrids(static_cast<int>(tracers_.size()) - 1, tracers_, statistics_, 200);
    return model;
  }

  Matrix& StoredConcentration(int t) {
    return *Named("concstor_tracer_" + std::to_string(t) + "_layer_1_groundwater_flow");
  }

  GroundwaterSection section_;
  std::vector<TracerInfo> tracers_;
};

// Evaporating or not, every substance starts at gwini as a concentration.
TEST_F(GroundwaterSubstanceTest, EverySubstanceStartsAtItsInitialConcentration) {
  SetUpLayer(
      2, 3, [](int, int) { return -1.0; }, [](int r, int c) { return r == 2 && c == 3 ? kNodata : 1.0; });
  AddTracer("eva", 1, 0, TracerInfo::kNoHalfTime, 2.0);
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 2.0);
  auto model = BuildWithTracers(1);
  for (int t : {1, 2}) {
    EXPECT_EQ(model->Concentration(t, 1)[1][1], 2.0) << t;
    EXPECT_EQ(model->Concentration(t, 1)[2][3], kNodata) << t;
  }
  EXPECT_NE(Named("concflux_tracer_2_groundwater_flow"), nullptr);
  EXPECT_EQ(registry_[registry_.FirstFreeRecord() - 1].internalName, "concflux_tracer_2_groundwater_flow");
  EXPECT_EQ(model->SubstanceStatistic(1, 1).FileName(), dir_.File("") + "evagrou1.sta");
  EXPECT_EQ(registry_[registry_.FirstFreeRecord() - 2].fileName, dir_.File("") + "sal1grou.grd");
}

// Level heads: nothing flows, each cell keeps its own concentration; a dry
// cell (no water in its saturated part) without exchange has none left.
TEST_F(GroundwaterSubstanceTest, CellWithoutExchangeKeepsItsConcentrationAndADryCellHasNone) {
  // Columns 1-2 wet, column 3 outside the domain, column 4 dry (base 8 m, head 7 m).
  SetUpLayer(
      2, 4, [](int, int c) { return c == 4 ? -3.0 : -1.0; }, [](int, int c) { return c == 3 ? kNodata : 1.0; });
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 1.0);
  auto model = BuildWithTracers(1);
  Matrix& c = StoredConcentration(1);
  c[1][1] = 3.5;
  c[1][2] = 0.25;
  c[2][1] = 7.0;
  c[2][2] = 4.0;
  c[1][4] = 5.0;
  RunSubSteps(*model, 2);
  EXPECT_NEAR(model->Layer(1).flowX[1][1], 0.0, 1e-15);
  EXPECT_EQ(model->Layer(1).transmissivityY[1][4], 0.0);
  EXPECT_DOUBLE_EQ(c[1][1], 3.5);
  EXPECT_DOUBLE_EQ(c[1][2], 0.25);
  EXPECT_DOUBLE_EQ(c[2][1], 7.0);
  EXPECT_DOUBLE_EQ(c[2][2], 4.0);
  EXPECT_EQ(c[1][4], 0.0);
  EXPECT_EQ(c[2][4], 0.0);
  EXPECT_EQ(c[1][3], kNodata);
}

// In a closed unconfined layer the upwind mixing moves substance between
// cells and loses none: the sum of concentration times water volume stays
// as it was, to within the solver's convergence.
TEST_F(GroundwaterSubstanceTest, UpwindMixingConservesTheSubstanceOfAClosedLayer) {
  SetUpLayer(6, 8, [](int r, int c) { return -0.5 - 0.4 * std::sin(0.9 * r + 0.7 * c); });
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 1.0);
  section_.maxerror = 1e-13;
  section_.maxiter = 100000;
  section_.sor = 1.2;
  auto model = BuildWithTracers(1);
  Matrix& c = StoredConcentration(1);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 8; ++j) c[i][j] = 1.0 + 0.1 * ((i * 3 + j) % 7);
  const GroundwaterLayer& l = model->Layer(1);
  auto mass = [&](const Matrix& head) {
    double sum = 0.0, water = 0.0;
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 8; ++j) {
        const double volume = 100.0 * 0.2 * (head[i][j] - 8.0);
        sum += c[i][j] * volume;
        water += volume;
      }
    return std::pair{sum, water};
  };
  const auto [before, waterBefore] = mass(l.head);
  model->RunTimeStep(date_);
  const auto [after, waterAfter] = mass(l.head);
  EXPECT_NEAR(waterAfter, waterBefore, 1e-9 * waterBefore);
  EXPECT_NEAR(after, before, 1e-9 * before);
  // Something moved: the concentrations are no longer what they were.
  EXPECT_NE(c[1][1], 1.0 + 0.1 * ((3 + 1) % 7));
}

// Days whose outflows far exceed a cell's water: a strong conductivity
// between fixed heads, or a strong leakage between two layers. Every new
// concentration lies within those that met in the cell: its own and its
// neighbours' in the layer, the new one of the layer above (mixed before
// it) and the one of the layer below.
struct FlushingCase {
  const char* name;
  std::vector<AquiferLayer> layers;
};

class GroundwaterFlushingTest : public GroundwaterSubstanceTest, public ::testing::WithParamInterface<FlushingCase> {};

TEST_P(GroundwaterFlushingTest, EveryConcentrationStaysWithinItsSources) {
  const FlushingCase& param = GetParam();
  constexpr int kRows = 4;
  constexpr int kColumns = 7;
  SetUpBasin(kRows, kColumns, 10.0);
  RegisterSoilGrids(10.0, -1.0);
  for (int i = 1; i <= kRows; ++i)
    for (int j = 1; j <= kColumns; ++j) (*distance_)[i][j] = -0.2 - 0.2 * j - 0.1 * (i % 2);
  RegisterLayers(param.layers);
  const int layers = static_cast<int>(param.layers.size());
  // Fixed heads at both ends of layer 1, or layer 2 drawn down below its
  // top (8 m) towards a fixed head in its last column.
  Matrix& fixed = *Named("gw_boundary_fix_h_" + std::to_string(layers));
  for (int i = 1; i <= kRows; ++i) {
    if (layers == 1) fixed[i][1] = 9.9;
    fixed[i][kColumns] = layers == 1 ? 8.1 : 3.0;
  }
  section_.layers = layers;
  section_.minutes = 1440.0;  // one sub-step of a day
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 1.0);
  auto model = BuildWithTracers(1);
  if (layers == 2) {
    Matrix& heads = *Named("gw_head_2");
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) heads[i][j] = 6.0;
  }
  std::vector<Matrix*> conc;
  std::vector<std::vector<double>> before(static_cast<std::size_t>(layers) + 1);
  conc.push_back(nullptr);
  for (int n = 1; n <= layers; ++n) {
    conc.push_back(Named("concstor_tracer_1_layer_" + std::to_string(n) + "_groundwater_flow"));
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) {
        (*conc[n])[i][j] = 1.0 + 0.5 * ((i + 2 * j + n) % 3);  // 1, 1.5 or 2
        before[n].push_back((*conc[n])[i][j]);
      }
  }
  auto old = [&](int n, int i, int j) { return before[n][static_cast<std::size_t>((i - 1) * kColumns + j - 1)]; };
  auto met = [&](int m, int n, int i, int j) { return m < n ? (*conc[m])[i][j] : old(m, i, j); };
  model->RunTimeStep(date_);

  // The day's outflow towards some neighbour or layer alone is several
  // times the water a cell can hold (10 x 10 m x 0.2 x at most 2 m: 40 m3).
  double largestExchange = 0.0;
  for (int n = 1; n <= layers; ++n) {
    const GroundwaterLayer& l = model->Layer(n);
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) {
        const double east = j < kColumns ? std::abs(l.head[i][j + 1] - l.head[i][j]) * l.transmissivityX[i][j] : 0.0;
        const double down = n < layers ? std::abs(l.leakage[i][j]) * 100.0 : 0.0;
        largestExchange = std::max({largestExchange, east * 86400.0, down * 86400.0});
      }
  }
  EXPECT_GT(largestExchange, 4.0 * 40.0);

  int checked = 0;
  for (int n = 1; n <= layers; ++n) {
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) {
        double lo = old(n, i, j);
        double hi = lo;
        auto source = [&](int m, int r, int c) {
          if (m < 1 || m > layers || r < 1 || r > kRows || c < 1 || c > kColumns) return;
          lo = std::min(lo, met(m, n, r, c));
          hi = std::max(hi, met(m, n, r, c));
        };
        source(n, i - 1, j);
        source(n, i + 1, j);
        source(n, i, j - 1);
        source(n, i, j + 1);
        source(n - 1, i, j);
        source(n + 1, i, j);
        const double value = (*conc[n])[i][j];
        SCOPED_TRACE(std::string(param.name) + " layer " + std::to_string(n) + ": " + std::to_string(i) + " " +
                     std::to_string(j));
        // A cell that the day's volumes leave without water holds none.
        if (value == 0.0) continue;
        EXPECT_GE(value, lo - 1e-12);
        EXPECT_LE(value, hi + 1e-12);
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, kRows * kColumns / 2);
}

INSTANTIATE_TEST_SUITE_P(
    StrongFlows, GroundwaterFlushingTest,
    ::testing::Values(FlushingCase{"conductivity", {AquiferLayer{1.0, 1e-2, 0.2, 0.0}}},
                      FlushingCase{"leakage",
                                   {AquiferLayer{1.0, 1e-4, 0.2, 1e-4}, AquiferLayer{5.0, 1e-4, 1e-3, 0.0}}}),
    [](const ::testing::TestParamInfo<FlushingCase>& info) { return std::string(info.param.name); });

TEST_F(GroundwaterSubstanceTest, RadioactiveSubstanceHalvesAfterOneHalfLife) {
  SetUpLayer(2, 2, [](int, int) { return -1.0; });
  AddTracer("tri", 0, 1, 1.0, 8.0);  // half-life 1 day
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 8.0);
  auto model = BuildWithTracers(4);
  EXPECT_NEAR(model->DecayFactor(1), std::pow(0.5, 15.0 / 1440.0), 1e-11);
  RunSubSteps(*model, 24 * 4);  // one day of hourly steps
  EXPECT_NEAR(model->Concentration(1, 1)[2][2], 4.0, 1e-8);
  EXPECT_EQ(model->Concentration(2, 1)[2][2], 8.0);
}

// A run writes its heads, start heads and concentrations (binary doubles)
// at the end of a step; a run with grid read parameter 1 reads them and
// its next sub-step gives what the continuous run's does. Two layers, so
// that heads of layer 2 carry over as well as the substance of both.
TEST_F(GroundwaterSubstanceTest, AWarmStartFromTheWrittenGridsGoesOnAsTheContinuousRun) {
  SetUpBasin(3, 4, 10.0);
  RegisterSoilGrids(10.0, -1.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) (*distance_)[i][j] = -0.3 - 0.15 * j - 0.05 * i;
  RegisterLayers({AquiferLayer{1.0, 1e-4, 0.2, 1e-6}, AquiferLayer{5.0, 1e-4, 1e-3, 0.0}});
  settings_.writeDoubleGrids = true;
  section_.layers = 2;
  section_.headsWriteCode = 1;  // every step
  AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 1.0);
  tracers_[1].gridcode = 1;
  auto continuous = BuildWithTracers(1);
  for (int n : {1, 2}) {
    Matrix& c = *Named("concstor_tracer_1_layer_" + std::to_string(n) + "_groundwater_flow");
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) c[i][j] = 1.0 + 0.3 * n + 0.1 * ((i * 5 + j) % 7);
  }
  RunSubSteps(*continuous, 2);
  continuous->EndTimeStep(date_);

  section_.gridRead = 1;
  auto warm = BuildWithTracers(1);
  continuous->RunTimeStep(date_);
  std::vector<double> baseflow;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) baseflow.push_back((*baseflow_)[i][j]);
  warm->RunTimeStep(date_);
  for (int n : {1, 2}) {
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) {
        SCOPED_TRACE(std::to_string(n) + ": " + std::to_string(i) + " " + std::to_string(j));
        EXPECT_EQ(warm->Concentration(1, n)[i][j], continuous->Concentration(1, n)[i][j]);
        EXPECT_EQ(warm->Layer(n).head[i][j], continuous->Layer(n).head[i][j]);
        EXPECT_EQ(warm->Layer(n).startHead[i][j], continuous->Layer(n).startHead[i][j]);
      }
    }
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ((*baseflow_)[i][j], baseflow[static_cast<std::size_t>((i - 1) * 4 + j - 1)]);
  // The substance moved between the cells and the layers in the sub-step.
  EXPECT_NE(continuous->Concentration(1, 2)[2][2], 1.6 + 0.1 * ((2 * 5 + 2) % 7));
}

// A warm start takes the written concentrations as they are, 0 included,
// and refuses a negative one, naming its file and cell.
TEST_F(GroundwaterSubstanceTest, AWarmStartRefusesANegativeConcentration) {
  for (const double stored : {0.0, -0.5}) {
    SCOPED_TRACE(stored);
    registry_ = GridRegistry{};
    grids_.clear();
    tracers_.clear();
    section_ = GroundwaterSection{};
    SetUpLayer(3, 4, [](int, int) { return -1.0; });
    section_.headsWriteCode = 1;
    AddTracer("chl", 0, 0, TracerInfo::kNoHalfTime, 1.0);
    tracers_[1].gridcode = 1;
    {
      auto continuous = BuildWithTracers(1);
      StoredConcentration(1)[2][3] = stored;
      continuous->EndTimeStep(date_);
    }
    section_.gridRead = 1;
    console_.str("");
    const int code = test::ErrorCodeOf([&] { BuildWithTracers(1); });
    if (stored == 0.0) {
      EXPECT_EQ(code, 0) << Log();
      continue;
    }
    EXPECT_EQ(code, 22);
    EXPECT_TRUE(Logged("grd for groundwater_flow: a concentration must not be negative, read -0.5 in row 2, col 3"))
        << Log();
  }
}

// Two zones, flow between them: concentrations and zone sums are the same
// on 1 and 8 threads.
TEST_F(GroundwaterSubstanceTest, ZoneStatisticsDoNotDependOnTheThreads) {
  auto run = [&](int threads) {
    registry_ = GridRegistry{};
    grids_.clear();
    tracers_.clear();
    section_ = GroundwaterSection{};
    SetUpLayer(
        40, 30, [](int r, int c) { return -0.3 - 0.02 * c - 0.3 * std::cos(0.2 * r); },
        [](int r, int) { return r <= 17 ? 3.0 : 5.0; });
    AddTracer("sal", 0, 0, TracerInfo::kNoHalfTime, 1.0);
    omp_set_num_threads(threads);
    auto model = BuildWithTracers(2);
    Matrix& c = StoredConcentration(1);
    for (int i = 1; i <= 40; ++i)
      for (int j = 1; j <= 30; ++j) c[i][j] = 1.0 + 0.01 * i * j;
    RunSubSteps(*model, 3);
    std::vector<double> values;
    for (const ZoneEntry& z : model->SubstanceStatistic(1, 1).ZoneEntries()) {
      values.insert(values.end(), {z.weightSum, z.cellCount, z.secondWeightSum});
    }
    for (int i = 1; i <= 40; ++i)
      for (int j = 1; j <= 30; ++j) values.push_back(c[i][j]);
    return values;
  };
  const std::vector<double> one = run(1);
  const std::vector<double> eight = run(8);
  EXPECT_GT(one[3 + 2], 0.0);  // zone 1 holds its cells' weights
  EXPECT_TRUE(one == eight);
}

}  // namespace
}  // namespace tavrin::test
