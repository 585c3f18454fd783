#pragma once

#include <vector>

#include "framework/model_date.h"
#include "soil/soil_column.h"
#include "soil/soil_column_substances.h"

// What one thread of the soil's cell loop works in: the column scratch and
// the gathered inputs, made once for the largest layer and land-use layer
// counts and reused by every cell of every sub-step.

namespace tavrin::soil {

struct ColumnWorkspace {
  ColumnWorkspace(int layers, int landuseLayers, int substanceCount = 0)
      : scratch(layers, landuseLayers),
        landuse(static_cast<std::size_t>(landuseLayers < 0 ? 0 : landuseLayers) + 1),
        substances(layers, substanceCount) {}

  soil_column::SoilColumnScratch scratch;
  std::vector<soil_column::LanduseLayerInput> landuse;  // 1..N (element 0 unused)
  soil_column::SoilColumnInputs in;
  soil_column::ColumnSubstances substances;  // the cell's substances, one per substance
  // The cell in work, for the iteration line.
  const ModelDate* date = nullptr;
  int row = 0;
  int column = 0;
};

}  // namespace tavrin::soil
