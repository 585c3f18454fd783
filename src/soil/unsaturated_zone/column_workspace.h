#pragma once

#include <memory>
#include <vector>

#include "framework/model_date.h"
#include "soil/column/soil_column.h"
#include "soil/column/soil_column_substances.h"
#include "soil/column/soil_column_heat.h"
#include "soil/unsaturated_zone/soil_dump_records.h"

// What one thread of the soil's cell loop works in: the column scratch and
// the gathered inputs, made once for the largest layer and land-use layer
// counts and reused by every cell of every sub-step. It starts on a cache
// line of its own, so the inputs and the heat a thread writes for every
// cell share no line with another thread's.

namespace tavrin::soil {

struct alignas(64) ColumnWorkspace {
  ColumnWorkspace(int layers, int landuseLayers, int substanceCount = 0)
      : scratch(layers, landuseLayers),
        landuse(static_cast<std::size_t>(landuseLayers < 0 ? 0 : landuseLayers) + 1),
        substances(layers, substanceCount) {}

  soil_column::SoilColumnScratch scratch;
  std::vector<soil_column::LanduseLayerInput> landuse;  // 1..N (element 0 unused)
  soil_column::SoilColumnInputs in;
  soil_column::ColumnSubstances substances;  // the cell's substances, one per substance
  // The cell in work, for the iteration line and the dump files.
  const ModelDate* date = nullptr;
  int row = 0;
  int column = 0;
  int soilType = 0;
  // Heat transfer: the thread's heat arrays and the cell's heat (made when
  // heat transfer is on).
  std::unique_ptr<soil_column::ColumnHeatScratch> heatScratch;
  soil_column::ColumnHeat heat;
  // Dump mode: the snapshot and the cell values it records.
  soil_dump::Snapshot dump;
  std::vector<double> dumpTranspiration;  // real_transpiration<k>, k = 0..N
  std::vector<double> dumpLanduse;        // landuse<k>, k = 1..N (element 0 unused)
};

}  // namespace tavrin::soil
