#include "surface/glacier_runoff_storages.h"

#include <cmath>
#include <cstdint>

#include "framework/calendar.h"

namespace tavrin::snow {

namespace {
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerDay = 1440.0;
// Step ends within this much of the midnight count as reaching it [d].
constexpr double kMidnightTolerance = 0.001 / kHoursPerDay;
}  // namespace

bool StepEndsEvaluationDay(const ModelDate& date, double shiftHours, double stepMinutes, int evaluationDay,
                           int evaluationMonth) {
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  const double end = static_cast<double>(calendar::DayNumber(date.year, static_cast<int>(date.month),
                                                             static_cast<int>(date.day))) +
                     (static_cast<double>(date.hour) + shiftHours) / kHoursPerDay;
  const double begin = end - stepMinutes / kMinutesPerDay;
  // The evaluation midnight of the year the step began in, and of the next.
  const auto beginYear = static_cast<std::int64_t>(date.year) - 1;
  for (std::int64_t year = beginYear; year <= beginYear + 2; ++year) {
    const double midnight =
        static_cast<double>(calendar::DayNumber(year, evaluationMonth, evaluationDay)) + 1.0;
    if (begin < midnight - kMidnightTolerance && midnight <= end + kMidnightTolerance) return true;
  }
  return false;
}

}  // namespace tavrin::snow
