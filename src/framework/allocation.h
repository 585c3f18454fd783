#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

// Zero-filled allocation of the framework's matrices and buffers. They are
// taken with calloc so that an exhausted memory shows as a null pointer the
// allocators can report with their own message and code.

namespace tavrin {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <class T>
using CallocPtr = std::unique_ptr<T[], FreeDeleter>;

namespace allocation {

using AllocateFunction = void* (*)(std::size_t count, std::size_t size);

// Zero-filled block of count elements of size bytes, or null.
void* Allocate(std::size_t count, std::size_t size);

// Replaces the function behind Allocate and returns the previous one, so a
// test can make an allocation fail without exhausting the machine.
AllocateFunction SetAllocateFunction(AllocateFunction function);

}  // namespace allocation

// Zero-filled array of count elements of T, or null when memory is exhausted.
template <class T>
CallocPtr<T> AllocateZeroed(std::size_t count) {
  return CallocPtr<T>(static_cast<T*>(allocation::Allocate(count == 0 ? 1 : count, sizeof(T))));
}

}  // namespace tavrin
