#pragma once

#include <omp.h>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

// Blocks 0..count-1 made on all threads and handed on in ascending order by
// the calling thread as soon as each is made, so that handing one block (a
// file write, say) overlaps with making the blocks after it.
//
// make(block) runs once per block on whichever thread of the team takes the
// block next: the threads take the blocks in ascending order from a shared
// counter, the calling thread too while the block it must hand next is not
// made yet. hand(block) runs on the calling thread only, one block after the
// other. No thread waits for a given other thread to start: a thread that
// wakes late takes no block until it is awake, and holds up only the block
// it took.
//
// Errors are treated as in ForEachRowInParallel: after the first failure no
// block is taken or handed any more, and the first failure is rethrown on
// the calling thread after the region. Without threads (useThreads false)
// every block is made and handed in turn on the calling thread.

namespace tavrin {

template <class Make, class Hand>
void ForEachBlockHandedInOrder(int count, bool useThreads, Make&& make, Hand&& hand) {
  if (count <= 0) return;
  std::vector<std::atomic<bool>> made(static_cast<std::size_t>(count));
  std::atomic<int> nextBlock{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  auto guarded = [&](auto&& step, int block) {
    try {
      step(block);
    } catch (...) {
#pragma omp critical(tavrin_loop_error)
      {
        if (!firstError) firstError = std::current_exception();
      }
      failed.store(true, std::memory_order_relaxed);
    }
  };
  // Takes the next block and makes it; false when every block is taken.
  auto makeNext = [&] {
    if (failed.load(std::memory_order_relaxed)) return false;
    const int block = nextBlock.fetch_add(1, std::memory_order_relaxed);
    if (block >= count) return false;
    guarded(make, block);
    made[static_cast<std::size_t>(block)].store(true, std::memory_order_release);
    return true;
  };
#pragma omp parallel if (useThreads)
  {
    if (omp_get_thread_num() == 0) {
      for (int block = 0; block < count && !failed.load(std::memory_order_relaxed); ++block) {
        // The block is being made by another thread, which is awake (it
        // took the block): a wait lasts a part of one block.
        while (!made[static_cast<std::size_t>(block)].load(std::memory_order_acquire)) {
          if (failed.load(std::memory_order_relaxed)) break;
          if (!makeNext()) std::this_thread::yield();
        }
        if (!failed.load(std::memory_order_relaxed)) guarded(hand, block);
      }
    } else {
      while (makeNext()) {
      }
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace tavrin
