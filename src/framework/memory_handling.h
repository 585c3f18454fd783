#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/allocation.h"
#include "framework/diagnostic_log.h"
#include "framework/fatal_error.h"
#include "framework/matrix.h"
#include "framework/model_error.h"

namespace tavrin {

// The columns of the rows 1..rows that the cell loops of the run's grid
// visit (first > last: none), set once the domain is known. A matrix of the
// run's shape allocated afterwards writes only these columns at allocation,
// the others stay unmapped until a loop writes them, as they would without
// the early write: the early write maps no memory the run would not.
void SetColumnsToTouch(std::int64_t rows, std::int64_t columns, std::vector<std::pair<int, int>> spans);

// Root of every model object: the ready flag of the end-of-run protocol, the
// logger, the object's name, and the allocators of matrices, stacks and
// buffers. Every allocator tests its allocation; an exhausted memory logs
// its "FATAL: " message and ends the run with the allocator's code.
class memory_handling {
 public:
  virtual ~memory_handling() = default;

  // Stack [0..nrh][0..nch][0..ndh], zeroed; the lower bounds are ignored.
  Matrix3D d3_matrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch, std::int64_t ndh);
  // Releases a stack (all its blocks); an empty one is ignored.
  void free_vector(Matrix3D& stack);

  // Matrix [0..nrh][0..nch] of 8-byte cells for the registry's period sums
  // and vegetation-period matrices; the lower bounds are ignored.
  Matrix lmatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
  void free_lmatrix(Matrix& m) { m = Matrix(); }
  // Grid [0..nrh][0..nch] of doubles; the lower bounds are ignored.
  Matrix matrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
  void free_matrix(Matrix& m) { m = Matrix(); }

  // Zero-filled buffer of size bytes; memory_error with the code on failure.
  CallocPtr<std::byte> checked_calloc(std::size_t size, int code);
  // Logs the allocation failure of this object and ends the run (code 81).
  [[noreturn]] void memory_error(int code);
  double halving_steps(double x) const { return HalvingSteps(x); }

  int GetReadyFlag() const { return ready_; }
  const std::string& ModuleName() const { return moduleName_; }
  // The object's logger, for the section readers that report on its behalf.
  DiagnosticLog* Log() const { return log_; }

 protected:
  int ready_ = 0;                 // non-zero once the owner declared the object fully built
  DiagnosticLog* log_ = nullptr;  // shared, not owned
  std::string moduleName_;        // control-file section name of a sub-model

 private:
  Matrix AllocateMatrix(std::int64_t nrh, std::int64_t nch);

  // Matrix and stack failures all end the run with code 1.
  template <std::size_t N>
  [[noreturn]] void FailAllocation(const char (&message)[N]) {
    FailWith(log_, error_code::kMatrixAllocation, message);
  }
};

}  // namespace tavrin
