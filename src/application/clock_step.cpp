/*
 * Computes the length of a clock step from neighbouring record dates, falling back to the last
 * length when the dates give none that fits.
 */
#include "application/clock_step.h"

#include <cstdint>
#include <limits>

#include "framework/calendar.h"

namespace tavrin {

namespace {

constexpr long long kMinutesPerDay = 1440;
constexpr long long kMinutesPerHour = 60;
constexpr int kDayInMinutes = 1440;

// A length that fits the step's minutes, or none.
bool UsableLength(long long minutes) { return minutes > 0 && minutes <= std::numeric_limits<int>::max(); }

// Date parts far beyond any calendar give no length (and no overflow).
bool Countable(const ModelDate& d) {
  constexpr std::int64_t kLargestPart = 1'000'000;
  for (std::int64_t part : {d.year, d.month, d.day, d.hour}) {
    if (part < -kLargestPart || part > kLargestPart) return false;
  }
  return true;
}

}  // namespace

long long MinutesBetween(const ModelDate& from, const ModelDate& to) {
  auto dayNumber = [](const ModelDate& d) {
    return calendar::DayNumber(d.year, static_cast<int>(d.month), static_cast<int>(d.day));
  };
  // Whole days and the hour difference are added with their signs: from 22 h to 2 h on the next
  // day is 1440 - 1200 = 240 minutes.
  return (dayNumber(to) - dayNumber(from)) * kMinutesPerDay + (to.hour - from.hour) * kMinutesPerHour;
}

int ClockStepMinutes(const std::optional<ModelDate>& previous, const ModelDate& current,
                     const std::optional<ModelDate>& next, int lastLength) {
  long long minutes = 0;
  // Picks the date that the branches below will use, the previous one first, so that its parts are
  // checked before any arithmetic.
  const ModelDate* other = previous ? &*previous : next ? &*next : nullptr;
  if (other != nullptr && (!Countable(*other) || !Countable(current))) return lastLength;
  if (previous) {
    minutes = MinutesBetween(*previous, current);
  } else if (next) {
    minutes = MinutesBetween(current, *next);
  } else {
    return kDayInMinutes;
  }
  // Equal or backward dates give zero or less and so keep the last length.
  return UsableLength(minutes) ? static_cast<int>(minutes) : lastLength;
}

}  // namespace tavrin
