// Collection of the point values every step and sub-step, and the rows
// appended to the point output files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/point_output.h"
#include "framework/point_output_fixture.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::PointOutputTest;
using test::ReadFile;

constexpr char kHeader[] =
    "YY\tMM\tDD\tHH\tT/1/1\tT/3/3\tW/2/2/0\tW/2/2/2\tQ/4/2\tM/1/3\n"
    "run\n"
    "YY\tMM\tDD\tHH\tT/1050/2250\tT/1250/2050\tW/1150/2150/0\tW/1150/2150/2\tQ/1350/2150\tM/1050/2050\n";

class PointCollectionTest : public PointOutputTest {
 protected:
  PointCollectionTest() {
    regions_ = memory_.matrix(1, kRows, 1, kCols);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) regions_[i][j] = 0.3;  // truncated: instance 0
    }
    // Row 3, column 3 is the cell of the second temperature point. 1.7 truncates to 1, so that
    // point is expected as -9999 in every row although the temperature grid holds 33 there.
    regions_[3][3] = 1.7;  // another instance's cell
    // Index 5 follows the four records of the fixture. The registry keeps the address of regions_,
    // which is why the matrix is a member and not a local of the constructor.
    Register(5, "MPIRegions", &regions_);
  }

  // Two points of a grid, two levels of a stack, a flux summed over the
  // sub-steps and a grid that is not registered.
  void WriteSixPoints(const std::string& fileName) {
    // Both soil moisture points name the same cell, so their two columns differ by level alone: 22
    // at level 0 and 222 at level 2.
    WriteSection(
        "numfiles = 1;\n"
        "{\n"
        "  header = run; filename = " +
        fileName +
        ";\n"
        "  entity { ID = temperature; Symbol = T; Xcoords = 1050 1250; Ycoords = 2250 2050; }\n"
        "  entity { ID = soil_moisture; Symbol = W; Xcoords = 1150 1150; Ycoords = 2150 2150; Level = 0 2; }\n"
        "  entity { ID = SurfaceRoutingQOut_m3; Symbol = Q; Xcoords = 1350; Ycoords = 2150; }\n"
        "  entity { ID = missing_grid; Symbol = M; Xcoords = 1050; Ycoords = 2050; }\n"
        "}\n");
  }

  // One step of two sub-steps; the flux takes its two values, the
  // temperature of cell (1, 1) changes in the sub-steps and is final at
  // the end of the step.
  void Step(SpecialOutputClass& output, const ModelDate& date, double flux1, double flux2, double temperature) {
    // 500 is a marker that must not reach a row: an entity that is not summed is read at the end
    // of the step, after this value has been replaced.
    temperature_[1][1] = 500.0;
    flux_[2][4] = flux1;
    output.CollectSpecialOutput(date, true, 1);
    flux_[2][4] = flux2;
    output.CollectSpecialOutput(date, true, 2);
    temperature_[1][1] = temperature;
    flux_[2][4] = 1000.0;  // ignored: the end-of-step call keeps the sum
    // The call with false and 0 closes the step and adds the row; the two calls before it with
    // true only feed the flux sum.
    output.CollectSpecialOutput(date, false, 0);
  }

  Matrix regions_;
};

TEST_F(PointCollectionTest, RowsHoldTheStepValuesAndTheSubstepSumsOfFluxes) {
  WriteSixPoints("values.txt");
  const auto output = Build(2);
  ASSERT_EQ(output->FileCount(), 1);
  const std::string name = dir_.File("values.txt");
  EXPECT_EQ(ReadFile(name), kHeader);

  // The date is given as hour, day, month, year, while the row prints year, month, day, hour. The
  // flux column becomes 1.5 + 2.25 = 3.75.
  Step(*output, ModelDate{24, 1, 1, 2001}, 1.5, 2.25, 11.5);
  moisture_[2][2][2] = 7.25;
  // The sum has to restart with the step: 4.0 + 0.5 gives 4.5, whereas a sum carried over from the
  // first step would give 8.25.
  Step(*output, ModelDate{24, 2, 1, 2001}, 4.0, 0.5, -3.0);
  // The rows stay in the buffer until it is flushed.
  EXPECT_EQ(output->Files()[0].RowCount(), 2);
  EXPECT_EQ(ReadFile(name), kHeader);

  output->FlushSpecialOutput();
  EXPECT_EQ(output->Files()[0].RowCount(), 0);
  const std::string twoRows = std::string(kHeader) +
                              "2001\t1\t1\t24\t11.5\t-9999\t22\t222\t3.75\t-9999\n"
                              "2001\t1\t2\t24\t-3\t-9999\t22\t7.25\t4.5\t-9999\n";
  EXPECT_EQ(ReadFile(name), twoRows);
  EXPECT_NE(Console().find("write " + name + "\n"), std::string::npos) << Console();
  // 160 bytes are two rows of 80, which matches six values of 8 bytes plus 32. The capacity
  // checked further below reckons with one value more per row.
  EXPECT_NE(Console().find("(160 of 2097152 buffer-bytes)\n"), std::string::npos) << Console();

  // A flush with nothing collected writes nothing; the file continues
  // with the next rows.
  output->FlushSpecialOutput();
  // Zero fluxes give a sum of 0, not nodata, and 1e-7 shows that small values are printed in
  // exponent form. The moisture stays 7.25 because the grid still holds the value set before the
  // second step.
  Step(*output, ModelDate{24, 3, 1, 2001}, 0.0, 0.0, 1e-7);
  output->FlushSpecialOutput();
  EXPECT_EQ(ReadFile(name), twoRows + "2001\t1\t3\t24\t1e-07\t-9999\t22\t7.25\t0\t-9999\n");
}

TEST_F(PointCollectionTest, WithOneSubstepEveryEntityTakesItsGridAtTheEndOfTheStep) {
  WriteSixPoints("values.txt");
  const auto output = Build(1);
  // With a single sub-step this call leaves no trace: the flux is set to 8 after it, and the row
  // shows that 8. No second row appears either.
  output->CollectSpecialOutput(ModelDate{24, 1, 1, 2001}, true, 1);
  flux_[2][4] = 8.0;
  output->CollectSpecialOutput(ModelDate{24, 1, 1, 2001}, false, 0);
  output->FlushSpecialOutput();
  EXPECT_EQ(ReadFile(dir_.File("values.txt")), std::string(kHeader) + "2001\t1\t1\t24\t11\t-9999\t22\t222\t8\t-9999\n");
}

TEST_F(PointCollectionTest, AFullBufferIsWrittenByTheEndOfStepThatFillsIt) {
  // insert returns a reference to the temporary string, which lives until the end of this full
  // expression and so is still valid inside WriteSection.
  WriteSection(
      test::FileBlock("full.txt", "ID = temperature; Symbol = T; Xcoords = 1050 1150 1250; Ycoords = 2150 2150 2150;")
          .insert(0, "numfiles = 1;\n"));
  const auto output = Build(1);
  const SpecialOutputFile& file = output->Files()[0];
  ASSERT_EQ(file.Capacity(), 32768);  // 2097152 / (8 * (3 + 1) + 32)
  const std::string name = dir_.File("full.txt");
  const std::string header = ReadFile(name);
  // The year serves as a row number, so the first and last rows can be recognised in the file.
  // 32767 rows are one short of the capacity, hence nothing but the header is on disk afterwards.
  for (int year = 1; year < 32768; ++year) output->CollectSpecialOutput(ModelDate{24, 1, 1, year}, false, 0);
  EXPECT_EQ(file.RowCount(), 32767);
  EXPECT_EQ(ReadFile(name), header);

  // Row 32768 fills the buffer, and the same call writes all rows and empties it; no explicit
  // flush is involved.
  output->CollectSpecialOutput(ModelDate{24, 1, 1, 32768}, false, 0);
  EXPECT_EQ(file.RowCount(), 0);
  const std::string text = ReadFile(name);
  ASSERT_TRUE(text.starts_with(header + "1\t1\t1\t24\t21\t22\t23\n2\t1\t1\t24\t21\t22\t23\n"));
  EXPECT_TRUE(text.ends_with("\n32768\t1\t1\t24\t21\t22\t23\n"));
  // Counting line ends proves that no row was lost or doubled between the checked first and last
  // ones: 3 header lines plus 32768 rows.
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 3u + 32768u);

  output->CollectSpecialOutput(ModelDate{24, 1, 1, 32769}, false, 0);
  EXPECT_EQ(file.RowCount(), 1);
}

TEST_F(PointCollectionTest, AppendFailuresEndTheRun) {
  // The folder must exist while the output is built, because the header is written then. Removing
  // it afterwards makes the later append fail on opening.
  std::filesystem::create_directories(dir_.Path() / "sub");
  WriteSixPoints("sub/values.txt");
  const auto output = Build(2);
  Step(*output, ModelDate{24, 1, 1, 2001}, 1, 2, 3);
  std::filesystem::remove_all(dir_.Path() / "sub");
  EXPECT_EQ(ErrorCodeOf([&] { output->FlushSpecialOutput(); }), 65);
  EXPECT_NE(Console().find("\nerror opening file " + dir_.File("sub/values.txt") + "\n"), std::string::npos)
      << Console();
}

TEST_F(PointCollectionTest, AWriteThatDoesNotReachTheDiskIsNotReportedAsDone) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  WriteSixPoints("values.txt");
  const auto output = Build(2);
  Step(*output, ModelDate{24, 1, 1, 2001}, 1, 2, 3);
  // The file becomes a full disk after its header was written.
  const std::filesystem::path name = dir_.Path() / "values.txt";
  // The header needs a real file, since a failure during construction would end the run before any
  // row is collected. Linux lets /dev/full be opened but fails writes to it, so the link separates
  // a write error from an open error.
  std::filesystem::remove(name);
  std::filesystem::create_symlink("/dev/full", name);
  EXPECT_EQ(ErrorCodeOf([&] { output->FlushSpecialOutput(); }), 65);
  EXPECT_NE(Console().find("\nerror writing file " + name.string() + "\n"), std::string::npos) << Console();
  // The line with the byte count is the success report and must be absent after a failed write.
  EXPECT_EQ(Console().find("buffer-bytes"), std::string::npos);
}

TEST_F(PointCollectionTest, ReleaseDropsTheFilesWithoutWriting) {
  WriteSixPoints("values.txt");
  const auto output = Build(2);
  Step(*output, ModelDate{24, 1, 1, 2001}, 1, 2, 3);
  // The step above left one row in the buffer. Releasing discards it, and the flush that follows
  // finds no files, so the header remains the whole content.
  output->ReleaseMemory();
  EXPECT_EQ(output->FileCount(), 0);
  output->FlushSpecialOutput();
  EXPECT_EQ(ReadFile(dir_.File("values.txt")), kHeader);
}

}  // namespace
}  // namespace tavrin
