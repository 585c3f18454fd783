#include "framework/grid_write_behind.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/grid_error_codes.h"
#include "framework/grid_test_object.h"
#include "framework/model_error.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

using test::Geometry;
using test::GridTestObject;

// Grids of every size written behind, on 8 threads, for the test's time.
class GridWriteBehindTest : public test::GridObjectTest {
 protected:
  GridWriteBehindTest() : threadsBefore_(omp_get_max_threads()) {
    omp_set_num_threads(8);
    GridWriteBehind::Instance().SetFewestCells(0);
  }
  ~GridWriteBehindTest() override {
    static_cast<void>(GridWriteBehind::Instance().Finish());
    GridWriteBehind::Instance().SetFewestCells(GridWriteBehind::kFewestCells);
    omp_set_num_threads(threadsBefore_);
  }
  // The text the caller writes itself (nothing written behind).
  std::string WrittenByTheCaller(GridTestObject& object, const std::string& name, Matrix& grid) {
    GridWriteBehind::Instance().SetFewestCells(std::numeric_limits<long long>::max());
    object.WriteGrid(name, grid, true, true);
    GridWriteBehind::Instance().SetFewestCells(0);
    return test::ReadFile(dir_.File(name));
  }
  // A grid of the object's geometry, a row of nodata in seven.
  static Matrix Filled(GridTestObject& object, const Geometry& g, int seed) {
    Matrix grid = object.matrix(1, g.nrows, 1, g.ncols);
    for (int i = 1; i <= g.nrows; ++i) {
      for (int j = 1; j <= g.ncols; ++j) grid[i][j] = i % 7 == seed % 7 ? -9999.0 : ((i * 131 + j * seed) % 997) / 7.0;
    }
    return grid;
  }
  int threadsBefore_;
};

// Several grids handed to the writers, one of them written again at once
// with a shorter text (its file opened while a writer may still write the
// longer one) and one read back before the end: each file holds the bytes
// the caller writes itself.
TEST_F(GridWriteBehindTest, FilesHoldTheTextTheCallerWritesAndAreReadWhole) {
  const Geometry g{400, 500, 0, 0, 1, -9999};
  GridTestObject object(log_, registry_, g);
  Matrix first = Filled(object, g, 17);
  Matrix second = object.matrix(1, g.nrows, 1, g.ncols);
  for (int i = 1; i <= g.nrows; ++i) {
    for (int j = 1; j <= g.ncols; ++j) second[i][j] = (i * 7 + j) / 7.0 * 1.0e-7;  // long texts
  }
  const std::string firstText = WrittenByTheCaller(object, "reference_first.asc", first);
  const std::string secondText = WrittenByTheCaller(object, "reference_second.asc", second);
  ASSERT_GT(secondText.size(), firstText.size());

  for (int k = 0; k < 3; ++k) {
    object.WriteGrid("a.asc", second, true, true);
    object.WriteGrid("b.asc", first, true, true);
    object.WriteGrid("a.asc", first, true, true);  // the same file again
  }
  Matrix read = object.matrix(1, g.nrows, 1, g.ncols);
  Matrix expected = object.matrix(1, g.nrows, 1, g.ncols);
  object.ReadGrid("b.asc", read, 0, false, false, 0.0, false);
  object.ReadGrid("reference_first.asc", expected, 0, false, false, 0.0, false);
  for (int i = 1; i <= g.nrows; ++i) {
    for (int j = 1; j <= g.ncols; ++j) ASSERT_EQ(read[i][j], expected[i][j]) << i << ", " << j;
  }
  EXPECT_EQ(GridWriteBehind::Instance().Finish().kind, GridWriteFailure::Kind::kNone);
  EXPECT_EQ(test::ReadFile(dir_.File("a.asc")), firstText);
  EXPECT_EQ(test::ReadFile(dir_.File("b.asc")), firstText);
}

// A grid written again while a writer still writes its file: the second
// open waits until the first text is whole. The file is a pipe read slowly,
// so that the first writer is still busy when the second grid comes: the
// pipe carries the first text, then the second, where two writers at once
// would mix their pieces.
TEST_F(GridWriteBehindTest, AFileWrittenAgainWaitsForItsWriter) {
  const Geometry g{100, 200, 0, 0, 1, -9999};
  GridTestObject object(log_, registry_, g);
  Matrix first = Filled(object, g, 17);
  Matrix second = Filled(object, g, 29);
  const std::string both = WrittenByTheCaller(object, "reference_first.asc", first) +
                           WrittenByTheCaller(object, "reference_second.asc", second);
  const std::string pipe = dir_.File("slow.asc");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  std::string reading;
  std::thread reader([&] {
    // Opened again where the pipe ran dry between the two writers.
    while (reading.size() < both.size()) {
      const int fd = ::open(pipe.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[4096];
      for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        reading.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      ::close(fd);
    }
  });
  object.WriteGrid("slow.asc", first, true, true);
  object.WriteGrid("slow.asc", second, true, true);
  EXPECT_EQ(GridWriteBehind::Instance().Finish().kind, GridWriteFailure::Kind::kNone);
  reader.join();
  EXPECT_TRUE(reading == both) << reading.size() << " bytes read, " << both.size() << " written";
}

// A file that fails while a writer writes it ends the run with the
// message and code the caller's own write would have given: raised by the
// next grid written, or by the end of the run, once.
TEST_F(GridWriteBehindTest, AFailedFileEndsTheRunAtTheNextWriteOrAtTheEnd) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
  const Geometry g{400, 100, 0, 0, 1, -9999};  // far more text than a stream's buffer
  GridTestObject object(log_, registry_, g);
  Matrix grid = Filled(object, g, 3);

  EXPECT_EQ(test::ErrorCodeOf([&] { object.WriteGrid("/dev/full", grid, true, true); }), 0) << "handed over";
  GridWriteBehind::Instance().WaitForFile("/dev/full");
  EXPECT_EQ(test::ErrorCodeOf([&] { object.WriteGrid("next.asc", grid, true, true); }), error_code::kWrite);
  EXPECT_TRUE(Logged("write error /dev/full ! (18)")) << console_.str();
  EXPECT_EQ(GridWriteBehind::Instance().Finish().kind, GridWriteFailure::Kind::kNone) << "raised once";

  object.WriteGrid("/dev/full", grid, true, true);
  const GridWriteFailure atTheEnd = GridWriteBehind::Instance().Finish();
  EXPECT_EQ(atTheEnd.kind, GridWriteFailure::Kind::kWrite);
  EXPECT_EQ(atTheEnd.name, "/dev/full");
  console_.str("");
  EXPECT_EQ(test::ErrorCodeOf([&] { RaiseGridWriteFailure(&log_, atTheEnd); }), error_code::kWrite);
  EXPECT_TRUE(Logged("write error /dev/full ! (18)")) << console_.str();
  EXPECT_EQ(test::ErrorCodeOf([&] { RaiseGridWriteFailure(&log_, GridWriteFailure{}); }), 0);

  // A text that fits the stream's buffer fails only at the close.
  Matrix small = object_.matrix(1, geometry_.nrows, 1, geometry_.ncols);
  object_.WriteGrid("/dev/full", small, true, true);
  const GridWriteFailure closing = GridWriteBehind::Instance().Finish();
  EXPECT_EQ(closing.kind, GridWriteFailure::Kind::kClose);
  console_.str("");
  EXPECT_EQ(test::ErrorCodeOf([&] { RaiseGridWriteFailure(&log_, closing); }), error_code::kGridWriteClose);
  EXPECT_TRUE(Logged("error closing /dev/full")) << console_.str();
}

}  // namespace
}  // namespace tavrin
