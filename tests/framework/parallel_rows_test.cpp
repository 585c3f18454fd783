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

// Items made on all threads are handed on in item order, each by the thread
// that made it, one at a time; after a failure no item is handed any more
// and the failure reaches the caller.
TEST(ForEachItemHandedInOrder, HandsEveryItemInOrderByTheThreadThatMadeIt) {
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    std::vector<int> madeBy(41, -1);
    std::vector<int> handed;
    int handingAtOnce = 0;
    bool overlapped = false;
    bool handedByMaker = true;
    ForEachItemHandedInOrder(
        0, 40, [&](int item) { madeBy[item] = omp_get_thread_num(); },
        [&](int item) {
          if (++handingAtOnce > 1) overlapped = true;
          handedByMaker = handedByMaker && madeBy[item] == omp_get_thread_num();
          handed.push_back(item);
          --handingAtOnce;
        });
    ASSERT_EQ(handed.size(), 41u) << threads;
    for (int item = 0; item <= 40; ++item) EXPECT_EQ(handed[item], item) << threads;
    EXPECT_FALSE(overlapped) << threads;
    EXPECT_TRUE(handedByMaker) << threads;
  }
  omp_set_num_threads(4);
  std::vector<int> handed;
  try {
    ForEachItemHandedInOrder(
        0, 40, [](int) {},
        [&](int item) {
          if (item == 12) throw ModelError{18};
          handed.push_back(item);
        });
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, 18);
  }
  ASSERT_EQ(handed.size(), 12u);
  EXPECT_EQ(handed.back(), 11);
}

}  // namespace
}  // namespace tavrin
