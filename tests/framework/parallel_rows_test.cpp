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

}  // namespace
}  // namespace tavrin
