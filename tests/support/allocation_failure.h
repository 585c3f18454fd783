#pragma once

#include <cstddef>

#include "framework/allocation.h"

namespace tavrin::test {

// Lets the next `successes` allocations of the framework succeed and makes
// every later one fail, for the life of the object.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(int successes);
  ~ScopedAllocationFailure();

 private:
  allocation::AllocateFunction previous_;
};

}  // namespace tavrin::test
