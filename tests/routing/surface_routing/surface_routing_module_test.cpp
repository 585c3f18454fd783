#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "framework/model_error.h"
#include "framework/parallel_rows.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "surface/silting_up.h"
#include "surface_routing_fixture.h"

// The module around the flow: its section and codes, the zones and linear
// storages that release the runoff into Qg, the warm start, tracers and
// threads.

namespace tavrin::test {
namespace {

class SurfaceRoutingModule : public SurfaceRoutingFixture {
 protected:
  // Two rows of three cells falling east to a river column.
  void SetUpSmall(double kSt = 20.0) {
    SetUpGrid(
        2, 3, 10.0, [](int, int) { return 1.0; }, [](int i, int j) { return 3.0 - j + 0.1 * i; },
        [](int, int j) { return j == 3; }, kSt);
  }
  int CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ModelError& e) {
      return e.code;
    }
    return 0;
  }
  double Qg() { return model_->GetQg()->Water()[1]; }
};

TEST_F(SurfaceRoutingModule, WithoutFlowTimesTheRunoffLeavesInItsStep) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  Build(c);
  model_->BeginTimeStep(ModelDate{1, 1, 6, 2020});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) (*inter_)[i][j] = 0.6;
  Call([](int, int) { return 3.0; });
  const double delivered = model_->LastCallBalance().delivered;
  baseflow_.Water()[1] = 0.25;
  model_->EndTimeStep(ModelDate{1, 1, 6, 2020});
  const FlowTimeZones& z = model_->Zones();
  ASSERT_EQ(z.maxzeit[1], 1);
  // QD is the mean over the six cells; the tiny retention constants pass it on.
  EXPECT_NEAR(z.QDd[0][1], delivered / 6.0, 1e-9);
  EXPECT_NEAR(z.QIi[0][1], 0.6, 1e-12);
  EXPECT_NEAR(Qg(), z.QDd[0][1] + z.QIi[0][1] + 0.25, 1e-12);
}

// The zones and storages, one row a case: the flow-time zone of the river
// column (the other columns in zone 1), nsub, and QD of the first two steps
// as a share of the water the river cells received in each step.
struct ZoneCase {
  const char* what;
  double riverZone;  // flow_times of column 3; 0: no flow_times grid
  int subSteps;
  double first;   // QD of step 1 / (delivered of step 1 / 6)
  double second;  // QD of step 2 / (delivered of step 1 / 6)
};

class SurfaceRoutingZones : public SurfaceRoutingModule, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(SurfaceRoutingZones, ReleaseTheRiverCellsRunoff) {
  const ZoneCase k = GetParam();
  SetUpSmall();
  if (k.riverZone != 0.0) {
    Matrix& times = Grid("flow_times", 1.0);
    times[1][3] = times[2][3] = k.riverZone;
  }
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  c.subSteps = k.subSteps;
  Build(c);
  double delivered = 0.0;
  std::vector<double> QD;
  for (int step = 1; step <= 2; ++step) {
    const ModelDate date{1, step, 6, 2020};
    model_->BeginTimeStep(date);
    for (int s = 0; s < k.subSteps; ++s) {
      Call([&](int, int j) { return step == 1 && j == 3 ? 2.0 : 0.0; }, date);  // the river cells only
      if (step == 1) delivered += model_->LastCallBalance().delivered;
    }
    model_->EndTimeStep(date);
    QD.push_back(model_->Zones().QDd[0][1]);
  }
  const double mean = delivered / 6.0;
  EXPECT_NEAR(QD[0], k.first * mean, 1e-12);
  EXPECT_NEAR(QD[1], k.second * mean, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceRoutingZones,
                         ::testing::Values(ZoneCase{"no flow times: the same step", 0.0, 1, 1.0, 0.0},
                                           ZoneCase{"zone 2: one step later", 2.0, 1, 0.0, 1.0},
                                           // a value that truncates to 0 adds to record 0, which nothing releases
                                           ZoneCase{"record 0", 0.5, 1, 0.0, 0.0},
                                           // zone 2 preloaded with its cells' weight: step 2 divides by all six cells
                                           ZoneCase{"zone 2, nsub 2", 2.0, 2, 0.0, 1.0}));

// With nsub = 2 and one cell in each of zones 1 and 2, the first step's QD
// and QI divide by all the weight a step adds, 2 x 2.
TEST_F(SurfaceRoutingModule, ThePreloadHoldsBothZoneSetsForNsubCalls) {
  SetUpGrid(
      1, 2, 10.0, [](int, int) { return 1.0; }, [](int, int j) { return 3.0 - j; }, [](int, int) { return true; });
  Matrix& times = Grid("flow_times", 1.0);
  times[1][2] = 2.0;
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  c.subSteps = 2;
  Build(c);
  const ModelDate date{1, 1, 6, 2020};
  model_->BeginTimeStep(date);
  (*inter_)[1][1] = 1.0;
  for (int s = 0; s < 2; ++s) Call([](int, int j) { return j == 1 ? 1.0 : 0.0; }, date);
  model_->EndTimeStep(date);
  // zone 1: 2 calls x nsub 2 x 1 mm; weight 2 cells x 2 calls
  EXPECT_NEAR(model_->Zones().QDd[0][1], 4.0 / 4.0, 1e-9);
  EXPECT_NEAR(model_->Zones().QIi[0][1], 4.0 / 4.0, 1e-9);
}

// The glacier runoff the snow model sets in Qg joins the total runoff once.
TEST_F(SurfaceRoutingModule, TheGlacierRunoffJoinsQgInItsStep) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  Build(c);
  baseflow_.Water()[1] = 0.5;
  for (int step = 1; step <= 2; ++step) {
    const ModelDate date{1, step, 6, 2020};
    model_->BeginTimeStep(date);
    if (step == 1) model_->GetQg()->SetGlacierRunoff(1, 3.0);
    Call([](int, int) { return 0.0; }, date);
    model_->EndTimeStep(date);
    EXPECT_NEAR(Qg(), step == 1 ? 3.5 : 0.5, 1e-12) << step;
  }
}

// Silting-up and surface routing on one surface, one call per step:
// silting-up finds the flow weights at its first step and then adds what the
// call left on the surface to the next step's water, and every step closes:
// what arrives is the step's water and that storage, what the soil double
// leaves on the surface (half of it) reaches the river or stays.
TEST_F(SurfaceRoutingModule, SiltingUpAddsWhatTheCallLeftToTheNextStepsWater) {
  SetUpSmall(1.0);  // a rough surface, which keeps water from call to call
  soils_.assign(2, SoilTableEntry(0));
  soils_[1].GrainSizeDist = {0.4, 0.4, 0.2, 0, 0, 0, 0};
  soils_[1].SU_PAR = {0, 65.0, 12.2, 0.52, -0.64, 0.013, -1.03, 0.7, -0.19, 0, 0};
  Matrix& water = Grid("throughfall0", 0.0);
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  c.minimum = 60;
  std::ostringstream silting;
  silting << "\n[SiltingUpModel]\n1 flow control parameter for silting up\n60 time interval\n"
          << "sdisp.stat 0 SDISP\nqdsu.stat 0 QDSU\n";
  for (const char* g : {"sdisp.bin", "rp.bin", "ekin.bin", "tsbb.bin", "qdsu.bin"})
    silting << dir_.File(g) << " name of grid\n0 Writegrid\n";
  silting << "1 codes\n0.5 pauses\n0 read control parameter for storage grids\n";
  BuildFromText(Section(c) + silting.str(), 1);
  siltingupclass siltingUp(&log_, statistics_, StatisticsTable::kCapacity, settings_);
  const Matrix& surface = *Named("SurfStorSiltingUp");
  const Matrix& crustRunoff = *Named("DirectRunoffSiltingUp");
  auto sum = [&](const Matrix& grid) {
    double total = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) total += grid[i][j];
    return total;
  };
  double left = 0.0;  // what the previous call left on the surface [mm, summed over the cells]
  double added = 0.0;
  for (int hour = 1; hour <= 6; ++hour) {
    const ModelDate date{hour, 1, 6, 2020};
    const double rain = hour <= 3 ? 4.0 : 0.0;  // [mm per cell]
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) water[i][j] = rain;
    EXPECT_NEAR(sum(surface), left, 1e-12) << hour;
    siltingUp.RunTimeStep(date);
    // What arrives at the soil (and what the crust sheds) is the water and the storage.
    EXPECT_NEAR(sum(water) + sum(crustRunoff), 6.0 * rain + left, 1e-12) << hour;
    added += sum(water) + sum(crustRunoff) - 6.0 * rain;
    model_->BeginTimeStep(date);
    Call([&](int i, int j) { return 0.5 * water[i][j]; });
    const surfaceroutingclass::CallBalance& b = model_->LastCallBalance();
    EXPECT_EQ(b.carried, 0.0) << hour;
    EXPECT_NEAR(b.input, 0.5 * sum(water), 1e-12) << hour;
    EXPECT_NEAR(b.input, b.stored + b.delivered, 1e-10 * b.input) << hour;
    EXPECT_NEAR(sum(surface), b.stored, 1e-12) << hour;
    model_->EndTimeStep(date);
    left = b.stored;
  }
  // The surface kept water between the steps, which silting-up passed on.
  EXPECT_GT(added, 0.1);
  siltingUp.ReleaseMemory();
}

// The section of the storage-content file: one subbasin, no tracer, one
// zone gives nine lines and the empty one, and a second run reads every
// field back to six digits.
TEST_F(SurfaceRoutingModule, TheWarmStartReadsWhatTheRunWrote) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  Build(c);
  const ModelDate date{1, 1, 6, 2020};
  model_->BeginTimeStep(date);
  (*inter_)[1][1] = 0.123456789;
  Call([](int, int j) { return j == 3 ? 1.7 : 0.2; }, date);
  model_->EndTimeStep(date);
  model_->BeginTimeStep(date);
  const FlowTimeZones written = model_->Zones();
  model_->WriteStorageContent(false);
  const std::string text = ReadFile(dir_.File("surfstore_0"));
  EXPECT_EQ(Count(text, "\n"), 10);
  EXPECT_TRUE(
      text.starts_with("[SurfaceRoutingModel]\n1 (number of subasins)\n0 (number of tracers)\n"
                       "0 (0=runoff, 1...9 = tracers)\n1 1 (zone 1 and maxzeit)\n"))
      << text;
  EXPECT_TRUE(text.ends_with("(QIi[0][1])\n\n")) << text;
  model_->ReleaseAtModelEnd(0);
  model_.reset();

  // The second run reads it from its initial-state directory.
  c.readControl = 1;
  Build(c);
  const FlowTimeZones& read = model_->Zones();
  const FlowTimeZoneRecord& a = written.zoneFZT_QD[0][1][1];
  const FlowTimeZoneRecord& b = read.zoneFZT_QD[0][1][1];
  for (const auto& [x, y] : {std::pair{a.n, b.n},
                             {a.sx, b.sx},
                             {a.rel, b.rel},
                             {a.RelCellSum, b.RelCellSum},
                             {written.QDd[0][1], read.QDd[0][1]},
                             {written.QIi[0][1], read.QIi[0][1]}}) {
    EXPECT_NEAR(y, x, 5e-6 * std::abs(x));
  }
  EXPECT_GT(read.QIi[0][1], 0.0);
}

// A run written after its third step and continued from that state (the
// storage-content section and the surface storage grid, as the standard
// grid's write and read codes carry it) gives the continuous run's Qg and
// surface storage within a relative 1e-5: the section holds six digits,
// and the velocities start afresh, which a velocity tolerance of 1e-7 m/s
// makes immaterial.
TEST_F(SurfaceRoutingModule, ARestartContinuesAsTheContinuousRun) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  c.minimum = 60;
  Matrix& surface = *Named("SurfStorSiltingUp");
  auto build = [&] {
    Build(c);
    kelsqd_[1] = 120.0;  // [min]: the storages hold water from step to step
    kelsqi_[1] = 600.0;
  };
  std::vector<double> qg, stored;
  auto run = [&](int from, int to) {
    for (int hour = from; hour <= to; ++hour) {
      const ModelDate date{hour, 1, 6, 2020};
      model_->BeginTimeStep(date);
      for (int i = 1; i <= rows_; ++i)
        for (int j = 1; j <= columns_; ++j) (*inter_)[i][j] = 0.3;
      const double rain = hour <= 4 ? 3.0 : 0.0;
      Call([&](int i, int j) { return surface[i][j] + rain; }, date);
      model_->EndTimeStep(date);
      qg.push_back(Qg());
      double total = 0.0;
      for (int i = 1; i <= rows_; ++i)
        for (int j = 1; j <= columns_; ++j) total += surface[i][j];
      stored.push_back(total);
    }
  };
  build();
  run(1, 3);
  model_->WriteStorageContent(false);
  const std::string section = ReadFile(dir_.File("surfstore_0"));
  std::vector<double> saved;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= columns_; ++j) saved.push_back(surface[i][j]);
  run(4, 8);
  const std::vector<double> continuousQg = qg;
  const std::vector<double> continuousStored = stored;
  model_->ReleaseAtModelEnd(0);  // writes the state of the end of step 8
  model_.reset();

  std::ofstream(dir_.File("surfstore_0")) << section;
  std::size_t k = 0;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= columns_; ++j) surface[i][j] = saved[k++];
  c.readControl = 1;
  build();
  qg.clear();
  stored.clear();
  run(4, 8);
  ASSERT_EQ(qg.size(), 5u);
  for (std::size_t step = 0; step < qg.size(); ++step) {
    EXPECT_NEAR(qg[step], continuousQg[step + 3], 1e-5 * continuousQg[step + 3]) << step + 4;
    EXPECT_NEAR(stored[step], continuousStored[step + 3], 1e-5 * continuousStored[step + 3]) << step + 4;
  }
  EXPECT_GT(continuousStored[3], 0.0);
}

// A section that does not fit the run ends it with 71: the run has four
// zones (the river column in zone 4).
class SurfaceRoutingMismatch : public SurfaceRoutingModule {
 protected:
  void Expect(const char* zoneLine, const char* message) {
    SetUpSmall();
    Matrix& times = Grid("flow_times", 1.0);
    times[1][3] = 4.0;
    dir_.Write("surfstore_0", std::string("[unsatzon_model]\n\n[SurfaceRoutingModel]\n1 (number of subasins)\n"
                                          "0 (number of tracers)\n0 (0=runoff, 1...9 = tracers)\n") +
                                  zoneLine + "1 2 3 4 5\n");
    SurfaceRoutingCase c;
    c.stepMinutes = 60;
    c.readControl = 1;
    EXPECT_EQ(CodeOf([&] { Build(c); }), error_code::kSurfaceRoutingStorage);
    EXPECT_NE(Log().find(message), std::string::npos) << Log();
  }
};

TEST_F(SurfaceRoutingMismatch, ThreeStoredZonesWhereTheRunHasFour) {
  Expect("1 3 (zone 1 and maxzeit)\n",
         "reading maxzeit of actual subbasin:\nvalue in actual control is:   4\nbut value in storage file is: 3\n");
}

TEST_F(SurfaceRoutingMismatch, AnUnreadableZoneCount) {
  Expect("1 x (zone 1 and maxzeit)\n", "reading maxzeit of actual subbasin:\nvalue in actual control is:   4\n");
}

// A missing file or section starts cold with a warning.
TEST_F(SurfaceRoutingModule, WithoutAStoredSectionTheZonesStartEmpty) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.readControl = 1;
  Build(c);
  EXPECT_NE(Log().find("error opening storage content file "), std::string::npos) << Log();
  model_->ReleaseAtModelEnd(0);
  model_.reset();
  dir_.Write("surfstore_0", "[unsatzon_model]\n1 (number of subasins)\n");
  Build(c);
  EXPECT_NE(Log().find("error locking for the section [SurfaceRoutingModel] in "), std::string::npos) << Log();
  EXPECT_EQ(model_->Zones().QDd[0][1], 0.0);
}

// The surface storage statistics are a word and a number read without
// skipping the rest of their line: the storage-content file's name is the
// next word, so a remark behind the pair would name the file in its place
// (a warm start would then look for its section in a file of that name).
struct StorageNameCase {
  const char* storageStatistic;
  const char* storageFile;
  const char* statisticName;
  const char* expectedFile;
};

class SurfaceRoutingStorageName : public SurfaceRoutingModule, public ::testing::WithParamInterface<StorageNameCase> {};

TEST_P(SurfaceRoutingStorageName, IsTheWordAfterTheStorageStatistics) {
  const StorageNameCase& p = GetParam();
  SetUpSmall();
  SurfaceRoutingCase c;
  c.storageStatistic = p.storageStatistic;
  c.storageFile = p.storageFile;
  Build(c);
  EXPECT_EQ(model_->Section().surfaceStorage.name, p.statisticName);
  EXPECT_EQ(model_->Section().storageFileName, p.expectedFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceRoutingStorageName,
                         ::testing::Values(StorageNameCase{"sstor.stat 0\n", "storage.txt", "sstor.stat",
                                                           "storage.txt_0"},
                                           StorageNameCase{"sstor.stat 0 mean surface storage [mm]\n", "storage.txt",
                                                           "sstor.stat", "mean_0"}));

TEST_F(SurfaceRoutingModule, BoundsAreWholeFractionsOfTheCall) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 700;
  c.minimum = 7;
  Build(c);
  EXPECT_DOUBLE_EQ(model_->Section().kernel.maximumSubTimeStep, 720.0);
  EXPECT_DOUBLE_EQ(model_->Section().kernel.minimumSubTimeStep, 3600.0 / 514.0);
  EXPECT_NE(Log().find("longest allowed subtimestep changed from 700 to 720. Must be integer fraction of time "
                       "step in seconds."),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("shortest allowed subtimestep changed from 7 to 7.00389."), std::string::npos);
}

TEST_F(SurfaceRoutingModule, AMinimumOfZeroBecomesTheCallAndFiftySecondsStay) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 50;
  c.minimum = 0;
  c.subSteps = 4;
  Build(c);
  EXPECT_DOUBLE_EQ(model_->CallSpan(), 900.0);
  EXPECT_EQ(Log().find("longest allowed"), std::string::npos);
  EXPECT_NE(Log().find("shortest allowed subtimestep changed from 0 to 900. Must"), std::string::npos) << Log();
}

}  // namespace
}  // namespace tavrin::test

namespace tavrin::test {
namespace {

// Each code of the module once, with its message.
class SurfaceRoutingCodes : public SurfaceRoutingModule {
 protected:
  void Expect(int code, const std::string& message, const std::function<void()>& run) {
    EXPECT_EQ(CodeOf(run), code);
    EXPECT_NE(Log().find(message), std::string::npos) << Log();
  }
  SurfaceRoutingCase c_;
};

TEST_F(SurfaceRoutingCodes, GlacierGrids2) {
  SetUpSmall();
  Grid("GlacierCodes", 1.0);
  Expect(2, "Surface routing module cannot be used when glacier model is active", [&] { Build(c_); });
}

TEST_F(SurfaceRoutingCodes, FlowTimesOutsideTheZones6) {
  SetUpSmall();
  Matrix& times = Grid("flow_times", 1.0);
  times[1][1] = -9999.0;  // a cell the soil did not convert
  Expect(6, "the flow_times value -9999 of the cell in row 1, column 1 is no flow-time zone", [&] { Build(c_); });
}

TEST_F(SurfaceRoutingCodes, Method10AndVelocityIterations17) {
  SetUpSmall();
  c_.method = 6;
  Expect(10, "wrong method (6) read for SurfaceRoutingModel", [&] { Build(c_); });
  c_.method = 1;
  c_.velocityLimit = 0;
  Expect(17, "the velocity needs at least one iteration", [&] { Build(c_); });
}

TEST_F(SurfaceRoutingCodes, StorageFileNotWritten11) {
  SetUpSmall();
  c_.storageFile = "missing/folder/surfstore";
  Build(c_);
  Expect(11, "cannot open the storage content file ", [&] { model_->WriteStorageContent(false); });
  model_.reset();
}

TEST_F(SurfaceRoutingCodes, NoLandUse31) {
  SetUpSmall();
  (*Named("landuse1"))[2][2] = kNodata;
  Build(c_);
  Expect(31, "no land use in any layer for the cell in row 2, column 2", [&] {
    model_->BeginTimeStep(ModelDate{1, 1, 6, 2020});
  });
}

TEST_F(SurfaceRoutingCodes, MissingGrid33) {
  SetUpSmall();
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (registry_[index].internalName == "interflow") registry_[index].internalName = "something_else";
  }
  EXPECT_EQ(CodeOf([&] { Build(c_); }), 33);
}

TEST_F(SurfaceRoutingCodes, QgBeforeTheTracers57) {
  SetUpSmall();
  WriteControlFile(Section(c_));
  model_ = std::make_unique<surfaceroutingclass>(&log_, statistics_, StatisticsTable::kCapacity, settings_, 1);
  Expect(57, "Qg (surface routing) not initialized", [&] { model_->GetQg(); });
}

TEST_F(SurfaceRoutingCodes, FirstZoneWithoutCells61) {
  SetUpSmall();
  Grid("flow_times", 2.0);
  Expect(61, "the first time zone of subbasin 1 has no cells!", [&] { Build(c_); });
}

TEST_F(SurfaceRoutingCodes, ZoneTablesThatDiffer122) {
  SetUpSmall();
  Build(c_);
  ZoneTable soil = zones_;
  soil.entries[1].code = 7;
  Expect(122, "subbasin 1 has the code 1 in the zone grid but 7 in zonegrid_soilmodel",
         [&] { model_->CheckRunoffZones(soil); });
  soil = zones_;
  soil.zoneCount = 2;
  soil.entries.resize(3);
  Expect(122, "the zone grid has 1 subbasins, zonegrid_soilmodel 2", [&] { model_->CheckRunoffZones(soil); });
  EXPECT_EQ(CodeOf([&] { model_->CheckRunoffZones(zones_); }), 0);
}

// 1 and 8 threads give the same bits, with a tracer held as an amount and
// one held as a concentration, every row loop on the threads; and both
// tracers, at c in all the runoff, leave at c in Qg.
TEST_F(SurfaceRoutingModule, OneAndEightThreadsAgreeWithTracers) {
  constexpr double kC = 2.5;
  const long long fewest = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  SetUpGrid(
      9, 11, 10.0, [](int, int) { return 1.0; }, [&](int i, int j) { return 0.08 * j + 0.03 * i + noise(random); },
      [](int i, int) { return i == 9; }, 20.0);
  AddTracers(2);
  for (int t = 1; t <= 2; ++t) baseflow_.tracers[static_cast<std::size_t>(t)][1] = kC;
  baseflow_.Water()[1] = 0.3;
  SurfaceRoutingCase c;
  c.method = 1;
  c.stepMinutes = 30;
  c.subSteps = 2;
  c.maximum = 60;
  c.minimum = 5;
  std::vector<std::vector<double>> results;
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    Matrix& storage = *Named("SurfStorSiltingUp");
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) storage[i][j] = 0.0;
    Build(c, 2);
    for (int step = 1; step <= 3; ++step) {
      const ModelDate date{1, step, 6, 2020};
      model_->BeginTimeStep(date);
      for (int s = 0; s < 2; ++s) {
        auto df = [&](int i, int j) { return step < 3 ? 1.0 + 0.3 * ((i + 2 * j) % 4) : 0.0; };
        for (int i = 1; i <= rows_; ++i) {
          for (int j = 1; j <= columns_; ++j) {
            (*inter_)[i][j] = 0.2;
            (*concQD_[1])[i][j] = kC * df(i, j);  // an amount
            (*concQD_[2])[i][j] = kC;
            (*concQI_[1])[i][j] = kC * 0.2;
            (*concQI_[2])[i][j] = kC;
          }
        }
        Call(df, date);
      }
      model_->EndTimeStep(date);
    }
    std::vector<double> r;
    for (const char* name : {"SurfStorSiltingUp", "directflow", "concstor_tracer_1_SurfaceRoutingModel",
                             "concstor_tracer_2_SurfaceRoutingModel", "SurfaceRoutingQIn", "SurfaceRoutingWeights"}) {
      const Matrix& m = *Named(name);
      for (int i = 1; i <= rows_; ++i)
        for (int j = 1; j <= columns_; ++j) r.push_back(m[i][j]);
    }
    RunoffArrays& Qg = *model_->GetQg();
    for (int t = 0; t <= 2; ++t) r.push_back(Qg.tracers[static_cast<std::size_t>(t)][1]);
    EXPECT_GT(Qg.Water()[1], 0.3);
    EXPECT_NEAR(Qg.tracers[1][1], kC, 1e-9 * kC);
    EXPECT_NEAR(Qg.tracers[2][1], kC, 1e-9 * kC);
    results.push_back(r);
    model_->ReleaseAtModelEnd(0);
    model_.reset();
  }
  SetFewestCellsForThreads(fewest);
  omp_set_num_threads(8);
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace tavrin::test
