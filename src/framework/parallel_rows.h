#pragma once

#include <omp.h>

#include <atomic>
#include <exception>

// The one way cell loops run in parallel: the rows first..last are shared
// among the OpenMP threads with the runtime schedule (OMP_SCHEDULE,
// OMP_NUM_THREADS). No exception may leave an OpenMP region: once a row
// throws, the rows not yet begun are skipped, and the exception of the
// lowest failed row is rethrown on the calling thread after the region. Messages from inside the
// loop go through InLoopCriticalSection.
//
// On a small grid a parallel region costs more than it saves (waking the
// threads takes longer than the rows' work), so grids below a cell count
// run their row loops on the calling thread; the results are the same.

namespace tavrin {

namespace loop_failure {
// The thread whose failure the running loop reports; -1 before any.
inline std::atomic<int> reportingThread{-1};
}  // namespace loop_failure

namespace row_loops {
// Grids with fewer cells run their row loops on one thread. Measured with
// whole runs of the example basin stretched to N x N cells (passive
// waiting, a loaded machine): at 60 x 60 cells 8 threads were as often
// slower as faster than one, at 100 x 100 they took 1.6 to 1.9 s against
// 2.8 to 3.7 s on one thread.
inline constexpr long long kFewestCellsForThreads = 10000;

inline std::atomic<long long> gridCells{0};  // cells of the run's grid, 0 while unknown
inline std::atomic<long long> fewestCellsForThreads{kFewestCellsForThreads};
}  // namespace row_loops

// The application tells the loops the size of the run's grid once it has
// read the zone grid; until then the loops run on all threads.
inline void SetRowLoopGridCells(long long cells) { row_loops::gridCells.store(cells, std::memory_order_relaxed); }

// Moves the threshold; 0 sends every grid through the threads (the tests
// keep the parallel path tested on small grids so).
inline void SetFewestCellsForThreads(long long cells) {
  row_loops::fewestCellsForThreads.store(cells, std::memory_order_relaxed);
}
inline long long FewestCellsForThreads() { return row_loops::fewestCellsForThreads.load(std::memory_order_relaxed); }

// What a loop does per cell: the model's work, or a few loads and stores
// (a grid added into its period sums, say), whose rows pay for waking the
// threads only on a grid this many times larger.
enum class RowWork { kModel, kLight };
inline constexpr long long kLightLoopCellFactor = 10;

inline bool RowLoopsUseThreads(RowWork work = RowWork::kModel) {
  const long long cells = row_loops::gridCells.load(std::memory_order_relaxed);
  const long long fewest = FewestCellsForThreads() * (work == RowWork::kLight ? kLightLoopCellFactor : 1);
  return cells == 0 || cells >= fewest;
}

template <class RowFunction>
void ForEachRowInParallel(int first, int last, RowFunction&& computeRow, RowWork work = RowWork::kModel) {
  loop_failure::reportingThread.store(-1);
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  int firstErrorRow = last + 1;
#pragma omp parallel for schedule(runtime) if (RowLoopsUseThreads(work))
  for (int row = first; row <= last; ++row) {
    if (failed.load(std::memory_order_relaxed)) continue;
    try {
      computeRow(row);
    } catch (...) {
#pragma omp critical(tavrin_loop_error)
      {
        if (row < firstErrorRow) {
          firstErrorRow = row;
          firstError = std::current_exception();
        }
      }
      failed.store(true, std::memory_order_relaxed);
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// Items first..last made on all threads and handed on in order: make(item)
// runs in parallel, each thread taking every n-th item, and hand(item) runs
// on the thread that made the item, in ascending item order, one at a time,
// while the other threads go on making theirs. A thread's next make(item)
// starts only after its hand of the item before, so a thread may reuse one
// buffer for all its items. Errors are treated as in ForEachRowInParallel:
// after the first, no item is made or handed any more, and it is rethrown
// on the calling thread after the region.
template <class Make, class Hand>
void ForEachItemHandedInOrder(int first, int last, Make&& make, Hand&& hand) {
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  auto guarded = [&](auto&& step, int item) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      step(item);
    } catch (...) {
#pragma omp critical(tavrin_loop_error)
      {
        if (!firstError) firstError = std::current_exception();
      }
      failed.store(true, std::memory_order_relaxed);
    }
  };
#pragma omp parallel for ordered schedule(static, 1) if (RowLoopsUseThreads())
  for (int item = first; item <= last; ++item) {
    guarded(make, item);
#pragma omp ordered
    guarded(hand, item);
  }
  if (firstError) std::rethrow_exception(firstError);
}

// Runs the function in the critical section shared by every message that a
// cell loop logs (the logger is not thread-safe).
template <class Function>
void InLoopCriticalSection(Function&& function) {
#pragma omp critical(tavrin_loop_message)
  function();
}

inline bool InParallelRegion() { return omp_in_parallel() != 0; }

// Runs the FATAL message of a failure met inside a cell loop. Only the first
// thread that fails in a loop logs (all of its messages), so that a failure
// that several threads meet at once is reported once, whatever the thread
// count. Outside a parallel region every message is logged.
template <class Function>
void InLoopFailureMessage(Function&& function) {
  if (!InParallelRegion()) {
    function();
    return;
  }
  const int thread = omp_get_thread_num();
#pragma omp critical(tavrin_loop_message)
  {
    int first = -1;
    if (loop_failure::reportingThread.compare_exchange_strong(first, thread) || first == thread) function();
  }
}

}  // namespace tavrin
