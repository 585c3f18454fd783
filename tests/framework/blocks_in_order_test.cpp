#include "framework/blocks_in_order.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/model_error.h"

namespace tavrin {
namespace {

// Every block is made once and handed on in block order by the calling
// thread, never before it is made; without threads make and hand take turns.
TEST(ForEachBlockHandedInOrder, HandsEveryMadeBlockInOrderOnTheCallingThread) {
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 3, 8}) {
    for (bool useThreads : {true, false}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, useThreads " << useThreads);
      omp_set_num_threads(threads);
      constexpr int kBlocks = 200;
      std::vector<std::atomic<int>> makes(kBlocks);
      std::vector<int> handed;
      std::vector<int> trace;  // make as 2 * block, hand as 2 * block + 1, without threads
      bool handedBeforeMade = false;
      bool handedElsewhere = false;
      const std::thread::id caller = std::this_thread::get_id();
      ForEachBlockHandedInOrder(
          kBlocks, useThreads,
          [&](int block) {
            // Some blocks take long, so that the hand waits for them.
            if (block % 17 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            makes[static_cast<std::size_t>(block)].fetch_add(1);
            if (!useThreads) trace.push_back(2 * block);
          },
          [&](int block) {
            handedBeforeMade = handedBeforeMade || makes[static_cast<std::size_t>(block)].load() != 1;
            handedElsewhere = handedElsewhere || std::this_thread::get_id() != caller;
            handed.push_back(block);
            if (!useThreads) trace.push_back(2 * block + 1);
          });
      ASSERT_EQ(handed.size(), static_cast<std::size_t>(kBlocks));
      for (int block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(handed[static_cast<std::size_t>(block)], block);
        EXPECT_EQ(makes[static_cast<std::size_t>(block)].load(), 1);
      }
      EXPECT_FALSE(handedBeforeMade);
      EXPECT_FALSE(handedElsewhere);
      if (!useThreads) {
        ASSERT_EQ(trace.size(), static_cast<std::size_t>(2 * kBlocks));
        for (int k = 0; k < 2 * kBlocks; ++k) EXPECT_EQ(trace[static_cast<std::size_t>(k)], k);
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}

// After a failure no block is handed any more: a failed hand stops at its
// block, a failed make before its block; the failure reaches the caller.
TEST(ForEachBlockHandedInOrder, StopsHandingAtTheFirstFailure) {
  const int threadsBefore = omp_get_max_threads();
  struct Case {
    bool failingMake;
    int failingBlock;
  };
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    for (const Case& c : {Case{false, 0}, Case{false, 12}, Case{false, 39}, Case{true, 0}, Case{true, 12}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, make " << c.failingMake << ", block "
                                      << c.failingBlock);
      std::vector<int> handed;
      try {
        ForEachBlockHandedInOrder(
            40, true,
            [&](int block) {
              if (c.failingMake && block == c.failingBlock) throw ModelError{18};
            },
            [&](int block) {
              if (!c.failingMake && block == c.failingBlock) throw ModelError{27};
              handed.push_back(block);
            });
        ADD_FAILURE() << "no error";
      } catch (const ModelError& error) {
        EXPECT_EQ(error.code, c.failingMake ? 18 : 27);
      }
      for (std::size_t k = 0; k < handed.size(); ++k) EXPECT_EQ(handed[k], static_cast<int>(k));
      if (c.failingMake) {
        EXPECT_LT(handed.size(), static_cast<std::size_t>(c.failingBlock) + 1);
      } else {
        EXPECT_EQ(handed.size(), static_cast<std::size_t>(c.failingBlock));
      }
    }
  }
  omp_set_num_threads(threadsBefore);
}

TEST(ForEachBlockHandedInOrder, NoBlocksCallsNothing) {
  int calls = 0;
  ForEachBlockHandedInOrder(0, true, [&](int) { ++calls; }, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tavrin
