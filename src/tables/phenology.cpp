// Vegetation parameters of a land use on a given day: fixpoint days shifted
// with altitude or by the dynamic start of the season, linear interpolation
// between fixpoints with a wrap into the previous year, monthly resistances
// of old rows and the vegetation-period tests. Everything here is const and
// keeps its working values on the stack, so parallel cell loops may call it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/calendar.h"
#include "framework/model_error.h"
#include "framework/model_object.h"
#include "framework/parallel_rows.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

namespace {

// Month 0 is the December before January, so "the month before" needs no
// special case.
int LengthOfMonth(int month, long long year) {
  constexpr int kDecemberDays = 31;
  return month == 0 ? kDecemberDays : calendar::DaysInMonth(month, year);
}

constexpr int kDaysInLeapYear = 366;
constexpr double kAltitudeShiftBase = 400.0;  // fixpoint days are given for this altitude [m]
constexpr int kMonthlyValueDay = 15;          // each monthly value stands at the 15th
constexpr int kLowestFixpointDay = -1;

// Truncation towards zero that stays defined for any double: values beyond
// the range of days clamp to a far-out day, NaN to the lowest one, so the
// range check that follows rejects them.
long long TruncateToDay(double x) {
  constexpr double kFar = 1e15;
  if (std::isnan(x)) return static_cast<long long>(-kFar);
  if (x > kFar) return static_cast<long long>(kFar);
  if (x < -kFar) return static_cast<long long>(-kFar);
  return static_cast<long long>(x);
}

int TruncateToInt(double x) {
  const long long day = TruncateToDay(x);
  if (day > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (day < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(day);
}

template <std::size_t N>
void LogFixpointDayError(DiagnosticLog* log, const char (&text)[N], long long day, int index) {
  if (log == nullptr) return;
  InLoopFailureMessage(
      [&] { *log << text << day << " for fix point " << index << " (JD should be between 1 and 366)" << kEndEntry; });
}

// First cell fixpoint not yet passed (levels r[1..n] of a cell): 1 before
// the first one, else the first j >= 2 that lies after the day, is
// pending, or is the last.
int CellPhase(const double* r, int n, int d) {
  if (d < r[1] || n <= 1 || r[1] <= 0) return 1;
  for (int j = 2;; ++j) {
    if (d < r[j] || j == n || r[j] <= 0) return j;
  }
}

bool IsDynamic(LanduseMethod method) {
  return method == LanduseMethod::kDynamicPhenology1 || method == LanduseMethod::kDynamicPhenology2 ||
         method == LanduseMethod::kDynamicPhenology4;
}

}  // namespace

int LanduseTableEntry::DayOfYear(int day, int month, int year) {
  constexpr int kMonthsBeforeDecember = 11;
  long long dayOfYear = day;
  for (int m = 1; m < month && m <= kMonthsBeforeDecember; ++m) dayOfYear += LengthOfMonth(m, year);
  if (dayOfYear > kDaysInLeapYear || dayOfYear < 0) throw ModelError{error_code::kDayNumber};
  return static_cast<int>(dayOfYear);
}

bool LanduseTableEntry::HasDynamicFixpoint() const { return IsDynamic(method); }

// The dynamic fixpoint and the one after it move with the season's start.
bool LanduseTableEntry::IsDynamicFixpoint(int index) const {
  return index == DynamicFixpoint || index == DynamicFixpoint + 1;
}

bool LanduseTableEntry::UsesCellFixpoints(int layer) const {
  return (method == LanduseMethod::kDynamicPhenology3 || method == LanduseMethod::kDynamicPhenology4) &&
         StartTimeStacks != nullptr && layer >= 0 && static_cast<std::size_t>(layer) < StartTimeStacks->size() &&
         (*StartTimeStacks)[static_cast<std::size_t>(layer)] != nullptr;
}

// S: the cell's start day of the season, -1 while it is not known.
int LanduseTableEntry::DynamicStartDay(int layer, int row, int col) const {
  if (!HasDynamicFixpoint() || PhenoStartGrids == nullptr || layer < 0 ||
      static_cast<std::size_t>(layer) >= PhenoStartGrids->size())
    return -1;
  const Matrix* grid = (*PhenoStartGrids)[static_cast<std::size_t>(layer)];
  if (grid == nullptr) return -1;
  return TruncateToInt((*grid)[row][col]);
}

// Actual day of fixpoint 0..N: the dynamic fixpoint is the start day, the
// one after it a number of days after the start; all others move by
// AltDep days per metre above 400 m. Fixpoint 0 is the unshifted last
// fixpoint of the previous year.
long long LanduseTableEntry::ShiftedDay(int index, double height) const {
  const auto i = static_cast<std::size_t>(index);
  return JulDays[i] + TruncateToDay(height * AltDep[i]);
}

long long LanduseTableEntry::ActualDay(int index, int startDay, double altitude) const {
  const auto i = static_cast<std::size_t>(index);
  if (index == 0) return static_cast<long long>(JulDays[static_cast<std::size_t>(FixpointCount)]) - kDaysInLeapYear;
  if (HasDynamicFixpoint() && index == DynamicFixpoint) return startDay;
  if (HasDynamicFixpoint() && index == DynamicFixpoint + 1) return static_cast<long long>(JulDays[i]) + startDay;
  return ShiftedDay(index, altitude - kAltitudeShiftBase);
}

void LanduseTableEntry::CheckFixpointDays(DiagnosticLog* log, int startDay, double altitude) const {
  if (FixpointCount >= 1) RequireList(log, AltDep, static_cast<std::size_t>(FixpointCount) + 1);
  for (int i = 1; i <= FixpointCount; ++i) {
    const long long day = ActualDay(i, startDay, altitude);
    if (day >= kLowestFixpointDay && day <= kDaysInLeapYear) continue;
    if (HasDynamicFixpoint() && i == DynamicFixpoint) {
      LogFixpointDayError(
          log, "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of ", day, i);
    } else if (HasDynamicFixpoint() && i == DynamicFixpoint + 1) {
      LogFixpointDayError(
          log, "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of ", day,
          i);
    } else {
      LogFixpointDayError(log, "FATAL: \n---ERROR--\naltitude correction resulted in a Julian day of ", day, i);
    }
    throw ModelError{error_code::kFixpointDay};
  }
}

void LanduseTableEntry::ComputeFixpointDays(DiagnosticLog* log, int startDay, double altitude,
                                            std::span<int> actualDays) const {
  CheckFixpointDays(log, startDay, altitude);
  const auto n = static_cast<std::size_t>(FixpointCount);
  for (std::size_t i = 0; i <= n && i < actualDays.size(); ++i)
    actualDays[i] = static_cast<int>(ActualDay(static_cast<int>(i), startDay, altitude));
}

int LanduseTableEntry::FindFixpoint(DiagnosticLog* log, int dayOfYear, int startDay, double altitude) const {
  CheckFixpointDays(log, startDay, altitude);
  return FixpointAtOrAfter(dayOfYear, startDay, altitude);
}

int LanduseTableEntry::FixpointAtOrAfter(int dayOfYear, int startDay, double altitude) const {
  if (FixpointCount < 1) return 1;
  const long long first = ActualDay(1, startDay, altitude);
  if (dayOfYear <= first || first < 0) return 1;
  for (int i = 2; i <= FixpointCount; ++i) {
    const long long day = ActualDay(i, startDay, altitude);
    if (day >= dayOfYear || day < 0) return i;
  }
  return FixpointCount + 1;
}

// What FixpointValue and CellValue search for every list, done once; not
// found where any of their checks would fail, so that they report it.
LanduseTableEntry::DayAmongFixpoints LanduseTableEntry::FindDayAmongFixpoints(int dayOfYear, int layer, int row,
                                                                              int col, double altitude) const {
  DayAmongFixpoints found;
  const auto n = static_cast<std::size_t>(FixpointCount);
  if (FixpointCount < 1 || JulDays.size() <= n) return found;
  found.dayOfYear = dayOfYear;
  found.layer = layer;
  if (UsesCellFixpoints(layer)) {
    const Matrix3D* stack = (*StartTimeStacks)[static_cast<std::size_t>(layer)];
    if (stack->ThirdBound() < FixpointCount) return found;
    found.levels = (*stack)[row][col];
    found.found = true;
    return found;
  }
  const int startDay = DynamicStartDay(layer, row, col);
  if (AltDep.size() < n + 1) return found;
  // One pass over the actual days: all in range, and k the first at or
  // after the day or not yet known (below 0), as FixpointAtOrAfter finds it.
  // The loop runs for every cell and layer every day: only the dynamic
  // fixpoints take the general rule, the others the altitude shift alone.
  const bool dynamic = HasDynamicFixpoint();
  const double height = altitude - kAltitudeShiftBase;
  int k = 0;
  long long first = 0;
  long long previous = 0;
  long long next = 0;
  for (int i = 1; i <= FixpointCount; ++i) {
    const long long day = dynamic && IsDynamicFixpoint(i) ? ActualDay(i, startDay, altitude) : ShiftedDay(i, height);
    if (day < kLowestFixpointDay || day > kDaysInLeapYear) return found;
    if (i == 1) first = day;
    if (k != 0) continue;
    if (day >= dayOfYear || day < 0) {
      k = i;
      next = day;
    } else {
      previous = day;
    }
  }
  // After the last fixpoint the day lies before fixpoint 1 of the next year.
  const bool afterLast = k == 0;
  if (afterLast || k == 1) {
    k = 1;
    previous = ActualDay(0, startDay, altitude);
    next = first;
  }
  found.index = k;
  found.day = afterLast ? dayOfYear - kDaysInLeapYear : dayOfYear;
  found.previousDay = static_cast<double>(previous);
  found.nextDay = static_cast<double>(next);
  found.found = true;
  return found;
}

// Every actual day moves monotonically with the altitude (a truncated
// product of the height above the base), so two altitudes at which the
// search finds the same place enclose only altitudes with that place. The
// range proposed from the truncation steps of the shifts is checked so, by
// a search at either end; where that fails the range is the altitude alone.
LanduseTableEntry::AltitudeRange LanduseTableEntry::SameDayAltitudes(const DayAmongFixpoints& found, int row, int col,
                                                                     double altitude) const {
  constexpr double kFarHeight = 1e5;        // [m] beyond any basin
  constexpr double kStepMargin = 1e-9;      // relative, inside the steps
  const AltitudeRange own{altitude, altitude};
  if (!found.found || found.levels != nullptr) return own;
  const double height = altitude - kAltitudeShiftBase;
  double lower = -kFarHeight;
  double upper = kFarHeight;
  const bool dynamic = HasDynamicFixpoint();
  for (int i = 1; i <= FixpointCount; ++i) {
    const double a = std::fabs(AltDep[static_cast<std::size_t>(i)]);
    if ((dynamic && IsDynamicFixpoint(i)) || !(a > 0)) continue;
    // Heights whose shift truncates to the same whole number of days.
    const double steps = std::trunc(height * a);
    const double from = steps >= 1 ? steps / a : (steps - 1) / a;
    const double to = steps <= -1 ? steps / a : (steps + 1) / a;
    lower = std::max(lower, from);
    upper = std::min(upper, to);
  }
  const double margin = kStepMargin * (1.0 + std::fabs(height));
  const AltitudeRange range{kAltitudeShiftBase + lower + margin, kAltitudeShiftBase + upper - margin};
  if (!(range.lowest <= altitude && altitude <= range.highest)) return own;
  const bool same = FindDayAmongFixpoints(found.dayOfYear, found.layer, row, col, range.lowest) == found &&
                    FindDayAmongFixpoints(found.dayOfYear, found.layer, row, col, range.highest) == found;
  return same ? range : own;
}

// A day after the last fixpoint lies before the first fixpoint of the next
// year: it is taken as day - 366, between fixpoint 0 and fixpoint 1.
LanduseTableEntry::FixpointOfDay LanduseTableEntry::FindFixpointInCycle(DiagnosticLog* log, int dayOfYear, int startDay,
                                                                        double altitude) const {
  RequireList(log, AltDep, static_cast<std::size_t>(FixpointCount) + 1);  // the callers read fixpoint k
  const int k = FindFixpoint(log, dayOfYear, startDay, altitude);
  if (k == FixpointCount + 1) return {1, dayOfYear - kDaysInLeapYear};
  return {k, dayOfYear};
}

// An entry that was never read has no fixpoint lists; evaluating it is a
// fault of the caller, reported instead of reading beyond the lists.
void LanduseTableEntry::RequireList(DiagnosticLog* log, const std::vector<double>& list, std::size_t size) const {
  if (FixpointCount >= 1 && list.size() >= size && JulDays.size() > static_cast<std::size_t>(FixpointCount)) return;
  if (log != nullptr) {
    InLoopFailureMessage([&] {
      *log << "FATAL: land use " << code << " has no values for its " << FixpointCount << " fixpoints" << kEndEntry;
    });
  }
  throw ModelError{error_code::kFixpointRange};
}

// The levels 0..M of the cell in MultipleStartTimes%d: level n is the day
// of fixpoint n (not above 0 while pending), level 0 the forcing sum at
// which the current phase began.
const double* LanduseTableEntry::CellLevels(DiagnosticLog* log, int layer, int row, int col) const {
  const Matrix3D* stack = (*StartTimeStacks)[static_cast<std::size_t>(layer)];
  if (FixpointCount < 1 || stack->ThirdBound() < FixpointCount) {
    if (log != nullptr) {
      InLoopFailureMessage([&] {
        *log << "FATAL: Julian-day-fixpoint at " << FixpointCount << " is outside of the allowed range of " << 1
             << " to " << stack->ThirdBound() << kEndEntry;
      });
    }
    throw ModelError{error_code::kFixpointRange};
  }
  return (*stack)[row][col];
}

double LanduseTableEntry::FixpointValue(DiagnosticLog* log, const std::vector<double>& list, int dayOfYear,
                                        int startDay, double altitude) const {
  const auto [k, d] = FindFixpointInCycle(log, dayOfYear, startDay, altitude);
  const auto ku = static_cast<std::size_t>(k);
  // Until the season has started the value of the fixpoint before holds.
  if ((method == LanduseMethod::kDynamicPhenology1 || method == LanduseMethod::kDynamicPhenology2) &&
      k == DynamicFixpoint)
    return list[ku - 1];
  const auto x0 = static_cast<double>(ActualDay(k - 1, startDay, altitude));
  const auto x1 = static_cast<double>(ActualDay(k, startDay, altitude));
  return modelobject::Interpolate(x0, list[ku - 1], x1, list[ku], d);
}

double LanduseTableEntry::CellValue(const std::vector<double>& list, int d, const double* r, int layer, int row,
                                    int col) const {
  const int i = CellPhase(r, FixpointCount, d);
  const auto iu = static_cast<std::size_t>(i);
  if (method == LanduseMethod::kDynamicPhenology3 && ForcingThreshold.size() > iu && ForcingThreshold[iu] > 0 &&
      ForcingSumGrids != nullptr && static_cast<std::size_t>(layer) < ForcingSumGrids->size() &&
      (*ForcingSumGrids)[static_cast<std::size_t>(layer)] != nullptr) {
    // The value moves with the forcing sum from the threshold at which the
    // phase began to the threshold of fixpoint i.
    const double forcing = (*(*ForcingSumGrids)[static_cast<std::size_t>(layer)])[row][col];
    return modelobject::Interpolate(r[0], list[iu - 1], ForcingThreshold[iu], list[iu], forcing);
  }
  if (r[i] > 0) return modelobject::Interpolate(r[i - 1], list[iu - 1], r[i], list[iu], d);
  // A pending fixpoint: hold the value of the one before, as the fixpoint
  // path does before the start of the season.
  return list[iu - 1];
}

double LanduseTableEntry::ValueOnDay(DiagnosticLog* log, const std::vector<double>& list, int dayOfYear, int layer,
                                     int row, int col, double altitude, const DayAmongFixpoints* fixpoints) const {
  const bool fits = FitsDay(fixpoints, dayOfYear, layer) && list.size() > static_cast<std::size_t>(FixpointCount);
  if (fits) {
    const DayAmongFixpoints& f = *fixpoints;
    if (f.levels != nullptr) return CellValue(list, dayOfYear, f.levels, layer, row, col);
    const auto k = static_cast<std::size_t>(f.index);
    // Until the season has started the value of the fixpoint before holds.
    if ((method == LanduseMethod::kDynamicPhenology1 || method == LanduseMethod::kDynamicPhenology2) &&
        f.index == DynamicFixpoint)
      return list[k - 1];
    return modelobject::Interpolate(f.previousDay, list[k - 1], f.nextDay, list[k], f.day);
  }
  RequireList(log, list, static_cast<std::size_t>(FixpointCount) + 1);
  if (UsesCellFixpoints(layer)) return CellValue(list, dayOfYear, CellLevels(log, layer, row, col), layer, row, col);
  return FixpointValue(log, list, dayOfYear, DynamicStartDay(layer, row, col), altitude);
}

// Old rows: monthly values at the 15th of each month, linear in between
// over the days from one 15th to the next. Elements 0 and 13 are December
// before and January after.
double LanduseTableEntry::MonthlyValue(DiagnosticLog* log, const std::vector<double>& v, int day, int month,
                                       int year) const {
  constexpr std::size_t kMonthlyListSize = 14;
  if (month < 1 || month > 12) throw ModelError{error_code::kMonthNumber};
  if (v.size() < kMonthlyListSize) {
    if (log != nullptr) {
      InLoopFailureMessage([&] { *log << "FATAL: land use " << code << " has no monthly resistances" << kEndEntry; });
    }
    throw ModelError{error_code::kFixpointRange};
  }
  int a = month;
  int t = day - kMonthlyValueDay;
  if (day < kMonthlyValueDay) {
    a = month - 1;
    t = day + LengthOfMonth(month - 1, year) - kMonthlyValueDay;
  }
  const auto au = static_cast<std::size_t>(a);
  return v[au] + (v[au + 1] - v[au]) * t / LengthOfMonth(a, year);
}

double LanduseTableEntry::ResistanceOnDate(DiagnosticLog* log, const std::vector<double>& list, int day, int month,
                                           int year, int layer, double altitude, int row, int col,
                                           const DayAmongFixpoints* fixpoints) const {
  const int d = DayOfYear(day, month, year);
  if (method == LanduseMethod::kOldRow) return MonthlyValue(log, list, day, month, year);
  return ValueOnDay(log, list, d, layer, row, col, altitude, fixpoints);
}

double LanduseTableEntry::GetRsc(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row,
                                 int col, const DayAmongFixpoints* fixpoints) const {
  return ResistanceOnDate(log, rsc, day, month, year, layer, altitude, row, col, fixpoints);
}

double LanduseTableEntry::GetRsInterception(DiagnosticLog* log, int day, int month, int year, int layer,
                                            double altitude, int row, int col,
                                            const DayAmongFixpoints* fixpoints) const {
  return ResistanceOnDate(log, rs_interception, day, month, year, layer, altitude, row, col, fixpoints);
}

double LanduseTableEntry::GetRsEvaporation(DiagnosticLog* log, int day, int month, int year, int layer, double altitude,
                                           int row, int col, const DayAmongFixpoints* fixpoints) const {
  return ResistanceOnDate(log, rs_evaporation, day, month, year, layer, altitude, row, col, fixpoints);
}

double LanduseTableEntry::GetZ0(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                                 const DayAmongFixpoints* fixpoints) const {
  return ValueOnDay(log, Z0, dayOfYear, layer, row, col, altitude, fixpoints);
}

double LanduseTableEntry::GetLAI(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                 double altitude, const DayAmongFixpoints* fixpoints) const {
  return ValueOnDay(log, LAI, dayOfYear, layer, row, col, altitude, fixpoints);
}

double LanduseTableEntry::GetVCF(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                 double altitude, const DayAmongFixpoints* fixpoints) const {
  return ValueOnDay(log, VCF, dayOfYear, layer, row, col, altitude, fixpoints);
}

double LanduseTableEntry::GetRootDepth(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                       double altitude, const DayAmongFixpoints* fixpoints) const {
  try {
    return ValueOnDay(log, RootDepth, dayOfYear, layer, row, col, altitude, fixpoints);
  } catch (const ModelError&) {
    if (log != nullptr) {
      InLoopFailureMessage([&] {
        *log << "FATAL: Coordinates: i=" << row << ", j=" << col << "\nLayer=" << layer << "\nAltitude=" << altitude
             << "m\nJulday=" << dayOfYear << "\nLanduse Code=" << code << "\nTStart=" << TStart << kEndEntry;
      });
    }
    throw;
  }
}

double LanduseTableEntry::GetAlbedo(DiagnosticLog* log, int day, int month, int year, int layer, double altitude,
                                    int row, int col, const DayAmongFixpoints* fixpoints) const {
  return ValueOnDay(log, Albedo, DayOfYear(day, month, year), layer, row, col, altitude, fixpoints);
}

double LanduseTableEntry::GetStemDiameter(DiagnosticLog* log, int day, int month, int year, int layer, double altitude,
                                          int row, int col) const {
  return ValueOnDay(log, SR_StemDiameter, DayOfYear(day, month, year), layer, row, col, altitude);
}

double LanduseTableEntry::GetResidueCoverage(DiagnosticLog* log, int day, int month, int year, int layer,
                                             double altitude, int row, int col,
                                             const DayAmongFixpoints* fixpoints) const {
  return ValueOnDay(log, SR_ResidCovrg, DayOfYear(day, month, year), layer, row, col, altitude, fixpoints);
}

// Index of the last cell fixpoint reached on the day (0 before the first).
int LanduseTableEntry::LastReachedCellFixpoint(const double* r, int d) const {
  if (d < r[1] || FixpointCount <= 1 || r[1] <= 0) return 0;
  return CellPhase(r, FixpointCount, d) - 1;
}

bool LanduseTableEntry::FitsDay(const DayAmongFixpoints* fixpoints, int dayOfYear, int layer) {
  return fixpoints != nullptr && fixpoints->found && fixpoints->dayOfYear == dayOfYear && fixpoints->layer == layer;
}

// The cell's fixpoint levels, taken from the search of the day where it
// fits.
const double* LanduseTableEntry::LevelsOfDay(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                             const DayAmongFixpoints* fixpoints) const {
  if (FitsDay(fixpoints, dayOfYear, layer) && fixpoints->levels != nullptr) return fixpoints->levels;
  return CellLevels(log, layer, row, col);
}

// The fixpoint k of the day (the day as FindFixpointInCycle gives it) and
// the actual day of k, from the search of the day where it fits.
LanduseTableEntry::FixpointOfDay LanduseTableEntry::FixpointInCycleOfDay(DiagnosticLog* log, int dayOfYear, int layer,
                                                                         int row, int col, double altitude,
                                                                         const DayAmongFixpoints* fixpoints,
                                                                         long long& actualDay) const {
  if (FitsDay(fixpoints, dayOfYear, layer)) {
    actualDay = static_cast<long long>(fixpoints->nextDay);
    return {fixpoints->index, fixpoints->day};
  }
  const int startDay = DynamicStartDay(layer, row, col);
  const FixpointOfDay found = FindFixpointInCycle(log, dayOfYear, startDay, altitude);
  actualDay = ActualDay(found.index, startDay, altitude);
  return found;
}

double LanduseTableEntry::InVegetationPeriod(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                             double altitude, const DayAmongFixpoints* fixpoints) const {
  const int s = StartVegetationPeriodForBalance;
  const int t = StopVegetationPeriodForBalance;
  if (s == 0) return 0;
  if (UsesCellFixpoints(layer)) {
    const double* r = LevelsOfDay(log, dayOfYear, layer, row, col, fixpoints);
    const int reached = LastReachedCellFixpoint(r, dayOfYear);
    const bool inPeriod = reached >= s && (reached < t || t < s) && dayOfYear >= r[reached];
    return inPeriod ? dayOfYear : -1;
  }
  long long actual = 0;
  const auto [k, d] = FixpointInCycleOfDay(log, dayOfYear, layer, row, col, altitude, fixpoints, actual);
  const bool inPeriod = k >= s && (k < t || t < s) && actual > 0 && d >= actual;
  return inPeriod ? d : -1;
}

double LanduseTableEntry::VegetationPeriodEnds(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                                               double altitude, const DayAmongFixpoints* fixpoints) const {
  const int t = StopVegetationPeriodForBalance;
  if (t == 0) return 0;
  if (UsesCellFixpoints(layer)) {
    const double* r = LevelsOfDay(log, dayOfYear, layer, row, col, fixpoints);
    const int reached = LastReachedCellFixpoint(r, dayOfYear);
    return (reached == t && dayOfYear == r[t]) ? dayOfYear : -1;
  }
  long long actual = 0;
  const auto [k, d] = FixpointInCycleOfDay(log, dayOfYear, layer, row, col, altitude, fixpoints, actual);
  return (k == t && d == actual) ? d : -1;
}

double LanduseTableEntry::GetNFactor(DiagnosticLog* log, int day, int month, int year) const {
  int d = DayOfYear(day, month, year);
  RequireList(log, NFactor, static_cast<std::size_t>(FixpointCount) + 1);
  const int n = FixpointCount;
  int k = 1;
  if (!(JulDays[1] >= d || JulDays[1] < 0)) {
    k = 0;
    for (int i = 2; i <= n && k == 0; ++i) {
      if (JulDays[static_cast<std::size_t>(i)] >= d || JulDays[static_cast<std::size_t>(i)] < 0) k = i;
    }
    if (k == 0) {
      k = 1;
      d -= kDaysInLeapYear;
    }
  }
  const auto ku = static_cast<std::size_t>(k);
  return modelobject::Interpolate(JulDays[ku - 1], NFactor[ku - 1], JulDays[ku], NFactor[ku], d);
}

}  // namespace tavrin
