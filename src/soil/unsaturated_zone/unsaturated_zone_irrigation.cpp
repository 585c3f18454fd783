#include <cstdio>

#include "soil/column/external_groundwater_table.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "tables/soil_table_entry.h"

// The soil's side of groundwater irrigation: the water the saturated layers
// of a cell can give (Max_Pumping, which limits irrigation from
// groundwater), and the withdrawal of that irrigation from the layers,
// whose shortfall is logged once per step.

namespace tavrin {

namespace {
constexpr double kMissingBelow = 1e-9;  // [mm] a smaller shortfall is round-off
}  // namespace

void unsatzonmodellklasse::ComputeDrainablePoreVolume() {
  if (switch_ == 0 || !IrrigationConfigured() || own_.maxPumping.grid.Empty()) return;
  Matrix& pumping = own_.maxPumping.grid;
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsInstanceCell(row, j)) {
        pumping[row][j] = nodata_;
        continue;
      }
      pumping[row][j] =
          soil_column::DrainablePoreVolume(SoilOfCell(row, j), own_.groundwaterLevel.grid[row][j], nlayers_);
    }
  }
}

double unsatzonmodellklasse::GroundwaterIrrigationOfCell(int row, int column) const {
  const double code = (*in_.irrigationCodes)[row][column];
  if (!(code >= 1.0) || code >= static_cast<double>(IrrigationRuleCount(*irrigationTable_)) + 1.0) return 0.0;
  const IrrigationRule& rule = (*irrigationTable_)[static_cast<std::size_t>(code)];
  if (rule.method < 1 || rule.origin != 1) return 0.0;
  const double amount = own_.irrigationAmounts.grid[row][column];
  return amount > 0.0 ? amount : 0.0;
}

void unsatzonmodellklasse::BookMissingGroundwater(int row, int column, double requested, double pumped) {
  if (missingGroundwater_.Empty()) return;
  missingGroundwater_[row][column] += requested - pumped;
}

void unsatzonmodellklasse::WarnAboutMissingGroundwater() {
  if (missingGroundwater_.Empty()) return;
  long long cells = 0;
  double volume = 0.0;  // [m3]
  const double cellArea = cellsize_ * cellsize_;
  ForEachDomainCell([&](int i, int j) {
    double& missing = missingGroundwater_[i][j];
    if (missing > kMissingBelow) {
      ++cells;
      volume += missing / kMmPerM * cellArea;
    }
    missing = 0.0;
  });
  if (cells == 0 || log_ == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", volume);
  *log_ << "WARNING: " << moduleName_ << ": " << cells
        << " cells could not give their groundwater irrigation from their saturated layers; missing volume "
        << std::string_view(text) << " m3" << kEndEntry;
}

}  // namespace tavrin
