#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/row_layout_array.h"

// Snow slides and redistribution of one step. From the lowest cell to the
// highest, a steep enough cell mobilises a share of its pack and passes it,
// with what reached it in motion, to its four direct neighbours of the same
// zone by the shares of the slide-fraction grids; a neighbour keeps up to
// its maximum deposition and the rest stays in motion there. At the end
// every cell's deposition and mobile mass return into its pack. With a
// glacier share G the glacier-free part counts with 1 - G and the
// glacierized part with G; the pass keeps the sum over the cells of
// (1 - G) free total + G glacierized total.
//
// Only the passing on runs on one thread, in the elevation order: what a
// cell mobilises depends on its own pack alone, and the packs take their
// mass back only after the last cell, so both run on all threads.

namespace tavrin::snow {

struct SnowPackGrids {
  Matrix* total = nullptr;
  Matrix* solid = nullptr;
  Matrix* liquid = nullptr;
};

struct SlideGrids {
  const Matrix* zoneGrid = nullptr;
  const Matrix* slopeAngle = nullptr;                 // [deg]
  std::array<const Matrix*, 4> fractions{};           // toward row - 1, column - 1, column + 1, row + 1
  const Matrix* maxDeposition = nullptr;              // [mm]; below 0 taken as 0
  const Matrix* orderRow = nullptr;                   // elevation order
  const Matrix* orderColumn = nullptr;
  const Matrix* glacierShare = nullptr;               // share source, or none
  SnowPackGrids freePart;                             // glacier-free part
  SnowPackGrids glacierPart;                          // glacierized part, or none
  Matrix* inputMass = nullptr;
  Matrix* mobileMass = nullptr;
  Matrix* deposition = nullptr;
  const std::vector<RowSpan>* rowSpans = nullptr;
  int rows = 0;
  int columns = 0;
  double nodata = -9999.0;
};

struct SlideParameters {
  double minSlideSlope = 30.0;   // [deg]; a cell this steep or steeper mobilises
  double slideMassFrac = 0.01;   // share of the pack mobilised [-]
};

// What the slides of a run keep from step to step: the cells in elevation
// order and which of each cell's neighbours lie inside the grid and in its
// zone, taken once from the grids that do not change during a run (zones
// and the elevation order). The shares of the slide-fraction grids, packs,
// slopes, maximum depositions and glacier shares are read every step, since
// a periodic reload or a coupling partner may change any of them.
class SlidePlan {
 public:
  SlidePlan(const SlideGrids& grids, const SlideParameters& parameters);

  // One step's slides on the grids the plan was made from.
  void Run(const SlideGrids& grids);

 private:
  // The slide state of a cell during the pass, in one place for the cache
  // (one 64-byte line): the shares toward neighbour k (row - 1, column - 1,
  // column + 1, row + 1) of this step, normalised by their sum when it is
  // above 0; all 0 when the sum is not, and then what moves stays in motion
  // at the cell.
  struct Transport {
    double input = 0.0;       // mobilised this step [mm]
    double mobile = 0.0;      // in motion [mm]
    double deposition = 0.0;  // [mm]
    double capacity = 0.0;    // maximum deposition, at least 0 [mm]
    std::array<double, 4> shares{};
  };

  std::size_t Flat(int row, int column) const {
    return static_cast<std::size_t>(row) * rowLength_ + static_cast<std::size_t>(column);
  }
  std::uint8_t NeighboursOfItsZone(const SlideGrids& grids, int row, int column) const;
  std::array<double, 4> SharesOf(const SlideGrids& grids, int row, int column) const;
  void MobiliseRow(const SlideGrids& grids, int row);
  void PassOnInOrder();
  void PassOnEveryCell();
  void PassOnCellsInMotion();
  void PassOnCell(std::size_t cell);
  void PrefetchFlags(std::size_t position) const;
  void PrefetchState(std::size_t position) const;
  void ReturnRow(const SlideGrids& grids, int row);

  SlideParameters parameters_;
  std::size_t rowLength_ = 0;               // columns + 1: flat index of a cell's southern neighbour less its own
  std::array<std::ptrdiff_t, 4> offsets_{};  // flat index of neighbour k less the cell's
  std::vector<std::size_t> order_;          // flat indices, lowest cell first
  RowLayoutArray<std::uint8_t> flags_;       // per flat index: the zone's neighbours and the in-motion flag
  RowLayoutArray<Transport> transport_;      // per flat index
  std::atomic<std::size_t> mobilisedCells_{0};  // cells with snow mobilised in this step
};

// Makes the plan and runs one step with it.
void SlideSnow(const SlideGrids& grids, const SlideParameters& parameters);

}  // namespace tavrin::snow
