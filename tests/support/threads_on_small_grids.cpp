// The fixtures' grids are small; every test sends them through the threads
// so that the parallel path of the row loops stays tested.

#include <gtest/gtest.h>

#include "framework/parallel_rows.h"

namespace tavrin::test {
namespace {

class ThreadsOnSmallGrids : public ::testing::Environment {
 public:
  void SetUp() override { SetFewestCellsForThreads(0); }
};

[[maybe_unused]] ::testing::Environment* const kThreadsOnSmallGrids =
    ::testing::AddGlobalTestEnvironment(new ThreadsOnSmallGrids);

}  // namespace
}  // namespace tavrin::test
