// Grid output by write code: every call of a registered grid's owner adds
// the grid to the record's period, extreme and vegetation-period
// accumulators and writes the files its digits make due at the current date.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/formatted_text.h"
#include "framework/grid_error_codes.h"
#include "framework/model_object.h"
#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

// Output modes (units digit) of the current grid.
namespace output_mode {
inline constexpr int kEveryCall = 1;
inline constexpr int kDatedEveryCall = 2;
inline constexpr int kAtTheEnd = 3;
inline constexpr int kDaily = 4;
inline constexpr int kDatedDaily = 5;
inline constexpr int kDatedMonthly = 6;
inline constexpr int kDatedYearly = 7;
inline constexpr int kFilled = 8;
}  // namespace output_mode

enum class Period { None, Run, Year, Month, Day };

struct PeriodCode {
  Period period = Period::None;
  bool mean = false;
};

// Tens digit: 1..4 sums over the run, year, month, day; 5..8 their means.
PeriodCode DecodePeriod(int code) {
  constexpr Period kPeriods[] = {Period::Run, Period::Year, Period::Month, Period::Day};
  if (code >= 1 && code <= 4) return PeriodCode{kPeriods[code - 1], false};
  if (code >= 5 && code <= 8) return PeriodCode{kPeriods[code - 5], true};
  return PeriodCode{};
}

// The directory of a name (up to and including its last '/') and its base:
// the rest up to its first '.'.
struct NameParts {
  std::string directory;
  std::string base;
};

NameParts SplitName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  NameParts parts;
  std::string file = name;
  if (slash != std::string::npos) {
    parts.directory = name.substr(0, slash + 1);
    file = name.substr(slash + 1);
  }
  parts.base = file.substr(0, file.find('.'));
  return parts;
}

// The name built from the base of `name` and a suffix, in the name's directory.
std::string BuiltName(const std::string& name, const std::string& suffix) {
  const NameParts parts = SplitName(name);
  return parts.directory + parts.base + suffix;
}

}  // namespace

struct modelobject::OutputDates {
  bool atEnd = false;
  bool endOfDay = false;
  bool endOfMonth = false;
  bool endOfYear = false;
};

modelobject::OutputDates modelobject::DatesOfThisCall() const {
  const ModelDate& d = currentDate_;
  OutputDates dates;
  dates.atEnd = DateKey(d) >= endDateKey_;
  dates.endOfDay = d.hour + static_cast<std::int64_t>(timeStepEndShift_) == 24;
  dates.endOfMonth =
      dates.endOfDay && d.month >= 1 && d.month <= 12 && d.day == monthLengths_[static_cast<std::size_t>(d.month)];
  dates.endOfYear = dates.endOfDay && d.day == 31 && d.month == 12;
  return dates;
}

void modelobject::CacheRegionGrids() {
  if (regionGrid_ == nullptr) {
    if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
  }
  if (helperGrid_ == nullptr) {
    if (const int index = FindGrid("MPIHelper"); index != 0) helperGrid_ = (*gridRegistry_)[index].grid;
  }
}

void modelobject::FindVegetationGrids(GridRecord& record) {
  if (record.vegetationStart != nullptr && record.vegetationStop != nullptr && record.vegetationDuration != nullptr) {
    return;
  }
  // A land-use layer's grid uses the vegetation period of its layer.
  std::string layer = "1";
  constexpr std::string_view kLayerMark = "_Layer_";
  if (const std::size_t mark = record.outputName.find(kLayerMark); mark != std::string::npos) {
    const std::size_t from = mark + kLayerMark.size();
    layer = record.outputName.substr(from, record.outputName.find('.', from) - from);
  }
  record.vegetationStart = (*gridRegistry_)[GetGridIndex("VegetationStart" + layer)].grid;
  record.vegetationStop = (*gridRegistry_)[GetGridIndex("VegetationStop" + layer)].grid;
  record.vegetationDuration = (*gridRegistry_)[GetGridIndex("VegetationDuration" + layer)].grid;
}

std::string modelobject::DatedName(GridRecord& record) const {
  const ModelDate& d = currentDate_;
  const NameParts parts = SplitName(record.outputName);
  std::string name = parts.directory + Formatted("%s_%04ld%02ld%02ld.%03ld", parts.base.c_str(), long(d.year),
                                                 long(d.month), long(d.day), long(d.hour));
  const bool sameDate = d.year == record.lastDatedYear && d.month == record.lastDatedMonth &&
                        d.day == record.lastDatedDay && d.hour == record.lastDatedHour;
  if (sameDate) {
    ++record.subStepCounter;
    name += Formatted("_%.03ld", long(record.subStepCounter));
  } else {
    record.subStepCounter = 0;
  }
  record.lastDatedYear = d.year;
  record.lastDatedMonth = d.month;
  record.lastDatedDay = d.day;
  record.lastDatedHour = d.hour;
  return name;
}

void modelobject::WriteGridOutput(int index, int regionFlag, StepUpdates updates) {
  if (index < 1 || index > GridRegistry::kLastRecord || gridRegistry_ == nullptr) return;
  GridRecord& record = (*gridRegistry_)[index];
  if (record.outputMode == 0 && record.periodCode == 0 && record.minimumFlag == 0 && record.maximumFlag == 0 &&
      record.vegetationPeriodCode == 0) {
    return;
  }
  if (record.grid == nullptr) return;
  CacheRegionGrids();
  record.outputCallCount += 1.0;

  Matrix& grid = *record.grid;
  const Matrix* zone = ZoneGrid();
  const double nodata = nodata_;
  // Before the partition exists (a grid written at registration) every
  // domain cell belongs to this instance.
  const Matrix* regions = regionFlag != 0 ? regionGrid_ : nullptr;
  const double instance = static_cast<double>(instanceNumber_);
  // Every visit touches its own cell only, so the rows run on all threads;
  // a visit is a few loads and stores. It learns whether its cell is one
  // of this instance's domain cells.
  auto forEachSpanCell = [&](auto&& visit) {
    ForEachRowInParallel(
        1, nrows_,
        [&](int i) {
          const RowSpan span = SpanOfRow(i);
          const double* const zoneRow = zone != nullptr ? (*zone)[i] : nullptr;
          const double* const regionRow = regions != nullptr ? (*regions)[i] : nullptr;
          for (int j = span.first; j <= span.last; ++j) {
            const bool active =
                (zoneRow == nullptr || zoneRow[j] > nodata) && (regionRow == nullptr || regionRow[j] == instance);
            visit(i, j, active);
          }
        },
        RowWork::kLight);
  };
  const bool writes = instanceNumber_ == 0;
  const OutputDates dates = DatesOfThisCall();

  // A layered state keeps its grid in level 1 of its stack.
  if (record.stack != nullptr && record.keepGrid == 0 &&
      (record.periodCode > 0 || record.minimumFlag > 0 || record.maximumFlag > 0)) {
    Matrix3D& stack = *record.stack;
    forEachSpanCell([&](int i, int j, bool active) {
      if (active) grid[i][j] = stack[i][j][1];
    });
  }

  if (record.periodCode != 0 && !record.periodSums.Empty()) {
    Matrix& sums = record.periodSums;
    forEachSpanCell([&](int i, int j, bool active) {
      if (active) {
        sums[i][j] += grid[i][j];
      } else {
        sums[i][j] = nodata;
      }
    });
  }

  // Only the extremes the write code keeps exist.
  const bool minimum = record.minimumFlag == 1 && !record.minimum.Empty();
  const bool maximum = record.maximumFlag == 1 && !record.maximum.Empty();
  if (record.extremesStarted == 0) {
    if (minimum || maximum) {
      forEachSpanCell([&](int i, int j, bool active) {
        const double value = active ? grid[i][j] : nodata;
        if (minimum) record.minimum[i][j] = value;
        if (maximum) record.maximum[i][j] = value;
      });
    }
    record.extremesStarted = 1;
  } else if (minimum || maximum) {
    forEachSpanCell([&](int i, int j, bool active) {
      if (!active) return;
      if (minimum) record.minimum[i][j] = std::min(record.minimum[i][j], grid[i][j]);
      if (maximum) record.maximum[i][j] = std::max(record.maximum[i][j], grid[i][j]);
    });
  }

  if (record.vegetationPeriodCode != 0 && !record.vegetationPeriodSums.Empty()) {
    FindVegetationGrids(record);
    Matrix& sums = record.vegetationPeriodSums;
    const Matrix& start = *record.vegetationStart;
    const Matrix& stop = *record.vegetationStop;
    const Matrix& duration = *record.vegetationDuration;
    forEachSpanCell([&](int i, int j, bool active) {
      if (active && start[i][j] >= 0 && stop[i][j] <= 0 && grid[i][j] != nodata) sums[i][j] += grid[i][j];
    });
    if (record.vegetationPeriodEnd == 1) {
      record.vegetationPeriodEnd = 0;
      const bool mean = record.vegetationPeriodCode == 2;
      if (mean) {
        // A cell without vegetation-period days has no mean.
        forEachSpanCell([&](int i, int j, bool active) {
          if (active) sums[i][j] = duration[i][j] != 0 ? sums[i][j] / duration[i][j] : nodata;
        });
      }
      if (writes && (mean || record.vegetationPeriodCode == 1)) {
        const char* suffix = mean ? "_%04ld_vegper.mit" : "_%04ld_vegper.sum";
        WriteMaskedGrid(BuiltName(record.vegetationPeriodOutputName, Formatted(suffix, long(currentDate_.year % 100))),
                        sums, writeAsciiGrids_, writeDoubleGrids_);
      }
    }
    if (record.vegetationPeriodStart == 1) {
      forEachSpanCell([&](int i, int j, bool active) { sums[i][j] = active ? 0.0 : nodata; });
      record.vegetationPeriodStart = 0;
    }
  }

  if (writes) {
    auto writeCurrent = [&](const std::string& name) { WriteGrid(name, grid, writeAsciiGrids_, writeDoubleGrids_); };
    // A later call of this step writes the same file again: every call does
    // for kEveryCall, and a later date stays at the end.
    const bool overwrittenInStep = updates == StepUpdates::kMoreFollow;
    auto writeUndated = [&] {
      if (!overwrittenInStep) writeCurrent(record.outputName);
    };
    switch (record.outputMode) {
      case output_mode::kEveryCall:
        writeUndated();
        break;
      case output_mode::kDatedEveryCall:
        writeCurrent(DatedName(record));
        break;
      case output_mode::kAtTheEnd:
        if (dates.atEnd) writeUndated();
        break;
      case output_mode::kDaily:
        if (dates.endOfDay) writeCurrent(record.outputName);
        break;
      case output_mode::kDatedDaily:
        if (dates.endOfDay) writeCurrent(DatedName(record));
        break;
      case output_mode::kDatedMonthly:
        if (dates.endOfMonth) writeCurrent(DatedName(record));
        break;
      case output_mode::kDatedYearly:
        if (dates.endOfYear) writeCurrent(DatedName(record));
        break;
      case output_mode::kFilled:
        writeCurrent(record.outputName + ".filled");
        break;
      default:
        break;
    }
    const int mode = record.outputMode;
    const bool dated = mode == output_mode::kDatedEveryCall || mode == output_mode::kDatedDaily ||
                       mode == output_mode::kDatedMonthly || mode == output_mode::kDatedYearly ||
                       mode == output_mode::kFilled;
    if (dated && dates.atEnd) writeUndated();

    // Masked like the period sums: cells beside the rows' spans are nodata.
    if (dates.atEnd && minimum) {
      WriteMaskedGrid(BuiltName(record.minimumOutputName, ".min"), record.minimum, writeAsciiGrids_, writeDoubleGrids_);
    }
    if (dates.atEnd && maximum) {
      WriteMaskedGrid(BuiltName(record.maximumOutputName, ".max"), record.maximum, writeAsciiGrids_, writeDoubleGrids_);
    }
  }
  // The extremes of the run start again after its end, so that a spin-up
  // repetition writes the extremes of its own period.
  if (dates.atEnd) record.extremesStarted = 0;

  const PeriodCode period = DecodePeriod(record.periodCode);
  if (period.period == Period::None || record.periodSums.Empty()) return;
  const ModelDate& d = currentDate_;
  const long yy = long(d.year % 100);
  std::string suffix;
  switch (period.period) {
    case Period::Run:
      if (dates.atEnd) suffix = period.mean ? ".mit" : ".sum";
      break;
    case Period::Year:
      if (dates.endOfYear) suffix = Formatted(period.mean ? "_%02ld00.mit" : "_%02ld00.sum", yy);
      break;
    case Period::Month:
      if (dates.endOfMonth) suffix = Formatted(period.mean ? "_%02ld%02ld.mit" : "_%02ld%02ld.sum", yy, long(d.month));
      break;
    case Period::Day:
      if (dates.endOfDay) {
        suffix = Formatted(period.mean ? "_%02ld%02ld.%02ldm" : "_%02ld%02ld.%02lds", yy, long(d.month), long(d.day));
      }
      break;
    case Period::None:
      break;
  }
  Matrix& sums = record.periodSums;
  if (!suffix.empty()) {
    if (period.mean) {
      forEachSpanCell([&](int i, int j, bool active) {
        if (active) sums[i][j] /= record.outputCallCount;
      });
    }
    if (writes) WriteMaskedGrid(BuiltName(record.periodOutputName, suffix), sums, writeAsciiGrids_, writeDoubleGrids_);
  }
  // The sums start again after every period output, and after the end of
  // the run for a period still open, so that a spin-up repetition sums its
  // own period only.
  if (suffix.empty() && !dates.atEnd) return;
  record.outputCallCount = 0.0;
  forEachSpanCell([&](int i, int j, bool active) {
    if (active) sums[i][j] = 0.0;
  });
}

void modelobject::WriteStackOutput(int index) {
  if (index < 1 || index > GridRegistry::kLastRecord || gridRegistry_ == nullptr) return;
  GridRecord& record = (*gridRegistry_)[index];
  if (record.stack == nullptr || instanceNumber_ != 0) return;
  const OutputDates dates = DatesOfThisCall();
  const int mode = record.outputMode;
  const bool due = mode == output_mode::kEveryCall || mode == output_mode::kDatedEveryCall ||
                   (mode == output_mode::kAtTheEnd && dates.atEnd) ||
                   ((mode == output_mode::kDaily || mode == output_mode::kDatedDaily) && dates.endOfDay);
  if (!due) return;
  std::string name = record.fileName;
  if (mode == output_mode::kDatedEveryCall || mode == output_mode::kDatedDaily) {
    const ModelDate& d = currentDate_;
    const NameParts parts = SplitName(record.fileName);
    name = parts.directory + Formatted("%.*s%04ld%02ld%02ld.%03ld", 4, parts.base.c_str(), long(d.year), long(d.month),
                                       long(d.day), long(d.hour));
  }
  WriteStack(name, *record.stack, record.levelCount, writeAsciiGrids_, writeDoubleGrids_);
}

}  // namespace tavrin
