// The single-point detail files of the control cell, the flushing of the
// buffers, and the end of the run: the storage-content section, the
// model-end lines of the model log and the release.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"
#include "support/text_count.h"

namespace tavrin::test {
namespace {

// Layers of the test soil, numbered from 1; stacks and the etr record also carry a level 0.
constexpr int kLayers = 10;
constexpr int kEntryBytes = 8 * kLayers + 32;  // the log line counts these per entry
// Entries that fit into one buffer. Room is reckoned for kLayers + 1 values, although the log
// counts only kLayers: 2097152 / (8 * 11 + 32) = 2097152 / 120, cut down to 17476.
constexpr int kCapacity = 2097152 / (8 * (kLayers + 1) + 32);

// Splits at each newline and drops whatever follows the last one. A file holding just its header
// line therefore gives size 1, and .at(1) is the first data row, throwing if there is none.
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
  // The order matters: SetUpSoilBasin resets section_ to the defaults and sets the grid size that
  // WriteStateFiles uses. Later edits of section_ count only before Build, which writes it to the
  // control file.
  void SetUp() override {
    SetUpSoilBasin(2, 2, {1, 2});
    section_[kControlPointLine] = "1 2";
    section_[kReadGridLine] = "1";
    WriteStateFiles(0.3, 4.0);
  }
  // Stack hands out a const reference to the registered stack itself; casting the const away lets
  // a test plant values in the storage the module reads.
  Matrix3D& MutableStack(const std::string& name) { return const_cast<Matrix3D&>(Stack(name)); }
  // The stacks of the control cell: theta 0.1 k, hh -k, q_down 1e-7 k.
  void SetControlCellLayers() {
    for (int k = 1; k <= kLayers; ++k) {
      MutableStack("theta")[1][2][k] = 0.1 * k;
      MutableStack("hydraulic_heads")[1][2][k] = -k;
      MutableStack("q_down")[1][2][k] = 1e-7 * k;
    }
  }
  // The qualified call runs the base class's RunTimeStep instead of the derived one, so the rows
  // get their date without a soil step altering the planted stacks.
  static void StoreDate(unsatzonmodellklasse& uz, const ModelDate& date) { uz.teilmodellklasse::RunTimeStep(date); }
  std::string File(const char* name) const { return ReadFile(dir_.File(name)); }
  // Builds the expected row without its newline. %g keeps six significant digits, which hides
  // rounding in the products: 0.1 * 3 prints as 0.3, and 1e-7 * 10 as 1e-06.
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
  // Build has already created the file with its header, so any later difference comes from a
  // flushed row.
  const std::string header = File("theta.txt");
  StoreDate(*uz, ModelDate{6, 4, 3, 2001});
  uz->AppendControlCellRecords();
  std::vector<double> etr(kLayers + 1);
  for (int k = 0; k <= kLayers; ++k) etr[static_cast<std::size_t>(k)] = 0.5 + k;
  // Eleven values, 0.5 for level 0 up to 10.5 for level 10, whereas the rows taken from the stacks
  // start at layer 1.
  uz->AppendDetailRecord(soil::kEtrDetailFile, 0, etr);
  EXPECT_EQ(File("theta.txt"), header);

  uz->FlushStatistics();
  // ModelDate is filled as hour, day, month, year; the row prints them the other way round.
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
  // Theta, hhyd and qbottom come from the control cell, etr from the separate record; files with
  // empty buffers add no log line.
  EXPECT_EQ(Count(Log(), "buffer-bytes)"), 4);

  const std::string log = Log();
  uz->FlushStatistics();
  EXPECT_EQ(File("theta.txt"), header + Row(date, theta) + "\n") << "a second flush writes nothing";
  EXPECT_EQ(Log(), log);
}

// 17476 entries of ten layers fill the buffer: the collection writes it
// at once, and the flush only the entry after it.
TEST_F(UnsatzonDetailFilesTest, AFullBufferIsWrittenByTheCollection) {
  ASSERT_EQ(kCapacity, 17476);
  auto uz = Build();
  SetControlCellLayers();
  StoreDate(*uz, ModelDate{0, 1, 1, 2001});
  // Starts at 1 and so appends 17475 entries, one short of full; the next call must trigger the
  // write.
  for (int n = 1; n < kCapacity; ++n) uz->AppendControlCellRecords();
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u);
  uz->AppendControlCellRecords();
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u + kCapacity);
  // The three control-cell buffers fill in the same call, each reporting 112 * 17476 = 1957312
  // bytes.
  EXPECT_EQ(Count(Log(), "(" + std::to_string(kEntryBytes * kCapacity) + " of 2097152 buffer-bytes)"), 3);
  uz->AppendControlCellRecords();
  uz->FlushStatistics();
  // Header, 17476 rows from the full buffer and the single row from the flush. A lost or repeated
  // row at the changeover would alter this count.
  EXPECT_EQ(Lines(File("theta.txt")).size(), 2u + kCapacity);
  EXPECT_EQ(Count(Log(), "(" + std::to_string(kEntryBytes) + " of 2097152 buffer-bytes)"), 3);
}

TEST_F(UnsatzonDetailFilesTest, AFileThatCannotBeAppendedToEndsTheRun) {
  auto uz = Build();
  // Puts a row in the buffer first, because an empty one writes nothing and the flush would then
  // have no reason to open the file.
  uz->AppendControlCellRecords();
  std::filesystem::remove(dir_.File("qbottom.txt"));
  // A directory under the same name makes opening for append fail; the file has to be removed
  // first to free the name.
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
    // The grid must be registered before Build, since the constructor looks up its grids there.
    Grid("GlacierizedCells", 0.0)[1][1] = 0.5;
  }
  std::string StorageFile() const { return dir_.File("storage_0"); }
  std::string ModelLog() const { return ReadFile(dir_.File("modell_0.log")); }
  // Searches the usable registry records, counted from 1, for the internal name.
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
    // The log is compared as a whole below, so lines left by the first pass must not remain.
    std::filesystem::remove(dir_.File("modell_0.log"));
    // Earlier content shows which way the storage file is opened: with routing active the section
    // is appended after it, otherwise the file starts afresh.
    dir_.Write("storage_0", routingSection);
    auto uz = Build();
    // Makes the check after the release meaningful: the name was there and has gone.
    ASSERT_TRUE(Registered("theta"));
    FlowTimeZones& zones = uz->Zones();
    zones.maxzeit = {0, 1, 1};
    zones.zoneFZT_QD.assign(1, std::vector<FlowTimeZoneArray>(3, FlowTimeZoneArray(2)));
    zones.zoneFZT_QI = zones.zoneFZT_QD;
    // Subbasins count from 1, so column 0 is filler; 0.5 and 0.25 reappear as QDd[0][1] and
    // QDd[0][2].
    zones.QDd = {{0.0, 0.5, 0.25}};
    zones.QIi = {{0.0, 0.125, 1.0}};
    const std::string section = "[unsatzon_model]\n2 (number of subasins)\n";
    // Without this flag the release writes neither the section, the model-end lines nor the
    // buffered row.
    uz->SetInitialized(1);
    StoreDate(*uz, ModelDate{0, 1, 1, 2001});
    uz->AppendControlCellRecords();
    uz->ReleaseAtModelEnd(routingActive);

    const std::string stored = ReadFile(StorageFile());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(stored.rfind(routingActive ? routingSection + section : section, 0), 0u) << stored;
    EXPECT_NE(stored.find("0.5 (QDd[0][1])\n0.125 (QIi[0][1])\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("0.25 (QDd[0][2])\n1 (QIi[0][2])\n\n"), std::string::npos) << stored;
    // A full column holds 0.3 * 10 * 0.2 m = 0.6 m, or 600 mm. Over four cells the soil part is
    // 0.6 * 3.5 / 4 = 0.525 and the glacier part 0.45 / 4 = 0.1125, together 0.6375. Start and end
    // agree because no soil step ran in between.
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
  // Taken after Build, so that any line added by the release would show as a difference.
  const std::string startLines = ModelLog();
  StoreDate(*uz, ModelDate{0, 1, 1, 2001});
  uz->AppendControlCellRecords();
  uz->ReleaseAtModelEnd(0);
  EXPECT_FALSE(std::filesystem::exists(StorageFile()));
  EXPECT_EQ(ModelLog(), startLines);
  // Only the header is left: the buffered row is discarded, not flushed.
  EXPECT_EQ(Lines(File("theta.txt")).size(), 1u);
  EXPECT_FALSE(Registered("theta"));
  EXPECT_EQ(uz->IsActive(), 0);
}

}  // namespace
}  // namespace tavrin::test
