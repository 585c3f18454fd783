// The single-point detail files of the control cell, the flushing of the
// buffers, and the end of the run: the storage-content section, the
// model-end lines of the model log and the release.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"
#include "support/text_count.h"

namespace tavrin::test {
namespace {

constexpr int kLayers = 10;
constexpr int kEntryBytes = 8 * kLayers + 32;  // the log line counts these per entry
constexpr int kCapacity = 2097152 / (8 * (kLayers + 1) + 32);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Control cell (1, 2) of a 2 x 2 basin with two subbasins; theta 0.3 in
// ten layers of 0.2 m from state grids.
class UnsatzonDetailFilesTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override {
    SetUpSoilBasin(2, 2, {1, 2});
    section_[kControlPointLine] = "1 2";
    section_[kReadGridLine] = "1";
    WriteStateFiles(0.3, 4.0);
  }
  Matrix3D& MutableStack(const std::string& name) { return const_cast<Matrix3D&>(Stack(name)); }
  // The stacks of the control cell: theta 0.1 k, hh -k, q_down 1e-7 k.
  void SetControlCellLayers() {
    for (int k = 1; k <= kLayers; ++k) {
      MutableStack("theta")[1][2][k] = 0.1 * k;
      MutableStack("hydraulic_heads")[1][2][k] = -k;
      MutableStack("q_down")[1][2][k] = 1e-7 * k;
    }
  }
  static void StoreDate(unsatzonmodellklasse& uz, const ModelDate& date) { uz.teilmodellklasse::RunTimeStep(date); }
  std::string File(const char* name) const { return ReadFile(dir_.File(name)); }
  std::string Row(const std::string& date, const std::vector<double>& values) const {
    std::string row = date;
    char number[32];
    for (double v : values) {
      std::snprintf(number, sizeof number, "\t%g", v);
      row += number;
    }
    return row;
  }
};

TEST_F(UnsatzonDetailFilesTest, ControlCellRowsWaitInTheBufferUntilFlushed) {
  auto uz = Build();
  SetControlCellLayers();
  const std::string header = File("theta.txt");
  StoreDate(*uz, ModelDate{6, 4, 3, 2001});
  uz->AppendControlCellRecords();
  std::vector<double> etr(kLayers + 1);
  for (int k = 0; k <= kLayers; ++k) etr[static_cast<std::size_t>(k)] = 0.5 + k;
  uz->AppendDetailRecord(soil::kEtrDetailFile, 0, etr);
  EXPECT_EQ(File("theta.txt"), header);

  uz->FlushStatistics();
  const std::string date = "2001\t3\t4\t6";
  std::vector<double> theta, hh, q;
  for (int k = 1; k <= kLayers; ++k) {
    theta.push_back(0.1 * k);
    hh.push_back(-k);
    q.push_back(1e-7 * k);
  }
  EXPECT_EQ(File("theta.txt"), header + Row(date, theta) + "\n");
  EXPECT_EQ(Lines(File("hhyd.txt")).at(1), Row(date, hh));
  EXPECT_EQ(Lines(File("qbottom.txt")).at(1), Row(date, q));
  EXPECT_EQ(Lines(File("etr.txt")).at(1), Row(date, etr)) << "level 0 first";
  EXPECT_EQ(Lines(File("etr.txt")).at(1), date + "\t0.5\t1.5\t2.5\t3.5\t4.5\t5.5\t6.5\t7.5\t8.5\t9.5\t10.5");
  EXPECT_EQ(Lines(File("other.txt")).size(), 1u) << "an empty buffer writes nothing";
  EXPECT_EQ(Count(Log(), "write " + dir_.File("theta.txt") + "(" + std::to_string(kEntryBytes) +
                             " of 2097152 buffer-bytes)"),
            1);
  // The etr-detail entries hold one value more, but the line counts 8 n + 32 bytes for every file.
  EXPECT_EQ(Count(Log(), "write " + dir_.File("etr.txt") + "(" + std::to_string(kEntryBytes) +
                             " of 2097152 buffer-bytes)"),
            1);
  EXPECT_EQ(Count(Log(), "buffer-bytes)"), 4);

  const std::string log = Log();
  uz->FlushStatistics();
  EXPECT_EQ(File("theta.txt"), header + Row(date, theta) + "\n") << "a second flush writes nothing";
  EXPECT_EQ(Log(), log);
}

// Three steps of the module give three rows in each of the six files. The
// other-data row holds the sub-step's grids (nodata for the grids this run
// has not: rivers, drains, pond), the infiltration of the last inner step
// and the land-use parameters; the etr-detail row the evaporation taken
// from the layers in level 0 and the transpiration of each layer after it;
// the interflow row the lateral outflow per layer. 6 mm of rain, 2 mm of
// potential evaporation and 3 mm of transpiration a day on a nearly
// saturated soil at a 30 degree slope; one inner step a sub-step (method 2).
TEST_F(UnsatzonDetailFilesTest, EveryStepGivesEachOfTheSixFilesARow) {
  auto fill = [&](const char* name, double value) {
    Matrix& m = *Named(name);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) m[i][j] = value;
  };
  fill("precipitation", 6.0);
  fill("potential_evaporation", 2.0);
  fill("albedo", 0.23);
  fill("SurfaceEvaporationResistance", 150.0);
  fill("leaf_area_index1", 3.5);
  fill("vegetation_coverage_degree1", 0.625);
  fill("SurfaceCanopyResistance1", 70.0);
  fill("SurfaceIntercepResistance1", 10.0);
  fill("root_depth1", 0.75);
  fill("RoughnessLength1", 0.125);
  fill("landuse1", 1.0);
  fill("pot_transpiration1", 3.0);
  landuse_.resize(2);
  landuse_[1].RootDist = 1.0;
  landuse_[1].HReduDry = 50.0;
  landuse_[1].TReduWet = 0.95;
  landuse_[1].LimitReduWet = 0.5;
  section_[kReadGridLine] = "3";  // the state grids without a storage-content file
  WriteStateFiles(0.44, 1.0);      // nearly saturated, the table in layer 1
  auto uz = Build();
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  const Matrix& evaporation = *Named("real_transpiration0");
  std::vector<double> evaporated;
  for (int day = 1; day <= 3; ++day) {
    const ModelDate date{24, day, 6, 2020};
    const double before = evaporation[1][2];
    uz->BeginTimeStep(date);
    uz->RunTimeStep(date);
    evaporated.push_back(evaporation[1][2] - before);
    uz->EndTimeStep(date);
  }
  uz->FlushStatistics();
  for (const char* file : {"qbottom.txt", "theta.txt", "hhyd.txt", "other.txt", "etr.txt", "interflow.txt"}) {
    const std::vector<std::string> lines = Lines(File(file));
    ASSERT_EQ(lines.size(), 4u) << file;
    for (int day = 1; day <= 3; ++day) {
      EXPECT_EQ(lines[static_cast<std::size_t>(day)].rfind("2020\t6\t" + std::to_string(day) + "\t24\t", 0), 0u)
          << file << " " << day;
    }
  }
  auto fields = [&](const char* file, int day) {
    std::vector<double> values;
    const std::string line = Lines(File(file))[static_cast<std::size_t>(day)];
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab + 1)) {
      values.push_back(std::strtod(line.c_str() + tab + 1, nullptr));
    }
    return std::vector<double>(values.begin() + 3, values.end());  // after the date
  };
  auto shown = [](double v) {  // the value as "%g" writes it
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::strtod(text, nullptr);
  };
  const std::vector<double> other = fields("other.txt", 3);
  ASSERT_EQ(other.size(), 24u);
  auto grid = [&](const char* name) { return shown((*Named(name))[1][2]); };
  const std::vector<double> expected = {grid("directflow"),
                                        grid("interflow"),
                                        grid("baseflow"),
                                        grid("total_infiltration"),  // no macropores: all through the surface
                                        kNodata,
                                        kNodata,
                                        grid("groundwater_recharge"),
                                        grid("Capillar_Uprise"),
                                        grid("Percolation"),
                                        grid("macropore_infiltration"),
                                        kNodata,
                                        kNodata,
                                        grid("infiltration_excess"),
                                        grid("groundwater_distance"),
                                        grid("groundwater_level"),
                                        grid("ROOTgrid"),
                                        0.23,
                                        150.0,
                                        3.5,
                                        0.625,
                                        70.0,
                                        10.0,
                                        0.75,
                                        0.125};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(other[k], expected[k]) << "column " << k + 1;
  EXPECT_GT(other[3], 5.0) << "the rain enters the soil";

  for (int day = 1; day <= 3; ++day) {
    const std::vector<double> etr = fields("etr.txt", day);
    ASSERT_EQ(etr.size(), 11u);
    double sum = 0.0;
    for (double e : etr) sum += e;
    // T0: the transpiration of every layer and the soil evaporation.
    EXPECT_NEAR(sum, evaporated[static_cast<std::size_t>(day - 1)], 1e-5) << day;
    EXPECT_GT(etr[0], 0.0) << "the soil evaporates";
    EXPECT_GT(etr[1], 0.0) << "the roots take water";
  }
  const std::vector<double> interflow = fields("interflow.txt", 3);
  ASSERT_EQ(interflow.size(), 10u);
  double sum = 0.0;
  for (double q : interflow) {
    EXPECT_GE(q, 0.0);
    sum += q;
  }
  EXPECT_GE(sum, (*Named("interflow"))[1][2] * (1.0 - 1e-5)) << "the interflow above the table is among them";
}

// 17476 entries of ten layers fill the buffer: the collection writes it
// at once, and the flush only the entry after it.
TEST_F(UnsatzonDetailFilesTest, AFullBufferIsWrittenByTheCollection) {
  ASSERT_EQ(kCapacity, 17476);
  auto uz = Build();
  SetControlCellLayers();
  StoreDate(*uz, ModelDate{0, 1, 1, 2001});
  for (int n = 1; n < kCapacity; ++n) uz->AppendControlCellRecords();
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u);
  uz->AppendControlCellRecords();
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u + kCapacity);
  EXPECT_EQ(Count(Log(), "(" + std::to_string(kEntryBytes * kCapacity) + " of 2097152 buffer-bytes)"), 3);
  uz->AppendControlCellRecords();
  uz->FlushStatistics();
  EXPECT_EQ(Lines(File("theta.txt")).size(), 2u + kCapacity);
  EXPECT_EQ(Count(Log(), "(" + std::to_string(kEntryBytes) + " of 2097152 buffer-bytes)"), 3);
}

TEST_F(UnsatzonDetailFilesTest, AFileThatCannotBeAppendedToEndsTheRun) {
  auto uz = Build();
  uz->AppendControlCellRecords();
  std::filesystem::remove(dir_.File("qbottom.txt"));
  std::filesystem::create_directory(dir_.File("qbottom.txt"));
  EXPECT_EQ(ErrorCodeOf([&] { uz->FlushStatistics(); }), 65);
  EXPECT_NE(Log().find("\nerror opening file " + dir_.File("qbottom.txt")), std::string::npos) << Log();
}

TEST_F(UnsatzonDetailFilesTest, WithoutAControlPointNothingIsRecorded) {
  section_[kControlPointLine] = "0 0";
  auto uz = Build();
  uz->AppendControlCellRecords();
  uz->FlushStatistics();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("theta.txt")));
  EXPECT_EQ(Count(Log(), "buffer-bytes)"), 0);
}

// The end of the run; (1, 1) is half glacierized: U = 0.6 (0.5 + 3),
// G = 0.45 * 2 * 0.5, W = 4.
class UnsatzonEndOfRunTest : public UnsatzonDetailFilesTest {
 protected:
  void SetUp() override {
    UnsatzonDetailFilesTest::SetUp();
    Grid("GlacierizedCells", 0.0)[1][1] = 0.5;
  }
  std::string StorageFile() const { return dir_.File("storage_0"); }
  std::string ModelLog() const { return ReadFile(dir_.File("modell_0.log")); }
  bool Registered(const std::string& name) const {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == name) return true;
    }
    return false;
  }
};

TEST_F(UnsatzonEndOfRunTest, AReadyModuleWritesItsSectionAndTheModelEndLines) {
  const char* routingSection = "[routing_model]\n1 (number of channels)\n\n";
  for (int routingActive : {0, 1}) {
    SCOPED_TRACE(routingActive);
    std::filesystem::remove(dir_.File("modell_0.log"));
    dir_.Write("storage_0", routingSection);
    auto uz = Build();
    ASSERT_TRUE(Registered("theta"));
    FlowTimeZones& zones = uz->Zones();
    zones.maxzeit = {0, 1, 1};
    zones.zoneFZT_QD.assign(1, std::vector<FlowTimeZoneArray>(3, FlowTimeZoneArray(2)));
    zones.zoneFZT_QI = zones.zoneFZT_QD;
    zones.QDd = {{0.0, 0.5, 0.25}};
    zones.QIi = {{0.0, 0.125, 1.0}};
    const std::string section = "[unsatzon_model]\n2 (number of subasins)\n";
    uz->SetInitialized(1);
    StoreDate(*uz, ModelDate{0, 1, 1, 2001});
    uz->AppendControlCellRecords();
    uz->ReleaseAtModelEnd(routingActive);

    const std::string stored = ReadFile(StorageFile());
    EXPECT_EQ(stored.rfind(routingActive ? routingSection + section : section, 0), 0u) << stored;
    EXPECT_NE(stored.find("0.5 (QDd[0][1])\n0.125 (QIi[0][1])\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("0.25 (QDd[0][2])\n1 (QIi[0][2])\n\n"), std::string::npos) << stored;
    EXPECT_EQ(ModelLog(),
              "soil water content (for control point r=1 c=2) at model-start: 600.000000 mm\n"
              "mean soil water content for all cells at model-start: 0.637500 m^3/m^2\n"
              "mean soil water content for unglacierized or only partly unglacierized cells at model-start: "
              "0.525000 m^3/m^2\n"
              "mean soil water content for partly or completely glacierized cells at model-start: 0.112500 m^3/m^2\n"
              "(mpi_rank 0) soil water content (control point r=1 c=2) at model-end: 600.000000 mm\n"
              "mean soil water content for all cells at model-end: 0.637500 m^3/m^2\n"
              "mean soil water content for unglacierized or only partly unglacierized cells at model-end: "
              "0.525000 m^3/m^2\n"
              "mean soil water content for partly or completely glacierized cells at model-end: 0.112500 m^3/m^2\n");
    EXPECT_EQ(Lines(File("theta.txt")).size(), 2u) << "the buffered row is written at the end";
    EXPECT_FALSE(Registered("theta")) << "the registry record is released";
    EXPECT_FALSE(Registered("directflow"));
    EXPECT_EQ(uz->IsActive(), 0);
  }
}

// After a failed initialisation the ready flag is clear: nothing is
// written, everything is released.
TEST_F(UnsatzonEndOfRunTest, WithoutTheReadyFlagNothingIsWritten) {
  auto uz = Build();
  const std::string startLines = ModelLog();
  StoreDate(*uz, ModelDate{0, 1, 1, 2001});
  uz->AppendControlCellRecords();
  uz->ReleaseAtModelEnd(0);
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
  EXPECT_EQ(ModelLog(), startLines);
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u);
  EXPECT_FALSE(Registered("theta"));
  EXPECT_EQ(uz->IsActive(), 0);
}

}  // namespace
}  // namespace tavrin::test
