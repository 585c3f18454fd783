#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "soil/groundwater/groundwater_cell.h"

// What a sweep reads of a cell, gathered once per layer and sub-step: its
// part in the sweep and the fixed terms of its balance, 32 bytes per cell
// in the common case, so that a sweep streams these and the heads instead
// of the dozen grids the terms come from. On a grid of one cell size the
// western and northern conductances of a cell are the eastern one of its
// western neighbour and the southern one of its northern neighbour; only
// cells of their own sizes keep them apart, and only a time-weighted
// sweep needs the start term.

namespace tavrin::groundwater {

// The part a cell takes in a sweep.
enum class SweepRole : std::uint8_t {
  kPassive,       // not active: the sweep leaves it
  kFixedHead,     // takes its fixed head (the record's constant)
  kFree,          // solved; started below its layer top
  kFreeConfined,  // solved; started at or above its layer top (a fifth of its change counts)
};

struct alignas(32) SweepRecord {
  double constant = 0.0;  // A (s h°/dt + R); a fixed-head cell: its fixed head [m]
  double diagonal = 0.0;  // alpha sum_j T_j + s A / dt [m2/s]
  double east = 0.0;      // (dy/dx) Tx(r, c) [m2/s]
  double south = 0.0;     // (dx/dy) Ty(r, c) [m2/s]
};

// Cells of their own sizes: the conductances towards the west and north.
struct SweepEdges {
  double west = 0.0;   // (dy/dx) Tx(r, c-1) [m2/s]
  double north = 0.0;  // (dx/dy) Ty(r-1, c) [m2/s]
};

// The largest change and the relaxation sums of a sweep over part of a
// layer; exact, so that adding the parts in any order gives the same.
struct SweepSums {
  double largestChange = 0.0;          // of the cells that started below their top [m]
  double largestConfinedChange = 0.0;  // of the others, before the division [m]
  RelaxationFactorSum factors;
  long long factorCount = 0;
};

// The sweep's terms of the cells (r, c), r = 1..rows, c = 1..columns. Row 0
// and column 0 stay zero: the conductances beyond the northern and western
// edges.
class SweepRecords {
 public:
  void Allocate(int rows, int columns, bool ownCellSizes, bool timeWeighted) {
    stride_ = static_cast<std::size_t>(columns) + 1;
    const std::size_t cells = (static_cast<std::size_t>(rows) + 1) * stride_;
    records_.assign(cells, SweepRecord{});
    roles_.assign(cells, SweepRole::kPassive);
    if (ownCellSizes) edges_.assign(cells, SweepEdges{});
    if (timeWeighted) startTerms_.assign(cells, 0.0);
  }
  void Release() { *this = SweepRecords{}; }

  // Row r, indexed by column.
  SweepRecord* Records(int row) { return records_.data() + Offset(row); }
  SweepRole* Roles(int row) { return roles_.data() + Offset(row); }
  SweepEdges* Edges(int row) { return edges_.empty() ? nullptr : edges_.data() + Offset(row); }
  // (1 - alpha) sum_j T_j h° [m3/s]
  double* StartTerms(int row) { return startTerms_.empty() ? nullptr : startTerms_.data() + Offset(row); }

 private:
  std::size_t Offset(int row) const { return static_cast<std::size_t>(row) * stride_; }

  std::vector<SweepRecord> records_;
  std::vector<SweepRole> roles_;
  std::vector<SweepEdges> edges_;
  std::vector<double> startTerms_;
  std::size_t stride_ = 0;
};

}  // namespace tavrin::groundwater
