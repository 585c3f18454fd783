#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"
#include "support/text_count.h"

// The unsaturated zone's runoff hand-over: the set-up of the flow-time
// zones, the runoff arrays and the substances in LinkTracerGrids, and the
// end of step that fills the arrays.

namespace tavrin::test {
namespace {

constexpr char kNotLinked[] = " not initialized (may be, tracer module not linked? -> programmers error!)";

class UnsatzonRunoffTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override { SetUpSoilBasin(2, 2, {1, 2}, 5); }

  std::unique_ptr<unsatzonmodellklasse> Linked(int substances = 0) {
    auto uz = Build();
    Link(*uz, substances);
    return uz;
  }
  void Link(unsatzonmodellklasse& uz, int substances) {
    uz.LinkTracerGrids(substances, std::span<const TracerInfo>(tracers_), statistics_, 200);
  }
  // Substance 1: "chl", held as an amount, files in the test directory.
  void DefineSubstance(double soilini, double gwini, double maxConc, int evaporating = 0) {
    tracers_.assign(2, TracerInfo{});
    TracerInfo& t = tracers_[1];
    t.name = "chl";
    t.evaporating = evaporating;
    t.soilini = soilini;
    t.gwini = gwini;
    t.max_conc = maxConc;
    t.path = dir_.File("");
    t.statext = "sta";
    t.gridext = "grd";
    t.statcode = 2001;
    Grid("concflux_tracer_1_input", 0.0);
  }
  void SetAll(const char* grid, double value) {
    Matrix& g = *Named(grid);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) g[i][j] = value;
  }

  int FindRecord(const std::string& name) const {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == name) return index;
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
  }

  // The mean of a subbasin that the statistic whose file name ends with the name holds.
  static double StatisticMean(unsatzonmodellklasse& uz, const std::string& name, int subbasin) {
    for (zonalstatistic* w : uz.StatisticWriters()) {
      if (!w->FileName().ends_with(name)) continue;
      ZoneEntry& e = w->ZoneEntries()[static_cast<std::size_t>(subbasin)];
      return WeightedValueSum(e) / WeightedWeightSum(e);
    }
    ADD_FAILURE() << "no statistic " << name;
    return 0.0;
  }

  std::vector<TracerInfo> tracers_ = std::vector<TracerInfo>(1);
};

TEST_F(UnsatzonRunoffTest, GettersAreNullWhileInactiveAndEndTheRunBeforeTheSetUp) {
  section_[1] = "0 flow control parameter";
  auto inactive = Build();
  EXPECT_EQ(inactive->GetQg(), nullptr);
  EXPECT_EQ(inactive->GetQBb(), nullptr);
  EXPECT_EQ(inactive->GetQD(), nullptr);
  EXPECT_EQ(Log().find("not initialized"), std::string::npos);

  section_ = DefaultSection();
  auto uz = Build();
  EXPECT_EQ(ErrorCodeOf([&] { uz->GetQg(); }), 57);
  EXPECT_EQ(Count(Log(), std::string("Qg") + kNotLinked), 1);
  EXPECT_EQ(ErrorCodeOf([&] { uz->GetQBb(); }), 57);
  EXPECT_EQ(Count(Log(), std::string("QBb") + kNotLinked), 1);
  Link(*uz, 0);
  ASSERT_NE(uz->GetQg(), nullptr);
  EXPECT_NE(uz->GetQD(), uz->GetQI());
  EXPECT_EQ(uz->GetQg()->tracers.size(), 1u);
  EXPECT_EQ(uz->GetQBb()->Subbasins(), 2);
}

// Without a groundwater model a cell's first baseflow follows from its
// table depth: Q0 e^(-2 / 4) for a table 2 m deep and kelsqlat 4.
TEST_F(UnsatzonRunoffTest, TheFirstTotalRunoffIsTheBaseflowOfTheTableDepth) {
  section_[kCodesRow + 4] = "4 4 kelsqlat";
  section_[kCodesRow + 5] = "3 1 qb";
  auto uz = Build();
  SetAll("groundwater_distance", -2.0);
  Link(*uz, 0);
  const RunoffArrays& Qg = *uz->GetQg();
  EXPECT_NEAR(Qg.Water()[1], 3.0 * std::exp(-0.5), 1e-12);
  EXPECT_NEAR(Qg.Water()[1], 3.0 * 0.6065, 1e-4);
  EXPECT_NEAR(Qg.Water()[2], std::exp(-0.5), 1e-12);
  EXPECT_NEAR((*Named("baseflow"))[1][2], 3.0 * std::exp(-0.5), 1e-12);
  // The module's zone table is not used to collect it.
  EXPECT_EQ(uz->soilModelZones.entries[1].weightSum, 2.0);
  EXPECT_EQ(uz->soilModelZones.entries[1].cellCount, 2.0);
}

TEST_F(UnsatzonRunoffTest, TheFlowTimeDistributionGoesToTheModelLog) {
  Matrix& t = Grid("flow_times", 0.0);
  t[1][1] = 86400;  // daily steps: zone 1
  t[1][2] = 86401;  // zone 2
  t[2][1] = 0;      // no valid time: zone 1
  t[2][2] = 3 * 86400;
  auto uz = Linked();
  EXPECT_EQ(uz->Zones().maxzeit[1], 2);
  EXPECT_EQ(uz->Zones().maxzeit[2], 3);
  const std::string log = ReadFile(dir_.File("modell_0.log"));
  EXPECT_NE(log.find("flow time distribution:\nTG\t   1\t(  2\tZonen):\t0.500\t0.500\n"
                     "TG\t   2\t(  3\tZonen):\t0.500\t0.000\t0.500\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Count(Log(), "1 cells in "), 1);
  EXPECT_EQ((*Named("flow_times"))[2][1], 1.0);
}

// The soil's own texts: the note without a flow-time grid, and the FATAL of
// a first zone without cells after the lines written up to it.
TEST_F(UnsatzonRunoffTest, TheFlowTimeTextsAreTheSoils) {
  {
    auto uz = Linked();
    EXPECT_NE(ReadFile(dir_.File("modell_0.log"))
                  .find("flow time distribution will not be calculated since no flow time grid was provided\n"),
              std::string::npos);
  }
  Matrix& t = Grid("flow_times", 86400.0);
  t[1][1] = t[1][2] = 3 * 86400;  // subbasin 1 only in zone 3
  auto uz = Build();
  EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 0); }), 61);
  EXPECT_EQ(Count(Log(), "in flow-travel-time grid: the first time zone of subbasin 1 has no cells!"), 1)
      << Log();
  EXPECT_NE(ReadFile(dir_.File("modell_0.log")).find("flow time distribution:\nTG\t   1\t(  3\tZonen):"),
            std::string::npos);
}

// The snow model marks the glacier runoff it set; the soil adds to it once.
TEST_F(UnsatzonRunoffTest, EndOfStepAddsTheSoilRunoffToThisStepsGlacierRunoff) {
  auto uz = Linked();
  RunoffArrays& Qg = *uz->GetQg();
  auto step = [&](double direct) {
    uz->Zones().ShiftAll();
    FlowTimeZoneRecord& zone = uz->Zones().zoneFZT_QD[0][1][1];
    zone.sx = 2.0 * direct;
    zone.RelCellSum = 2.0;
    uz->EndTimeStep(ModelDate{24, 1, 1, 2020});
    return Qg.Water()[1];
  };
  const double m = std::exp(-1440.0 / 60.0);  // kelsqd 1 h on daily steps
  Qg.SetGlacierRunoff(1, 5.0);
  const double first = step(1.0);
  EXPECT_NEAR(first, 5.0 + (1.0 - m), 1e-12);
  // The statistics report the runoff after the storage, and the total.
  EXPECT_NEAR(StatisticMean(*uz, "qd.stat", 1), 1.0 - m, 1e-12);
  EXPECT_NEAR(StatisticMean(*uz, "qg.stat", 1), first, 1e-12);
  EXPECT_FALSE(Qg.GlacierRunoffSet(1));
  const double second = step(1.0);
  EXPECT_NEAR(second, (1.0 - m) + m * (1.0 - m), 1e-12);  // the soil's alone
  EXPECT_EQ(Qg.Water()[2], 0.0);
}

// A cold start with the table in layer 3 of five: soil water above it,
// groundwater from it down; a positive max_conc caps the first grid value.
TEST_F(UnsatzonRunoffTest, SubstanceSetUpFillsTheStack) {
  struct Case {
    int evaporating;
    double maxConc;
    double firstValue;
  };
  for (const Case& c : {Case{1, 0.0, 5.0}, Case{0, 0.0, 5.0}, Case{0, 2.0, 2.0}}) {
    DefineSubstance(1.5, 5.0, c.maxConc, c.evaporating);
    auto uz = Build();
    SetAll("groundwater_level", 3.0);
    Link(*uz, 1);
    const Matrix3D& stack = Stack("concstor_tracer_1_unsatzon_model");
    const Matrix3D& theta = Stack("theta");
    for (int l = 1; l <= 5; ++l) {
      const double concentration = l < 3 ? 1.5 : 5.0;
      const double expected = c.evaporating == 1 ? concentration : theta[1][1][l] * 1000.0 * 0.2 * concentration;
      EXPECT_NEAR(stack[1][1][l], expected, 1e-12) << l;
    }
    EXPECT_EQ(stack[1][1][0], 0.0);
    EXPECT_NEAR((*Named("concstor_tracer_1_unsatzon_model"))[2][2], c.firstValue, 1e-12);
    EXPECT_EQ(uz->Substance(1).point.capacity, 0);
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == "concstor_tracer_1_unsatzon_model") {
        EXPECT_EQ(registry_[index].keepGrid, 1);
        EXPECT_EQ(registry_[index + 1].internalName, "_CONC_QD_1_");
        EXPECT_EQ(registry_[index + 2].internalName, "_CONC_QI_1_");
      }
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.File("chlunsat.sta")));
    // The first total runoff carries the groundwater layer's concentration.
    EXPECT_NEAR(uz->GetQg()->tracers[1][1], c.firstValue, 1e-12) << c.evaporating;
    uz->ReleaseMemory();
  }
}

// With the groundwater model, its layer-1 concentrations start from the
// soil's value at the table (5, the gwini of the cold start), unless the
// groundwater read them from the file of an earlier run: a warm start goes
// on from those, which the lateral mixing changed after the soil's last
// sub-step.
TEST_F(UnsatzonRunoffTest, TheGroundwaterKeepsTheConcentrationsItReadAndTakesTheSoilsOtherwise) {
  struct Case {
    int readCode;
    double expected;
  };
  for (const Case& c : {Case{0, 5.0}, Case{1, 0.7}}) {
    SCOPED_TRACE(c.readCode);
    DefineSubstance(1.5, 5.0, 0.0);
    Matrix& groundwater = Grid("concstor_tracer_1_layer_1_groundwater_flow", 0.7);
    registry_[FindRecord("concstor_tracer_1_layer_1_groundwater_flow")].readCode = c.readCode;
    Grid("aquifer_thickness_1", 1.0);
    Grid("gw_storage_coeff_1", 0.1);
    auto uz = Build();
    uz->groundwaterFlag = 1;
    SetAll("groundwater_level", 3.0);
    Link(*uz, 1);
    for (int i = 1; i <= rows_; ++i) {
      for (int j = 1; j <= columns_; ++j) EXPECT_NEAR(groundwater[i][j], c.expected, 1e-12) << i << " " << j;
    }
    EXPECT_NEAR((*Named("concstor_tracer_1_unsatzon_model"))[1][1], 5.0, 1e-12);
    uz->ReleaseMemory();
    for (const char* name :
         {"concstor_tracer_1_layer_1_groundwater_flow", "aquifer_thickness_1", "gw_storage_coeff_1"}) {
      registry_[FindRecord(name)].internalName.clear();
    }
  }
}

// At the end of a step: the top-layer concentration (99999 for a dry top
// layer), the baseflow concentration of the step's records and the
// concentration of the total runoff.
TEST_F(UnsatzonRunoffTest, TheEndOfStepGivesTheSubstanceConcentrations) {
  DefineSubstance(1.5, 5.0, 0.0);
  auto uz = Build();
  Link(*uz, 1);
  Matrix3D& theta = *registry_[FindRecord("theta")].stack;
  theta[2][2][1] = 1e-5;
  FlowTimeZones& z = uz->Zones();
  z.ShiftAll();
  z.zoneFZT_QD[0][1][1].sx = 4.0;
  z.zoneFZT_QD[0][1][1].RelCellSum = 2.0;
  z.zoneFZT_QD[1][1][1].sx = 14.0;
  z.zoneFZT_QD[1][1][1].RelCellSum = 2.0;
  ZoneEntry& baseflow = uz->Substance(1).zones[1];
  WeightedValueSum(baseflow) = 6.0;
  WeightedWeightSum(baseflow) = 2.0;
  uz->EndTimeStep(ModelDate{24, 1, 1, 2020});
  const Matrix& top = *Named("concstor_tracer_1_unsatzon_model");
  EXPECT_NEAR(top[1][1], 1.5, 1e-12);  // the amount back to a concentration
  EXPECT_EQ(top[2][2], 99999.0);
  EXPECT_EQ(uz->GetQBb()->tracers[1][1], 3.0);
  EXPECT_NEAR(uz->GetQg()->tracers[1][1], 7.0, 1e-12);  // all of the water is direct runoff
  EXPECT_EQ(uz->GetQg()->tracers[1][2], 0.0);            // no water, no concentration
  EXPECT_NEAR(WeightedValueSum(baseflow), 7.0, 1e-12);
  EXPECT_EQ(WeightedWeightSum(baseflow), 1.0);
  uz->ReleaseMemory();
}

TEST_F(UnsatzonRunoffTest, SubstancePointFileHeaderAndItsFailure) {
  section_[kControlPointLine] = "1 2";
  DefineSubstance(1.0, 1.0, 0.0);
  {
    auto uz = Build();
    Link(*uz, 1);
    EXPECT_EQ(ReadFile(dir_.File("chlpoint.sta")), "YY\tMM\tDD\tHH\tchl[1][2][1]\t[2]\t[3]\t[4]\t[5]\t\n");
    EXPECT_EQ(uz->Substance(1).point.capacity, 2097152 / (6 * 8 + 32));
    uz->ReleaseMemory();
  }
  // A directory in the file's place.
  std::filesystem::remove(dir_.File("chlpoint.sta"));
  std::filesystem::create_directory(dir_.File("chlpoint.sta"));
  auto uz = Build();
  EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 1); }), 65);
  EXPECT_EQ(Count(Log(), "error opening tracer concentration file " + dir_.File("chlpoint.sta")), 1);
  uz->ReleaseMemory();
}

// The control cell's substance row of a sub-step: layers 1..5 as stored
// for a substance held as concentration, else the amount over the layer's
// water, and 1e9 in a layer too dry for a concentration.
TEST_F(UnsatzonRunoffTest, TheControlCellsSubstanceRowsHoldConcentrations) {
  section_[kControlPointLine] = "1 2";
  for (int evaporating : {1, 0}) {
    SCOPED_TRACE(evaporating);
    DefineSubstance(1.5, 5.0, 0.0, evaporating);
    auto uz = Build();
    SetAll("groundwater_level", 3.0);
    EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 1); }), 0);
    (*registry_[FindRecord("theta")].stack)[1][2][2] = 1e-6;
    uz->teilmodellklasse::RunTimeStep(ModelDate{24, 2, 1, 2020});
    uz->AppendControlCellRecords();
    EXPECT_EQ(uz->Substance(1).point.used, 1);
    uz->FlushStatistics();
    const std::string layers = evaporating == 1 ? "1.5\t1.5\t5\t5\t5" : "1.5\t1e+09\t5\t5\t5";
    EXPECT_EQ(ReadFile(dir_.File("chlpoint.sta")),
              "YY\tMM\tDD\tHH\tchl[1][2][1]\t[2]\t[3]\t[4]\t[5]\t\n2020\t1\t2\t24\t" + layers + "\n");
    uz->ReleaseMemory();
  }
}

// The end of the run releases what the substance set-up built; the
// substance's buffered row of the control cell is written by a flush at
// any time, at the release only after a complete initialisation.
TEST_F(UnsatzonRunoffTest, TheReleaseWritesTheSubstanceRowsOnlyAfterACompleteInitialisation) {
  section_[kControlPointLine] = "1 2";
  DefineSubstance(1.0, 1.0, 0.0);
  struct Case {
    int ready;
    bool flushFirst;
    int rows;  // rows of the point file after the release
  };
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 1}, Case{0, true, 1}}) {
    SCOPED_TRACE(testing::Message() << "ready " << c.ready << ", flush " << c.flushFirst);
    std::filesystem::remove(dir_.File("storage_0"));
    auto uz = Build();
    EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 1); }), 0);
    unsatzonmodellklasse::SinglePointBuffer& point = uz->Substance(1).point;
    point.dates[0] = ModelDate{24, 2, 1, 2020};
    for (int k = 0; k <= 5; ++k) point.values[static_cast<std::size_t>(k)] = 0.5 * k;
    point.used = 1;
    if (c.flushFirst) {
      uz->FlushStatistics();
      uz->FlushStatistics();  // nothing left to write
    }
    console_.str("");
    uz->SetInitialized(c.ready);
    uz->ReleaseAtModelEnd(0);

    const std::string file = ReadFile(dir_.File("chlpoint.sta"));
    EXPECT_EQ(Count(file, "\n"), 1 + c.rows) << file;
    if (c.rows > 0) {
      EXPECT_NE(file.find("\n2020\t1\t2\t24\t0.5\t1\t1.5\t2\t2.5\n"), std::string::npos) << file;
    }
    EXPECT_EQ(Count(Log(), "buffer-bytes)"), c.ready != 0 ? 1 : 0) << "the release's own write";
    EXPECT_EQ(std::filesystem::exists(dir_.File("storage_0")), c.ready != 0);
    for (const char* name : {"concstor_tracer_1_unsatzon_model", "_CONC_QD_1_", "_CONC_QI_1_", "theta"}) {
      for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
        EXPECT_NE(registry_[index].internalName, name) << "record " << index << " still held";
      }
    }
    EXPECT_LE(uz->SubstanceCount(), 0);
    EXPECT_EQ(uz->RunoffTables(), nullptr);
    EXPECT_EQ(uz->GetRiverExchangeRecords(), nullptr);
    EXPECT_EQ(uz->GetQg(), nullptr) << "inactive after the release";
    uz->ReleaseMemory();  // the application's later release finds nothing left
  }
}

TEST_F(UnsatzonRunoffTest, ASubstanceWithoutAFreeGridRecordEndsWithCode12) {
  DefineSubstance(1.0, 1.0, 0.0);
  auto uz = Build();
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (!registry_[index].IsNamed()) registry_[index].internalName = "taken" + std::to_string(index);
  }
  EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 1); }), 12);
  EXPECT_EQ(Count(Log(),
                  "no free grid left. please contact the author to set the number of grids to a larger value "
                  "1000"),
            1);
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (registry_[index].internalName.rfind("taken", 0) == 0) registry_[index].internalName.clear();
  }
  uz->ReleaseMemory();
}

// A start from state grids reads the substance stack, which must have a
// level per layer.
TEST_F(UnsatzonRunoffTest, ASubstanceStackWithAnotherLevelCountEndsWithCode13) {
  GridTestObject writer(log_, registry_, Geometry{2, 2, 0.0, 0.0, 100.0, kNodata});
  auto stack = [&](const std::string& name, int levels, double value) {
    Matrix3D s = memory_.d3_matrix(1, 2, 1, 2, levels);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 0; k <= levels; ++k) s[i][j][k] = value;
    writer.WriteStack(dir_.File(name), s, levels, true, true);
  };
  auto grid = [&](const std::string& name, double value) {
    Matrix g = memory_.matrix(1, 2, 1, 2);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) g[i][j] = value;
    writer.WriteGrid(dir_.File(name), g, true, true);
  };
  stack("theta.grd", 5, 0.3);
  stack("hgeo.grd", 5, 0.0);
  stack("hh.grd", 5, 299.0);
  grid("gwstand.grd", -1.0);
  grid("gwlevel.grd", 4.0);
  grid("gwtheta.grd", 0.4);
  grid("deltagw.grd", 0.0);
  stack("chlunsat.grd", 3, 1.0);
  section_[kReadGridLine] = "1";
  DefineSubstance(1.0, 1.0, 0.0);
  auto uz = Build();
  EXPECT_EQ(ErrorCodeOf([&] { Link(*uz, 1); }), 13);
  EXPECT_EQ(Count(Log(), "wrong number of levels in stack " + dir_.File("chlunsat.grd") +
                             " (there are 3 levels, it must be 5"),
            1);
  uz->ReleaseMemory();
}

// The step's baseflow reaches the runoff whatever the write code of the QB
// statistic: a statistic that is switched off must not drop the water.
class BaseflowWriteCodeTest : public UnsatzonRunoffTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BaseflowWriteCodeTest, TheBaseflowMeanDoesNotDependOnTheQbStatistic) {
  for (std::string& line : section_) {
    if (line.starts_with("qb.stat ")) line = std::string("qb.stat ") + GetParam() + " statistics";
  }
  auto uz = Linked();
  const ModelDate date{24, 2, 1, 2020};
  uz->BeginTimeStep(date);
  SetAll("baseflow", 0.25);
  uz->CollectSubStep();
  uz->EndTimeStep(date);
  EXPECT_NEAR(uz->GetQBb()->Water()[1], 0.25, 1e-12);
  EXPECT_NEAR(uz->GetQBb()->Water()[2], 0.25, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(WriteCodes, BaseflowWriteCodeTest, ::testing::Values("2001", "0"));

}  // namespace
}  // namespace tavrin::test
