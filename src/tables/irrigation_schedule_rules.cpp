#include "tables/irrigation_schedule_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::string_view kSchemeKeyword = "starting from";

// Reads numbers the way the scanf conversions of a rule text do (white
// space skipped, an optional sign, digits up to the first other
// character), but checked: a number out of range is no number.
class RuleTextCursor {
 public:
  explicit RuleTextCursor(std::string_view text) : text_(text) {}

  template <class T>
  bool ReadInteger(T& value) {
    SkipWhiteSpace();
    std::size_t start = pos_;
    if (start < text_.size() && text_[start] == '+') ++start;
    if (start < text_.size() && text_[start] == '+') return false;
    if (start > pos_ && start < text_.size() && text_[start] == '-') return false;
    T parsed{};
    const auto [stop, error] = std::from_chars(text_.data() + start, text_.data() + text_.size(), parsed);
    if (error != std::errc()) return false;
    value = parsed;
    pos_ = static_cast<std::size_t>(stop - text_.data());
    return true;
  }

  // A finite real; "inf" and "nan" are no amounts.
  bool ReadReal(double& value) {
    SkipWhiteSpace();
    std::size_t start = pos_;
    bool negative = false;
    if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) {
      negative = text_[start] == '-';
      ++start;
    }
    if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) return false;
    double parsed = 0.0;
    const auto [stop, error] = text::FromCharsFinite(text_.data() + start, text_.data() + text_.size(), parsed);
    if (error != std::errc()) return false;
    value = negative ? -parsed : parsed;
    pos_ = static_cast<std::size_t>(stop - text_.data());
    return true;
  }

  // Moves behind the next occurrence of the word; false when there is none.
  bool SkipPast(std::string_view word) {
    const std::size_t found = text_.find(word, pos_);
    if (found == std::string_view::npos) return false;
    pos_ = found + word.size();
    return true;
  }

  std::string_view Remaining() const { return text_.substr(pos_); }

 private:
  void SkipWhiteSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

struct MonthDayOfRule {
  int month = 0;
  int day = 0;
};

// A month outside 1..12 and a day outside the month are moved to the
// nearest valid value.
MonthDayOfRule ClampToCalendar(int month, int day, const calendar::MonthLengths& monthLengths) {
  const int m = std::clamp(month, 1, 12);
  return {m, std::clamp(day, 1, monthLengths[static_cast<std::size_t>(m)])};
}

std::optional<MonthDayOfRule> ReadMonthAndDay(RuleTextCursor& cursor, const calendar::MonthLengths& monthLengths) {
  int month = 0;
  int day = 0;
  if (!cursor.ReadInteger(month) || !cursor.ReadInteger(day)) return std::nullopt;
  return ClampToCalendar(month, day, monthLengths);
}

// Date that lies `offset` days after the day of the year, wrapping at the
// end of the year of the table.
IrrigationEvent EventAfter(int startDayOfYear, std::int64_t offset, double amount,
                           const calendar::MonthLengths& monthLengths) {
  const std::int64_t daysInYear = calendar::DaysInYear(monthLengths);
  const auto dayOfYear = static_cast<int>((startDayOfYear - 1 + offset % daysInYear) % daysInYear + 1);
  const calendar::MonthDay date = calendar::DateOfDayOfYear(dayOfYear, monthLengths);
  return {date.month, date.day, amount};
}

// Days from the start date forward to the end date, the first time the
// end date comes; -1 when the end date lies before the start in the same
// month, where the scheme ends at its start.
std::int64_t DaysUntilEnd(MonthDayOfRule start, MonthDayOfRule end, const calendar::MonthLengths& monthLengths) {
  if (start.month == end.month && start.day > end.day) return -1;
  const int daysInYear = calendar::DaysInYear(monthLengths);
  const int from = calendar::DayOfYear(start.month, start.day, monthLengths);
  const int to = calendar::DayOfYear(end.month, end.day, monthLengths);
  return (to - from + daysInYear) % daysInYear;
}

// Form 1: events every interval days from the start up to the end date;
// the first holds the first amount, the last the last amount, those
// between amounts interpolated over their position:
//   amount(p) = (p - F)/(n - F) * last + (n - p)/(n - F) * first.
// A scheme of one event holds the last amount.
void AppendRangeScheme(MonthDayOfRule start, double firstAmount, MonthDayOfRule end, double lastAmount,
                       std::int64_t interval, const calendar::MonthLengths& monthLengths,
                       std::vector<IrrigationEvent>& schedule) {
  const int startDay = calendar::DayOfYear(start.month, start.day, monthLengths);
  const std::int64_t span = DaysUntilEnd(start, end, monthLengths);
  const std::int64_t count = span < 0 ? 1 : span / interval + 1;
  if (count == 1) {
    schedule.push_back({start.month, start.day, lastAmount});
    return;
  }
  const double last = static_cast<double>(count - 1);
  for (std::int64_t k = 0; k < count; ++k) {
    const double p = static_cast<double>(k);
    const double amount = p / last * lastAmount + (last - p) / last * firstAmount;
    schedule.push_back(EventAfter(startDay, k * interval, amount, monthLengths));
  }
}

// Form 2: repetitions events interval days apart, each with the amount.
void AppendRepeatScheme(MonthDayOfRule start, double amount, int repetitions, std::int64_t interval,
                        const calendar::MonthLengths& monthLengths, std::vector<IrrigationEvent>& schedule) {
  const int startDay = calendar::DayOfYear(start.month, start.day, monthLengths);
  const std::int64_t daysInYear = calendar::DaysInYear(monthLengths);
  const std::int64_t step = interval % daysInYear;
  for (int k = 0; k < repetitions; ++k) schedule.push_back(EventAfter(startDay, k * step, amount, monthLengths));
}

bool ReadInterval(RuleTextCursor& cursor, std::int64_t& interval) {
  long days = 0;
  if (!cursor.SkipPast("every ") || !cursor.ReadInteger(days) || days < 1) return false;
  interval = days;
  return true;
}

// One scheme, its text beginning behind "starting from".
ScheduleRuleFault ExpandScheme(std::string_view schemeText, const calendar::MonthLengths& monthLengths,
                               std::vector<IrrigationEvent>& schedule) {
  if (schemeText.find("to") == std::string_view::npos && schemeText.find("times") == std::string_view::npos) {
    return ScheduleRuleFault::kNoFormKeyword;
  }
  RuleTextCursor cursor(schemeText);
  const std::optional<MonthDayOfRule> start = ReadMonthAndDay(cursor, monthLengths);
  double firstAmount = 0.0;
  if (!start || !cursor.SkipPast("with") || !cursor.ReadReal(firstAmount)) return ScheduleRuleFault::kMalformed;

  std::int64_t interval = 0;
  if (cursor.SkipPast("to")) {
    const std::optional<MonthDayOfRule> end = ReadMonthAndDay(cursor, monthLengths);
    double lastAmount = 0.0;
    if (!end || !cursor.SkipPast("with ") || !cursor.ReadReal(lastAmount) || !ReadInterval(cursor, interval)) {
      return ScheduleRuleFault::kMalformed;
    }
    AppendRangeScheme(*start, firstAmount, *end, lastAmount, interval, monthLengths, schedule);
    return ScheduleRuleFault::kNone;
  }
  int repetitions = 0;
  if (!cursor.SkipPast("mm ") || !cursor.ReadInteger(repetitions) || repetitions < 1 ||
      repetitions > kMaxScheduleRepetitions || !ReadInterval(cursor, interval)) {
    return ScheduleRuleFault::kMalformed;
  }
  AppendRepeatScheme(*start, firstAmount, repetitions, interval, monthLengths, schedule);
  return ScheduleRuleFault::kNone;
}

}  // namespace

ScheduleRuleFault ExpandScheduleRules(std::string_view text, const calendar::MonthLengths& monthLengths,
                                      std::vector<IrrigationEvent>& schedule) {
  std::size_t scheme = text.find(kSchemeKeyword);
  if (scheme == std::string_view::npos) return ScheduleRuleFault::kMalformed;
  while (scheme != std::string_view::npos) {
    const std::size_t begin = scheme + kSchemeKeyword.size();
    const std::size_t next = text.find(kSchemeKeyword, begin);
    const std::string_view schemeText =
        text.substr(begin, next == std::string_view::npos ? std::string_view::npos : next - begin);
    const ScheduleRuleFault fault = ExpandScheme(schemeText, monthLengths, schedule);
    if (fault != ScheduleRuleFault::kNone) return fault;
    scheme = next;
  }
  return ScheduleRuleFault::kNone;
}

}  // namespace tavrin
