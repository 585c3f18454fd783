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

template <class RowFunction>
void ForEachRowInParallel(int first, int last, RowFunction&& computeRow) {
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

}  // namespace tavrin
