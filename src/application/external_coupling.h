#pragma once

#include <cstdint>
#include <string>

#include "application/coupling_settings.h"
#include "framework/grid_registry.h"
#include "framework/model_object.h"
#include "framework/statistics_table.h"

// The exchange of a run with an external model: the grids the partner
// delivers are read into registered grids, and the grids and zonal
// statistics handed back are summed over the steps between two hand-backs
// (or the whole run) and written for the partner.

namespace tavrin {

// What the exchange needs of the model geometry.
struct CouplingGeometry {
  int nrows = 0;
  int ncols = 0;
  double nodata = -9999.0;
  const Matrix* zoneGrid = nullptr;  // the cells inside the model domain
  int zoneCount = 0;
  bool writeAsciiGrids = false;
  bool writeDoubleGrids = false;
};

class ExternalCoupling {
 public:
  static constexpr char kExternalGWTable[] = "GWTableExtern";

  // The owner reads and writes the grid files and names the messages.
  ExternalCoupling(modelobject& owner, DiagnosticLog* log, GridRegistry& registry, CouplingSettings settings,
                   const CouplingGeometry& geometry);

  const CouplingSettings& Settings() const { return settings_; }
  bool IsCoupled() const { return settings_.couplingValue == CouplingSettings::kCoupled; }
  bool HasExternalGWTable() const;

  // Resolves the internal names in the registry and the entity names in
  // the statistics table (entries 0..capacity-1).
  void FindExchangeEntity(const StatisticsTable& table, int capacity);
  // Reads the partner's grids, renames, deletes or keeps each file as its
  // rename code says, then deletes the semaphore file.
  void ReadExternalGrids(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Adds the step's values to the sums.
  void AccumulateExternalOutput();
  // Writes the grids and statistics handed back for the period that ended
  // at the date; the flags say whether a day, a month and a year ended.
  void WriteExternalOutput(std::int64_t day, std::int64_t month, std::int64_t year, bool endOfDay, bool endOfMonth,
                           bool endOfYear);

 private:
  // The registered grid of the name, nullptr when there is none.
  Matrix* RegisteredGrid(const std::string& internalName) const;
  [[noreturn]] void UnknownReadGrid(const ExternalReadGrid& entry) const;
  bool InsideDomain(int row, int column) const;
  void AddToSum(ExternalWriteGrid& entry);
  void ResetSum(ExternalWriteGrid& entry);
  void TakeMean(ExternalWriteGrid& entry, int steps);
  void WriteDatedCopies(ExternalWriteGrid& entry, std::int64_t day, std::int64_t month, std::int64_t year,
                        bool endOfDay, bool endOfMonth, bool endOfYear);
  void WriteGridFile(const std::string& fileName, Matrix& grid);
  void ReadOneGrid(const ExternalReadGrid& entry);
  void DisposeOfGridFile(const ExternalReadGrid& entry, std::int64_t year, std::int64_t month, std::int64_t day,
                         std::int64_t hour);
  void DeleteSemaphoreFile();
  void WriteStatistic(ExternalStatistic& statistic, int steps);

  modelobject& owner_;
  DiagnosticLog* log_;
  GridRegistry& registry_;
  CouplingSettings settings_;
  CouplingGeometry geometry_;
  const StatisticsTable* table_ = nullptr;
  int steps_ = 0;  // steps summed since the last hand-back
};

// The matching entry: the first among 0..capacity-1 (before the first free
// one) whose name, with every blank read as '_', contains the entity name;
// kNoStatisticsEntry when none does.
int FindStatisticEntry(const StatisticsTable& table, int capacity, const std::string& entityName);

// "<directory>SumTotal_EndOf_<period>_<date>_<name>": the dated copy of a
// file, in its directory (everything up to the last '/' or '\').
std::string DatedCopyName(const std::string& fileName, const std::string& periodAndDate);

}  // namespace tavrin
