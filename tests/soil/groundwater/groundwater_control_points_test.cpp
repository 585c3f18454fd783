// The control-point file of the groundwater model.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_fixture.h"

namespace tavrin::test {
namespace {

// Checks the tab-separated file that records heads around one control cell, by running the model
// on a 3 x 3 basin and splitting the file into lines and fields. Build writes the header, each
// sub-step adds an entry to a buffer, and the entries reach the file through FlushStatistics, a
// full buffer or ReleaseMemory. A row holds four date fields and then six values per layer, hence
// the offset 4 in the checks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A tab at the end of a line adds no empty field, so the counts of 16 and 10 below are those of
// the real values.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The start head is 5 - 1 = 4 m, a whole number that the tests can compare as the text "4".
class GroundwaterControlPointTest : public GroundwaterFixture {
 protected:
  // 3 x 3 cells, E = 5, D = -1; layers of 10 m.
  void SetUpModel(int layers, int row, int column) {
    SetUpBasin(3, 3, 100.0);
    RegisterSoilGrids(5.0, -1.0);
    RegisterLayers(std::vector<AquiferLayer>(static_cast<std::size_t>(layers), AquiferLayer{}));
    section_.layers = layers;
    section_.controlRow = row;
    section_.controlColumn = column;
  }
  std::string ControlFile() const { return ReadFile(dir_.File("control.txt")); }
  GroundwaterSection section_;
};

TEST(GroundwaterControlPoints, HeaderNamesEveryLayerWithoutATabBeforeTheFirst) {
  EXPECT_EQ(GroundwaterControlPoints::HeaderLine(2, 3, 2),
            "YY\tMM\tDD\tHH\tcontrol_point_fluxes[2][3][lr: 1, 1]\t[lr: 1, 2]\t[lr: 1, 3]\t[lr: 1, 4]\t[lr: 1, up]\t"
            "[lr: 1, down]\t[lr: 2, 1]\t[lr: 2, 2]\t[lr: 2, 3]\t[lr: 2, 4]\t[lr: 2, up]\t[lr: 2, down]\t\n");
  EXPECT_EQ(GroundwaterControlPoints::Capacity(1), 23831);
  // Only whole entries count: 2097152 bytes hold 15420 entries of 136 bytes, with 32 bytes left
  // over.
  EXPECT_EQ(GroundwaterControlPoints::Capacity(2), 2097152 / 136);
}

// Control cell in row 1: its northern neighbour is outside the grid in
// both layers (the second and the eighth value).
TEST_F(GroundwaterControlPointTest, RecordsTheHeadsAroundTheControlCellOfEveryLayer) {
  SetUpModel(2, 1, 2);
  WriteSection(section_);
  auto model = Build(2);
  EXPECT_EQ(ControlFile(), GroundwaterControlPoints::HeaderLine(1, 2, 2));
  (*baseflow_)[1][1] = 0.25;
  // The date is given as hour, day, month, year and written in the reverse order. RunSubSteps
  // passes another date, date_, yet the rows are expected to carry this one.
  model->BeginTimeStep(ModelDate{6, 3, 4, 2001});
  RunSubSteps(*model, 2);
  model->FlushStatistics();
  const std::vector<std::string> lines = Lines(ControlFile());
  ASSERT_EQ(lines.size(), 3u);
  const GroundwaterLayer& two = model->Layer(2);
  for (int k = 1; k <= 2; ++k) {
    const std::vector<std::string> f = Fields(lines[static_cast<std::size_t>(k)]);
    ASSERT_EQ(f.size(), 16u) << lines[static_cast<std::size_t>(k)];
    EXPECT_EQ(f[0], "2001");
    EXPECT_EQ(f[1], "4");
    EXPECT_EQ(f[2], "3");
    EXPECT_EQ(f[3], "6");
    EXPECT_EQ(f[4 + 1], "-8888");
    EXPECT_EQ(f[4 + 7], "-8888");
    EXPECT_EQ(f[4 + 0], "4");  // E + D of layer 1, reset every sub-step
    EXPECT_EQ(f[4 + 9], std::to_string(static_cast<int>(two.head[1][1])));
  }
  // The release west of it, written by the sub-step (layer 1 keeps the
  // soil's table up to round-off), the same value in every layer.
  const std::vector<std::string> last = Fields(lines[2]);
  EXPECT_NEAR(std::stod(last[4 + 5]), 0.0, 1e-15);
  EXPECT_EQ(last[4 + 11], last[4 + 5]);
  // Two sub-steps of two layers fill 2 * 136 = 272 bytes.
  EXPECT_TRUE(Logged("write " + dir_.File("control.txt") + "(272 of 2097152 buffer-bytes)")) << Log();
  model->FlushStatistics();  // nothing more to write
  EXPECT_EQ(Lines(ControlFile()).size(), 3u);
}

TEST_F(GroundwaterControlPointTest, WestValuesOfAControlCellInColumnOneAreOutsideTheGrid) {
  // A corner cell, so that south and west are both missing while east still has a head.
  SetUpModel(1, 3, 1);
  WriteSection(section_);
  auto model = Build(1);
  model->RunTimeStep(date_);
  model->FlushStatistics();
  const std::vector<std::string> f = Fields(Lines(ControlFile())[1]);
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[4 + 3], "-8888");  // south of row 3
  EXPECT_EQ(f[4 + 4], "-8888");  // west
  EXPECT_EQ(f[4 + 5], "-8888");  // release west
  EXPECT_EQ(f[4 + 2], "4");      // east
}

// With one layer the buffer holds 23831 entries and the 23831st sub-step
// writes them.
TEST_F(GroundwaterControlPointTest, FullBufferIsWrittenByTheSubStepThatFillsIt) {
  SetUpModel(1, 2, 2);
  // One sweep per sub-step keeps the 23831 sub-steps short.
  section_.maxiter = 1;
  WriteSection(section_);
  SetRowLoopGridCells(9);  // below the threshold: the rows run on this thread
  SetFewestCellsForThreads(row_loops::kFewestCellsForThreads);
  auto model = Build(1);
  // Stops one entry short of the capacity, so the file still holds only its header; the next
  // sub-step brings it to 1 + 23831 lines.
  RunSubSteps(*model, 23830);
  EXPECT_EQ(Lines(ControlFile()).size(), 1u);
  EXPECT_EQ(model->ControlPoints()->Used(), 23830);
  model->RunTimeStep(date_);
  EXPECT_EQ(Lines(ControlFile()).size(), 23832u);
  EXPECT_EQ(model->ControlPoints()->Used(), 0);
}

TEST_F(GroundwaterControlPointTest, RunEndWritesTheRowsWhenReadyAndAControlCellOutsideTheRegionWritesNothing) {
  SetUpModel(1, 2, 2);
  WriteSection(section_);
  auto model = Build(1);
  model->RunTimeStep(date_);
  model->SetInitialized(1);
  // The entry is still in the buffer here, and no flush is called: the release itself has to write
  // it.
  model->ReleaseMemory();
  EXPECT_EQ(Lines(ControlFile()).size(), 2u);

  registry_ = GridRegistry{};
  grids_.clear();
  // The file of the first half would otherwise still be there and fail the check that none is
  // created.
  std::filesystem::remove(dir_.File("control.txt"));
  SetUpModel(1, 2, 2);
  Matrix& regions = Grid("MPIRegions", 0.0);
  regions[2][2] = 1.0;  // another instance's cell
  WriteSection(section_);
  auto other = Build(1);
  other->RunTimeStep(date_);
  other->FlushStatistics();
  EXPECT_EQ(other->ControlPoints(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("control.txt")));
}

TEST_F(GroundwaterControlPointTest, FileThatCannotBeOpenedForAppendingEndsWith65) {
  SetUpModel(1, 2, 2);
  section_.controlFile = "sub/control.txt";
  std::filesystem::create_directory(dir_.File("sub"));
  WriteSection(section_);
  auto model = Build(1);
  // Puts an entry into the buffer; a flush with an empty buffer writes nothing and would not reach
  // the error.
  model->RunTimeStep(date_);
  // Removed only after Build, which needs the folder to write the header. The flush opens the file
  // anew and so fails with 65, not with the 62 of the set-up.
  std::filesystem::remove_all(dir_.File("sub"));
  try {
    model->FlushStatistics();
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, 65);
  }
  EXPECT_TRUE(Logged("FATAL: error opening file " + dir_.File("sub/control.txt"))) << Log();
}

}  // namespace
}  // namespace tavrin::test
