// The exchange of the soil with the rivers of the subbasins: the river
// grids, one record per subbasin, and the share of a river's flow that each
// of its cells may take in a sub-step. The cells book what they took after
// the parallel loop, in row order, so that the records do not depend on the
// number of threads and their sum never exceeds the river's flow.

#include <algorithm>
#include <cmath>

#include "framework/fatal_error.h"
#include "framework/formatted_text.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/leakage_limit.h"
#include "framework/parallel_rows.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {
constexpr int kBothWays = 2;  // interaction parameter from which rivers also infiltrate
}  // namespace

void unsatzonmodellklasse::LinkRiverExchange() {
  if (settings_.surfaceWaterInteraction != 0) {
    in_.riverDepth = Required("river_depth");
    in_.riverWidth = Required("river_width");
    in_.riverLinks = Required("river_links");
    in_.kolmation = Required("kolmation");
    const double nodata = nodata_;
    RequireCellValues(*soilZoneGrid_, *in_.kolmation, "grid", (*gridRegistry_)[FindGrid("kolmation")].fileName,
                      "the leakage coefficient kolmation must lie within 0 and " +
                          Formatted("%g", kLargestLeakageCoefficient) + " 1/s",
                      error_code::kGridRead,
                      [nodata](double v) { return v == nodata || (v >= 0.0 && v <= kLargestLeakageCoefficient); });
  }
  riverRecords_ = std::make_unique<RiverExchangeRecords>(soilModelZones.zoneCount);
}

int unsatzonmodellklasse::RiverRecordOfLink(double link) const {
  const int code = static_cast<int>(link);
  const int largest = soilModelZones.largestCode;
  int record = 0;
  if (code > 0 && code <= largest) record = soilModelZones.codeToPosition[static_cast<std::size_t>(code)];
  if (record > 0 && record <= largest) return record;
  InLoopFailureMessage([&] {
    if (log_ == nullptr) return;
    *log_ << "FATAL: \n\n -------- error! ---------------------------------------------\n\nThere is a river link \""
          << code << "\" from the river link grid\nwhich is not valid for the current routing structure -> there is "
          << "no routing \ndescription for a river with code " << code << "\n"
          << "Please check your River link grid if there are cells defined as routing link " << code
          << " and replace those values by nodata (-9999).\n"
          << "-------------------------------------------------------------\n\n"
          << kEndEntry;
  });
  throw ModelError{error_code::kUnsatzonRiverLink};
}

// Once: the river cells of the instance in row order with their record; a
// link that names no subbasin is left to the cell loop, which reports it.
void unsatzonmodellklasse::PrepareRiverCells() {
  riverCellsPrepared_ = true;
  if (riverRecords_ == nullptr || in_.riverLinks == nullptr || settings_.surfaceWaterInteraction < kBothWays) return;
  riverCellCount_.assign(static_cast<std::size_t>(soilModelZones.zoneCount) + 1, 0);
  riverShare_.assign(riverCellCount_.size(), 0.0);
  riverDischarge_ = matrix(1, nrows_, 1, ncols_);
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      riverDischarge_[i][j] = 0.0;
      const double link = (*in_.riverLinks)[i][j];
      if (!IsInstanceCell(i, j) || !(link > 0.0)) continue;
      const int code = static_cast<int>(link);
      if (code < 1 || code > soilModelZones.largestCode) continue;
      const int record = soilModelZones.codeToPosition[static_cast<std::size_t>(code)];
      if (record < 1) continue;
      riverCells_.push_back(RiverCell{i, j, record});
      ++riverCellCount_[static_cast<std::size_t>(record)];
    }
  }
}

// The flow a river still carries in this step, shared equally among its cells.
void unsatzonmodellklasse::ShareRemainingRiverFlow() {
  if (riverCells_.empty()) return;
  for (std::size_t r = 1; r < riverShare_.size(); ++r) {
    const RiverExchangeRecord& record = (*riverRecords_)[static_cast<int>(r)];
    const int cells = riverCellCount_[r];
    riverShare_[r] = cells > 0 ? std::max(0.0, record.flowm3s - record.infiltration_m3s) / cells : 0.0;
  }
}

void unsatzonmodellklasse::BookRiverInfiltration() {
  for (const RiverCell& cell : riverCells_) {
    (*riverRecords_)[cell.record].infiltration_m3s += riverDischarge_[cell.row][cell.column];
  }
}

}  // namespace tavrin
