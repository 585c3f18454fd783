#pragma once

#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"

// The cells of the domain from the lowest to the highest, for the snow
// slides. The k-th domain cell in row-major order holds, in the two order
// grids, the row and column of the k-th lowest cell; equal elevations keep
// the row-major order (stable sort), a nodata elevation sorts as the nodata
// value, that is first. Cells outside the domain hold nodata.

namespace tavrin::snow {

struct ElevationOrderInput {
  const Matrix* zoneGrid = nullptr;   // domain: value not nodata
  const Matrix* elevation = nullptr;  // [m]
  const std::vector<RowSpan>* rowSpans = nullptr;
  int rows = 0;
  int columns = 0;
  double nodata = -9999.0;
};

// Fills orderRow and orderColumn (grids of the model geometry).
void BuildElevationOrder(const ElevationOrderInput& input, Matrix& orderRow, Matrix& orderColumn);

}  // namespace tavrin::snow
