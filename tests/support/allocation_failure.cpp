/*
 * Swaps the framework's allocate function for one that returns null once a shared budget is spent,
 * until destruction restores the previous one.
 */
#include "support/allocation_failure.h"

#include <cstdlib>

namespace tavrin::test {

namespace {
int remainingSuccesses = 0;

void* FailingAllocate(std::size_t count, std::size_t size) {
  // A budget of zero or less fails the very first call.
  if (remainingSuccesses <= 0) return nullptr;
  --remainingSuccesses;
  return std::calloc(count, size);
}
}  // namespace

ScopedAllocationFailure::ScopedAllocationFailure(int successes) {
  remainingSuccesses = successes;
  previous_ = allocation::SetAllocateFunction(&FailingAllocate);
}

ScopedAllocationFailure::~ScopedAllocationFailure() { allocation::SetAllocateFunction(previous_); }

}  // namespace tavrin::test
