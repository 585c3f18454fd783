/*
 * Exchanges grids and zonal statistics with an external model through files. FindExchangeEntity
 * comes first: it turns the configured names into grid pointers and table indexes that the later
 * calls use. ReadExternalGrids loads the partner's files, disposes of each and removes the
 * semaphore file last. AccumulateExternalOutput adds one step to the running sums, while
 * WriteExternalOutput adds the final step itself, writes the files and sets the step count back to
 * zero. Grid sums live in the write entries of the settings, statistic sums in the accumulation
 * arrays of the table.
 */
#include "application/external_coupling.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sstream>
#include <utility>

#include "application/exchange_files.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/run_signals.h"
#include "framework/statistics_text.h"

namespace tavrin {

namespace {

constexpr std::size_t kLongestStatisticName = 100;

}  // namespace

ExternalCoupling::ExternalCoupling(modelobject& owner, DiagnosticLog* log, GridRegistry& registry,
                                   CouplingSettings settings, const CouplingGeometry& geometry)
    : owner_(owner), log_(log), registry_(registry), settings_(std::move(settings)), geometry_(geometry) {}

bool ExternalCoupling::HasExternalGWTable() const {
  return std::any_of(settings_.readGrids.begin(), settings_.readGrids.end(),
                     [](const ExternalReadGrid& entry) { return entry.internalName == kExternalGWTable; });
}

// --- initialisation -------------------------------------------------------------

int FindStatisticEntry(const StatisticsTable& table, int capacity, const std::string& entityName) {
  // The smaller of capacity and the real table size, so a capacity beyond the table cannot index
  // past its end.
  const int last = std::min(capacity, static_cast<int>(table.entries.size()));
  for (int i = 0; i < last; ++i) {
    const StatisticsEntry& entry = table.entries[static_cast<std::size_t>(i)];
    // The first free entry ends the search, so a named entry behind it is not found.
    if (entry.Free()) break;
    if (entry.name == nullptr) continue;
    std::string name = *entry.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    // A substring match: "soil_water" finds an entry called "mean soil water", which reads
    // "mean_soil_water" after the replacement. An entity name that itself contains a blank matches
    // nothing, because only the entry's blanks are converted.
    if (name.find(entityName) != std::string::npos) return i;
  }
  return kNoStatisticsEntry;
}

Matrix* ExternalCoupling::RegisteredGrid(const std::string& internalName) const {
  const int index = owner_.FindGrid(internalName);
  // Index 0 stands for "not found", so record 0 is never handed out as a grid.
  return index == 0 ? nullptr : registry_[index].grid;
}

void ExternalCoupling::UnknownReadGrid(const ExternalReadGrid& entry) const {
  FailWith(log_, error_code::kReadGridUnknown,
           "FATAL: -----------------error------------\nerror looking for internal grid to read from ", entry.fileName,
           ", with internal name \"", entry.internalName,
           "\"\npossible reason: internal name of the grid is wrong (case sensitive!)");
}

void ExternalCoupling::FindExchangeEntity(const StatisticsTable& table, int capacity) {
  for (ExternalReadGrid& entry : settings_.readGrids) {
    entry.grid = RegisteredGrid(entry.internalName);
    if (entry.grid == nullptr) UnknownReadGrid(entry);
  }
  for (ExternalWriteGrid& entry : settings_.writeGrids) {
    entry.grid = RegisteredGrid(entry.internalName);
    if (entry.grid != nullptr) continue;
    FailWith(log_, error_code::kWriteGridUnknown,
             "FATAL: -----------------error------------\nerror looking for internal grid to write to ", entry.fileName,
             " with internal name \"", entry.internalName,
             "\"\npossible reason: internal name of the grid is wrong (case sensitive!)");
  }
  for (ExternalStatistic& statistic : settings_.statistics) {
    statistic.entry = FindStatisticEntry(table, capacity, statistic.entityName);
    if (statistic.entry == kNoStatisticsEntry) {
      FailWith(log_, error_code::kStatisticUnknown,
               "FATAL: -----------------error------------\nerror looking for zonal statistic with internal name \"",
               statistic.entityName, "\"\npossible reason: name of the statistic entity is wrong (case sensitive!)");
    }
  }
  // The address is kept, not a copy, so the table must outlive the later accumulate and write
  // calls. It is set after every name has been resolved; while it is null, those calls skip the
  // statistics.
  table_ = &table;
}

// --- the partner's grids ------------------------------------------------------------

void ExternalCoupling::ReadExternalGrids(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  for (const ExternalReadGrid& entry : settings_.readGrids) {
    ReadOneGrid(entry);
    DisposeOfGridFile(entry, year, month, day, hour);
  }
  // Reached only after each grid has been read and its file disposed of. A failure in the loop
  // leaves the function earlier, with the semaphore file still in place.
  DeleteSemaphoreFile();
}

void ExternalCoupling::ReadOneGrid(const ExternalReadGrid& entry) {
  // A null grid means that FindExchangeEntity has not resolved this entry; stopping here keeps the
  // pointer from being dereferenced below.
  if (entry.grid == nullptr) UnknownReadGrid(entry);
  try {
    // RearmCtrlC follows on the normal path and in both handlers, there ahead of the throw or the
    // failure. A ModelError passes on unchanged, while another standard exception is turned into a
    // kExchangeRead failure that names the file.
    owner_.ReadGrid(entry.fileName, *entry.grid, entry.fillCode, false, true, 0.0, true);
  } catch (const ModelError&) {
    RearmCtrlC();
    throw;
  } catch (const std::exception&) {
    RearmCtrlC();
    FailWith(log_, error_code::kExchangeRead, "FATAL: error reading external grid ", entry.fileName);
  }
  RearmCtrlC();
}

// With a code other than kRename and kDelete the file stays where it is. A failed rename or delete
// ends the run, and LogNotRegular goes first because FailWith does not return.
void ExternalCoupling::DisposeOfGridFile(const ExternalReadGrid& entry, std::int64_t year, std::int64_t month,
                                         std::int64_t day, std::int64_t hour) {
  if (entry.renameCode == rename_code::kRename) {
    std::string newName;
    const FileActionFailure failure = RenameToDatedName(entry.fileName, year, month, day, hour, newName);
    if (failure != FileActionFailure::None) {
      LogNotRegular(log_, entry.fileName, failure);
      FailWith(log_, error_code::kExchangeRename, "FATAL: error renaming external grid ", entry.fileName, " nach ",
               newName);
    }
    if (log_ != nullptr) *log_ << "INFO: external grid " << entry.fileName << " renamed to " << newName << kEndEntry;
  } else if (entry.renameCode == rename_code::kDelete) {
    const FileActionFailure failure = DeleteRegularFile(entry.fileName);
    if (failure != FileActionFailure::None) {
      LogNotRegular(log_, entry.fileName, failure);
      FailWith(log_, error_code::kExchangeRename, "FATAL: error deleting external grid ", entry.fileName);
    }
    if (log_ != nullptr) *log_ << "INFO: external grid " << entry.fileName << " deleted" << kEndEntry;
  }
}

void ExternalCoupling::DeleteSemaphoreFile() {
  const FileActionFailure failure = DeleteRegularFile(settings_.semaphoreFile);
  if (failure != FileActionFailure::None) {
    LogNotRegular(log_, settings_.semaphoreFile, failure);
    FailWith(log_, error_code::kExchangeRead, "FATAL: error deleting semaphore file ", settings_.semaphoreFile);
  }
  if (log_ != nullptr) *log_ << "INFO: semaphore file " << settings_.semaphoreFile << " deleted" << kEndEntry;
}

// --- sums ------------------------------------------------------------------------------

bool ExternalCoupling::InsideDomain(int row, int column) const {
  // An exact comparison: a cell is outside only when the zone grid holds the very nodata value of
  // the geometry.
  return (*geometry_.zoneGrid)[row][column] != geometry_.nodata;
}

// Rows and columns are counted from 1 up to and including nrows and ncols. Cells outside the
// domain are set to nodata on each pass, so the sum grid can be written as it stands.
void ExternalCoupling::AddToSum(ExternalWriteGrid& entry) {
  const Matrix& grid = *entry.grid;
  for (int row = 1; row <= geometry_.nrows; ++row) {
    for (int column = 1; column <= geometry_.ncols; ++column) {
      if (InsideDomain(row, column)) {
        entry.sum[row][column] += grid[row][column];
      } else {
        entry.sum[row][column] = geometry_.nodata;
      }
    }
  }
}

// Inside cells go back to 0.0 and not to nodata because AddToSum adds to what is stored: starting
// from -9999, a value of 5 would give -9994.
void ExternalCoupling::ResetSum(ExternalWriteGrid& entry) {
  for (int row = 1; row <= geometry_.nrows; ++row) {
    for (int column = 1; column <= geometry_.ncols; ++column) {
      entry.sum[row][column] = InsideDomain(row, column) ? 0.0 : geometry_.nodata;
    }
  }
}

// Replaces the sum by the mean and includes the current step, which has not been accumulated yet.
// Three steps that sum to 6, a current value of 2 and steps = 4 give (6 + 2) / 4 = 2. The caller
// must reset the sum after writing, or the mean would enter the next period as a sum.
void ExternalCoupling::TakeMean(ExternalWriteGrid& entry, int steps) {
  const Matrix& grid = *entry.grid;
  for (int row = 1; row <= geometry_.nrows; ++row) {
    for (int column = 1; column <= geometry_.ncols; ++column) {
      entry.sum[row][column] =
          InsideDomain(row, column) ? (entry.sum[row][column] + grid[row][column]) / steps : geometry_.nodata;
    }
  }
}

void ExternalCoupling::AccumulateExternalOutput() {
  for (ExternalWriteGrid& entry : settings_.writeGrids) {
    // Current grids are written straight from the model grid and need no sum.
    if (entry.kind != WriteKind::Current && entry.grid != nullptr) AddToSum(entry);
  }
  for (const ExternalStatistic& statistic : settings_.statistics) {
    if (statistic.kind == WriteKind::Current || table_ == nullptr) continue;
    const StatisticsEntry& entry = table_->entries[static_cast<std::size_t>(statistic.entry)];
    if (entry.Free() || entry.accumulation == nullptr) continue;  // the writer has left the table
    // Values start at index 1 and valueCount includes the skipped slot 0: a count of 4 covers the
    // values 1 to 3.
    for (std::int64_t j = 1; j < entry.valueCount; ++j) entry.accumulation[j] += entry.currentValues[j];
  }
  // Counted once per call, whatever was added, because grids and statistics share this divisor for
  // their means.
  ++steps_;
}

// --- hand-back ---------------------------------------------------------------------------

std::string DatedCopyName(const std::string& fileName, const std::string& periodAndDate) {
  // Either separator ends the directory; without one, split is 0 and the prefix opens the name.
  // "out/gw.grd" with "Day_2020_01_31" gives "out/SumTotal_EndOf_Day_2020_01_31_gw.grd".
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
  return fileName.substr(0, split) + "SumTotal_EndOf_" + periodAndDate + "_" + fileName.substr(split);
}

void ExternalCoupling::WriteGridFile(const std::string& fileName, Matrix& grid) {
  owner_.WriteGrid(fileName, grid, geometry_.writeAsciiGrids, geometry_.writeDoubleGrids);
}

// A copy needs both the wish in the write code and the matching end-of-period flag. With all of
// them set on 31 December 2020, one call writes Day_2020_12_31, Month_2020_12 and Year_2020
// copies, each holding the same running total, since SumTotal sums are not reset between periods.
void ExternalCoupling::WriteDatedCopies(ExternalWriteGrid& entry, std::int64_t day, std::int64_t month,
                                        std::int64_t year, bool endOfDay, bool endOfMonth, bool endOfYear) {
  const DatedCopies copies = DatedCopiesOf(entry.writeCode);
  const int y = static_cast<int>(year);
  const int m = static_cast<int>(month);
  const int d = static_cast<int>(day);
  std::string date;
  if (copies.day && endOfDay) {
    AppendFormatted(date, "Day_%.04d_%.02d_%.02d", y, m, d);
    WriteGridFile(DatedCopyName(entry.fileName, date), entry.sum);
  }
  if (copies.month && endOfMonth) {
    // AppendFormatted adds to the end of the string, so the text of the day copy has to go first.
    date.clear();
    AppendFormatted(date, "Month_%.04d_%.02d", y, m);
    WriteGridFile(DatedCopyName(entry.fileName, date), entry.sum);
  }
  if (copies.year && endOfYear) {
    date.clear();
    AppendFormatted(date, "Year_%.04d", y);
    WriteGridFile(DatedCopyName(entry.fileName, date), entry.sum);
  }
}

void ExternalCoupling::WriteStatistic(ExternalStatistic& statistic, int steps) {
  if (table_ == nullptr) return;
  const StatisticsEntry& entry = table_->entries[static_cast<std::size_t>(statistic.entry)];
  if (entry.Free() || entry.name == nullptr) return;  // the writer has left the table
  std::ostringstream text;
  const std::string& name = *entry.name;
  if (name.size() > kLongestStatisticName) {
    text << name.substr(0, kLongestStatisticName) << "...; " << geometry_.zoneCount << " Gebiete\n";
  } else {
    text << name << "; " << geometry_.zoneCount << " zones\n";
  }
  for (std::int64_t j = 1; j < entry.valueCount; ++j) {
    // The current value is the step that has not been accumulated. With 5 accumulated and 2
    // current, Sum writes 7 and restarts at 0, SumTotal writes 7 and keeps 7, Mean over 2 steps
    // writes 3.5 and restarts at 0, and Current writes 2.
    double value = entry.currentValues[j];
    switch (statistic.kind) {
      case WriteKind::Sum:
        value += entry.accumulation[j];
        entry.accumulation[j] = 0.0;
        break;
      case WriteKind::SumTotal:
        value += entry.accumulation[j];
        entry.accumulation[j] = value;
        break;
      case WriteKind::Mean:
        value = (entry.accumulation[j] + value) / steps;
        entry.accumulation[j] = 0.0;
        break;
      case WriteKind::Current:
        break;
    }
    text << entry.zoneCodes[j] << '\t' << value << '\n';
  }
  FileHandle file(statistic.fileName, "w");
  if (!file) return;  // left unwritten, as the partner expects no message
  // A file begun but not completed (a full disk) would hand the partner a
  // truncated table: the run ends before the inform file says it is ready.
  const std::string content = text.str();
  const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
  // Saved before Close, which may change errno. If the write was complete, the failure came from
  // Close and the message takes the errno of that moment instead.
  const int writeError = errno;
  // Buffered text may reach the disk only on closing, so a full disk can show up here although
  // fwrite reported every byte.
  const bool closed = file.Close();
  if (!written || !closed) {
    FailWith(log_, error_code::kWrite, "FATAL: write error ", statistic.fileName, " ! (", written ? errno : writeError,
             ")");
  }
}

void ExternalCoupling::WriteExternalOutput(std::int64_t day, std::int64_t month, std::int64_t year, bool endOfDay,
                                           bool endOfMonth, bool endOfYear) {
  // This call is itself a step: its values are added below. Calling AccumulateExternalOutput for
  // the same step as well would count them twice. After three accumulated steps, steps is 4, and
  // it is at least 1, so the means never divide by zero.
  const int steps = ++steps_;
  for (ExternalWriteGrid& entry : settings_.writeGrids) {
    if (entry.grid == nullptr) continue;
    switch (entry.kind) {
      case WriteKind::Sum:
      case WriteKind::SumTotal:
        AddToSum(entry);
        WriteGridFile(entry.fileName, entry.sum);
        if (entry.kind == WriteKind::SumTotal)
          WriteDatedCopies(entry, day, month, year, endOfDay, endOfMonth, endOfYear);
        break;
      case WriteKind::Mean:
        TakeMean(entry, steps);
        WriteGridFile(entry.fileName, entry.sum);
        break;
      case WriteKind::Current:
        WriteGridFile(entry.fileName, *entry.grid);
        break;
    }
    // Sum and Mean start afresh after each hand-back, while SumTotal goes on growing. The reset
    // has to follow the writing, which takes its values from the same sum grid.
    if (entry.kind == WriteKind::Sum || entry.kind == WriteKind::Mean) ResetSum(entry);
  }
  // Statistics clear their own accumulation while they are written, so no separate reset follows.
  for (ExternalStatistic& statistic : settings_.statistics) WriteStatistic(statistic, steps);
  steps_ = 0;
}

}  // namespace tavrin
