#pragma once

#include <array>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"

// Snow slides and redistribution of one step. From the lowest cell to the
// highest, a steep enough cell mobilises a share of its pack and passes it,
// with what reached it in motion, to its four direct neighbours of the same
// zone by the shares of the slide-fraction grids; a neighbour keeps up to
// its maximum deposition and the rest stays in motion there. At the end
// every cell's deposition and mobile mass return into its pack. With a
// glacier share G the glacier-free part counts with 1 - G and the
// glacierized part with G; the pass keeps the sum over the cells of
// (1 - G) free total + G glacierized total. Runs on one thread: the order
// of the cells matters.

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

void SlideSnow(const SlideGrids& grids, const SlideParameters& parameters);

}  // namespace tavrin::snow
