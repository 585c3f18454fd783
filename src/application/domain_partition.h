#pragma once

#include <span>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/partition_tables.h"

// The partition of the model grid into one region per cooperating
// instance: a cell loop computes only the cells whose region value equals
// its instance number. A valid cell lies inside its row's span and holds a
// zone value above nodata.

namespace tavrin {

// Fills mpiRegions (the instance of every valid cell, nodata elsewhere) and
// mpiHelper (per row the runs of equal region values along the row's span:
// run r holds its value in column 2r-1 and its length in column 2r, the
// other columns 0), and the cell count of every instance. rowSpans[row]
// for rows 1..nrows (entry 0 unused); a row without an entry counts whole.
// Instance 0 plans and assigns the regions and logs the cell counts. Both
// matrices must be allocated for nrows x ncols.
void BuildDomainPartition(DiagnosticLog* log, const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, int ncols,
                          int nrows, double nodata, int instanceNumber, int instanceCount, Matrix& mpiRegions,
                          Matrix& mpiHelper, PartitionTables& tables);

}  // namespace tavrin
