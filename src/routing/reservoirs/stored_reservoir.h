#pragma once

// What a reservoir keeps from one run to the next.

#include <span>

namespace tavrin::routing {

// The state vector [0..T] of a reservoir (the stored volume and the
// concentrations), which its channel writes into and reads from its record
// in the storage-content file.
class StoredReservoir {
 public:
  virtual ~StoredReservoir() = default;
  virtual std::span<double> StateValues() = 0;
  // Called once the values are read back at a warm start.
  virtual void StateValuesRead() {}
};

}  // namespace tavrin::routing
