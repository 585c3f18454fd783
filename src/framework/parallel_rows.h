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

namespace tavrin {

namespace loop_failure {
// The thread whose failure the running loop reports; -1 before any.
inline std::atomic<int> reportingThread{-1};
}  // namespace loop_failure

template <class RowFunction>
void ForEachRowInParallel(int first, int last, RowFunction&& computeRow) {
  loop_failure::reportingThread.store(-1);
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  int firstErrorRow = last + 1;
#pragma omp parallel for schedule(runtime)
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
