#include "framework/parallel_rows.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "framework/model_error.h"

namespace tavrin {
namespace {

TEST(ForEachRowInParallel, VisitsEveryRowOnceWhateverTheThreadCount) {
  for (int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    std::vector<int> visits(1001, 0);
    ForEachRowInParallel(1, 1000, [&](int row) { visits[row] += 1; });
    EXPECT_EQ(visits[0], 0);
    for (int row = 1; row <= 1000; ++row) ASSERT_EQ(visits[row], 1) << row;
  }
}

TEST(ForEachRowInParallel, RethrowsTheErrorOfTheLowestFailedRowAfterTheLoop) {
  omp_set_num_threads(4);
  try {
    ForEachRowInParallel(1, 400, [](int row) {
      if (row % 100 == 0) throw ModelError{row};
    });
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code % 100, 0);
    EXPECT_GE(error.code, 100);
  }
  omp_set_num_threads(1);
  try {
    ForEachRowInParallel(1, 400, [](int row) {
      if (row % 100 == 0) throw ModelError{row};
    });
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, 100);
  }
}

TEST(ForEachRowInParallel, EmptyRangeDoesNothing) {
  int calls = 0;
  ForEachRowInParallel(1, 0, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// A grid below the threshold runs on the calling thread, one at or above it
// (or of a size not yet known) on the threads.
TEST(ForEachRowInParallel, GridsBelowTheThresholdRunOnOneThread) {
  omp_set_num_threads(4);
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(1000);
  struct Case {
    long long gridCells;
    bool threads;
  };
  for (const Case& c : {Case{999, false}, Case{1000, true}, Case{0, true}}) {
    SetRowLoopGridCells(c.gridCells);
    std::vector<int> teamSizes(9, 0);
    ForEachRowInParallel(1, 8, [&](int row) { teamSizes[row] = omp_get_num_threads(); });
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(teamSizes[row] > 1, c.threads) << c.gridCells << " row " << row;
  }
  SetRowLoopGridCells(0);
  SetFewestCellsForThreads(threshold);
}

}  // namespace
}  // namespace tavrin
