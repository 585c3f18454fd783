// Zonal statistics of the standard grids that name a statistics file: one
// row per time step with the mean of the grid per zone.

#include "application/default_ini.h"
#include "framework/parallel_rows.h"

namespace tavrin {

void defaultini::CreateGridStatistics() {
  const int last = standardGridCount_ + variableGridCount_ + 2;
  for (int index = 2; index <= last; ++index) {
    GridRecord& record = (*gridRegistry_)[index];
    if (record.statisticFileName.empty()) continue;
    record.statisticZoneGrid = zoneGrid_;
    record.statisticZones = &zones_;

    GridStatistic& statistic = statistics_.emplace_back();
    statistic.record = index;
    statistic.zones.assign(static_cast<std::size_t>(zones_.zoneCount) + 1, ZoneEntry{});
    for (int zone = 0; zone <= zones_.zoneCount; ++zone) {
      const ZoneEntry& source = zones_.entries[static_cast<std::size_t>(zone)];
      ZoneEntry& entry = statistic.zones[static_cast<std::size_t>(zone)];
      entry.code = source.code;
      entry.areaFraction = source.areaFraction;
      entry.secondWeightSum = source.secondWeightSum;
    }
    record.statZones = statistic.zones.data();

    // The standard grids get no output list: the list modes have no zones.
    statistic.writer =
        std::make_unique<zonalstatistic>(log_, relCellArea_, nrows_, ncols_, statistic.zones, record.statisticCode, 5,
                                         record.statisticFileName, outputDirectory_, std::span<const int>());
    record.gridStatistic = statistic.writer.get();
    statistic.writer->WriteHeader(record.internalName, "(default)", *statisticsTable_, statisticsCapacity_);
  }
}

void defaultini::ResetGridStatistics() {
  for (GridStatistic& statistic : statistics_) statistic.writer->ResetStep();
}

// A cell outside the zone grid or without a value of the grid adds nothing.
void defaultini::AddGridStatistics() {
  const Matrix& zone = ZoneGridData();
  for (GridStatistic& statistic : statistics_) {
    const Matrix& grid = *(*gridRegistry_)[statistic.record].grid;
    zonalstatistic& writer = *statistic.writer;
    writer.BeginRows(nrows_);
    ForEachRowInParallel(1, nrows_, [&](int row) {
      const RowSpan& span = zones_.rowSpans[static_cast<std::size_t>(row)];
      for (int column = span.first; column <= span.last; ++column) {
        const double code = zone[row][column];
        if (code == nodata_ || grid[row][column] == nodata_) continue;
        const int position = zones_.codeToPosition[static_cast<std::size_t>(code)];
        writer.AddRowValue(row, column, position, grid[row][column], 1.0);
      }
    });
    writer.CombineRows();
  }
}

void defaultini::CompleteGridStatistics(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  for (GridStatistic& statistic : statistics_) statistic.writer->CompleteStep(year, month, day, hour);
}

void defaultini::WriteGridStatistics() {
  for (GridStatistic& statistic : statistics_) statistic.writer->WriteBuffer();
}

}  // namespace tavrin
