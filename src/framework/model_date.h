#pragma once

#include <cstdint>

// Dates of the model clock and the key by which two dates are compared.

namespace tavrin {

// Hour, day, month and year, in the order in which every time-step
// operation receives them.
struct ModelDate {
  std::int64_t hour = 0;
  std::int64_t day = 0;
  std::int64_t month = 0;
  std::int64_t year = 0;

  bool operator==(const ModelDate&) const = default;
};

// Weights of the date key: 250 exceeds any hour, 7750 = 31 * 250 and
// 93000 = 12 * 7750, so a later date always has the larger key.
inline constexpr std::int64_t kDateKeyYear = 93000;
inline constexpr std::int64_t kDateKeyMonth = 7750;
inline constexpr std::int64_t kDateKeyDay = 250;
inline constexpr std::int64_t kDateKeyHour = 1;

constexpr std::int64_t DateKey(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return year * kDateKeyYear + month * kDateKeyMonth + day * kDateKeyDay + hour * kDateKeyHour;
}

constexpr std::int64_t DateKey(const ModelDate& date) { return DateKey(date.year, date.month, date.day, date.hour); }

}  // namespace tavrin
