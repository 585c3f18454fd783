/*
 * Checks grid allocation, from the arithmetic that plans it to the memory it yields. Tests of
 * plain functions cover the split of rows into blocks, the shift of a block, the count of halvings
 * and the longest row. The MatrixAllocation tests allocate through an Allocator and look at
 * zeroing, layout and release. Its failure table compares the fixture's console text and the error
 * code of each failed call.
 */
#include "framework/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>

#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "framework/model_error.h"
#include "support/allocation_failure.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Row 0 is stored too, so the blocks add up to nrh + 1: for nrh = 100, 81 + 10 + 10 = 101.
TEST(MatrixBlockRows, SplitsRowsAsDocumented) {
  const struct {
    std::int64_t nrh, nch;
    std::vector<std::int64_t> blocks;
  } cases[] = {
      {100, 100, {81, 10, 10}}, {10, 10, {5, 5, 1}}, {1000, 1000, {523, 261, 130, 87}}, {0, 0, {1}}, {1, 1, {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(MatrixBlockRows(c.nrh, c.nch), c.blocks) << c.nrh << " x " << c.nch;
}

// The size limit alone would also hold if rows were dropped, hence the check that the blocks sum
// to 30001, rows 0 to 30000.
TEST(MatrixBlockRows, NoBlockExceedsTheLargestAllocation) {
  // 30000 rows of 20001 doubles: 4.8 GB in blocks below 2^31 bytes.
  std::int64_t rows = 0;
  for (std::int64_t blockRows : MatrixBlockRows(30000, 20000)) {
    EXPECT_LE(static_cast<double>(blockRows) * 8.0 * 20001.0, kMaxBlockBytes);
    rows += blockRows;
  }
  EXPECT_EQ(rows, 30001);
}

// Shifts count doubles: 24 * 8 = 192 bytes a block, wrapped at the 512 doubles of a 4096-byte
// page. Block 22 gives 528 - 512 = 16, block 64 gives 1536 = 3 * 512 and so 0. With 200 bytes left
// below the limit the 192 still fit, with 100 they do not.
TEST(MatrixBlockShift, StepsThreeCacheLinesRoundAPage) {
  const struct {
    std::int64_t block;
    double bytes;
    std::int64_t shift;
  } cases[] = {
      {0, 1e6, 0},
      {1, 1e6, 24},
      {21, 1e6, 504},
      {22, 1e6, 16},
      {64, 1e6, 0},
      {1, kMaxBlockBytes - 200.0, 24},
      {1, kMaxBlockBytes - 100.0, 0},  // the shift would pass the largest allocation
  };
  for (const auto& c : cases) EXPECT_EQ(MatrixBlockShift(c.block, c.bytes), c.shift) << c.block << " " << c.bytes;
}

// Ten halvings leave 1025 just above 1, so it takes an eleventh; values of 1 or less take none.
TEST(HalvingSteps, CountsHalvingsDownToOne) {
  const std::pair<double, double> cases[] = {{1, 0}, {0.5, 0}, {1.5, 1}, {1024, 10}, {1025, 11}};
  for (const auto& [x, steps] : cases) EXPECT_EQ(HalvingSteps(x), steps) << x;
}

// A model object with a logger that writes its file into a temporary folder.
class Allocator : public memory_handling {
 public:
  Allocator(DiagnosticLog& log, const char* name) {
    log_ = &log;
    moduleName_ = name;
  }
};

// The order of the members matters: log_ is built from dir_ and console_, and allocator_ keeps a
// pointer to log_.
class MatrixAllocation : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  Allocator allocator_{log_, "snow_model"};
};

TEST_F(MatrixAllocation, GridRowsAreZeroedAndContiguousWithinBlocks) {
  Matrix m = allocator_.matrix(1, 100, 1, 100);
  ASSERT_EQ(m.BlockCount(), 3u);
  EXPECT_EQ(m.RowBound(), 100);
  for (std::int64_t r = 0; r <= 100; ++r) {
    for (std::int64_t c = 0; c <= 100; ++c) ASSERT_EQ(m[r][c], 0.0);
  }
  EXPECT_EQ(m[1], m[0] + 101);    // inside the first block
  // The second block holds rows 81 to 90, each 101 doubles long, so its last row starts 9 * 101 =
  // 909 after its first.
  EXPECT_EQ(m[90], m[81] + 909);  // inside the second block
  m[100][100] = 5.0;
  allocator_.free_matrix(m);
  EXPECT_TRUE(m.Empty());
}

// Grids a cell loop reads side by side: the same cell of each lies at
// another place in its page, so that no set of the first-level cache has
// to hold all of them.
TEST_F(MatrixAllocation, TheSameCellOfGridsAllocatedInTurnLiesAtDifferentPlacesInItsPage) {
  constexpr std::uintptr_t kPageBytes = 4096;
  // Keeps all grids alive until the end, so that no address is handed out twice.
  std::vector<Matrix> grids;
  std::set<std::uintptr_t> places;
  for (int k = 0; k < 16; ++k) {
    grids.push_back(allocator_.matrix(1, 1000, 1, 1000));
    places.insert(reinterpret_cast<std::uintptr_t>(&grids.back()[1][1]) % kPageBytes / 64);
  }
  EXPECT_EQ(places.size(), 16u);
}

TEST_F(MatrixAllocation, StacksAreIndexedByRowColumnAndLevel) {
  Matrix3D s = allocator_.d3_matrix(1, 3, 1, 4, 2);
  for (std::int64_t i = 0; i <= 3; ++i)
    for (std::int64_t j = 0; j <= 4; ++j)
      for (std::int64_t k = 0; k <= 2; ++k) ASSERT_EQ(s[i][j][k], 0.0);
  s[3][4][2] = 1.5;
  // Levels 0 to 2 lie next to each other, so one column further is 3 doubles further.
  EXPECT_EQ(s[3][4] + 0, s[3][0] + 4 * 3);
  EXPECT_EQ(s[3][4][2], 1.5);
  // An upper row bound of -1 asks for no rows and is accepted.
  EXPECT_TRUE(allocator_.d3_matrix(0, -1, 0, 4, 2).FirstBound() == -1);
  allocator_.free_vector(s);
  EXPECT_TRUE(s.Empty());
}

// The first number is how many allocations succeed before one fails, which selects the numbered
// message; 100 leaves the row length as the only cause.
TEST_F(MatrixAllocation, FailuresLogTheirMessageAndCode) {
  const struct {
    int successes;
    std::function<void(Allocator&)> allocate;
    const char* message;
    int code;
  } cases[] = {
      {100, [](Allocator& a) { a.matrix(1, 10, 1, 268434998); }, "too long matrix rows\n", 1},
      {100, [](Allocator& a) { a.lmatrix(1, 10, 1, 268434998); }, "too long grid rows\n", 1},
      {0, [](Allocator& a) { a.matrix(1, 10, 1, 10); }, "memory allocation error 1 in matrix()\n", 1},
      {1, [](Allocator& a) { a.lmatrix(1, 10, 1, 10); }, "memory allocation error 2 in matrix()\n", 1},
      {0, [](Allocator& a) { a.d3_matrix(1, 2, 1, 2, 2); }, "memory allocation error (1) in 3_d_matrix()\n", 1},
      {1, [](Allocator& a) { a.d3_matrix(1, 2, 1, 2, 2); }, "memory allocation error (2) in 3_d_matrix()\n", 1},
      {2, [](Allocator& a) { a.d3_matrix(1, 2, 1, 2, 2); }, "memory allocation error (3) in 3_d_matrix()\n", 1},
      {0, [](Allocator& a) { a.checked_calloc(1201, 1); }, "memory allocation error in snow_model (1\n", 81},
  };
  for (const auto& c : cases) {
    // The whole console text is compared, so the message of the case before must go.
    console_.str("");
    test::ScopedAllocationFailure failure(c.successes);
    EXPECT_EQ(test::ErrorCodeOf([&] { c.allocate(allocator_); }), c.code) << c.message;
    EXPECT_EQ(console_.str(), c.message);
  }
}

TEST_F(MatrixAllocation, RowJustBelowTheLimitIsAccepted) {
  EXPECT_FALSE(MatrixRowTooLong(268434996));
  EXPECT_TRUE(MatrixRowTooLong(268434997));
}

}  // namespace
}  // namespace tavrin
