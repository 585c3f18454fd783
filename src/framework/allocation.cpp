/*
 * Keeps the allocating function in an atomic pointer, calloc until replaced, so that swapping it
 * cannot race with allocating threads.
 */
#include "framework/allocation.h"

#include <atomic>

namespace tavrin::allocation {

namespace {
std::atomic<AllocateFunction> allocateFunction{&std::calloc};
}

void* Allocate(std::size_t count, std::size_t size) { return allocateFunction.load()(count, size); }

AllocateFunction SetAllocateFunction(AllocateFunction function) { return allocateFunction.exchange(function); }

}  // namespace tavrin::allocation
