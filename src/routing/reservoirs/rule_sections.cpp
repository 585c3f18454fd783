/*
 * Parses one rule section of the control file into a RuleTable. The header is searched from the
 * start of the file, then the lines are taken in a fixed order: the count line, one line per table
 * row, and the key lines. A reader object holds the current line and its number within the
 * section, which the failure messages quote. Rows and periods are stored from index 1, with index
 * 0 as padding, and the slopes are derived once all rows are in.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/control_file.h"
#include "framework/fatal_error.h"
#include "routing/reservoirs/operating_rules.h"

// The reader of the rule sections. Lines are read whole; a line holds only
// numbers separated by blanks or tabs, and a key line the key and "="
// before its values.

namespace tavrin::routing {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The numbers of a text, or nothing when a piece is no number.
std::optional<std::vector<double>> Numbers(std::string_view text) {
  std::vector<double> values;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    // A blank text gives an empty list, not nothing, so the callers check the count themselves.
    if (pos >= text.size()) return values;
    std::size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const char* begin = text.data() + pos;
    // std::from_chars accepts a minus sign but no leading plus, so "+5" would fail without this
    // skip.
    if (*begin == '+') ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, text.data() + end, value);
    // The whole piece must be used up, so "3x" is refused although 3 parses. The finite test is
    // needed because from_chars also reads "inf" and "nan".
    if (result.ec != std::errc{} || result.ptr != text.data() + end || !std::isfinite(value)) return std::nullopt;
    values.push_back(value);
    pos = end;
  }
}

// Takes the section line by line from where SeekSection left the file. It keeps references to the
// file and the header, so both must outlive it.
class SectionReader {
 public:
  SectionReader(ControlFile& file, const std::string& header, DiagnosticLog* log)
      : file_(file), header_(header), log_(log) {}

  [[noreturn]] void Fail(std::string_view what) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, section ", header_, ", line ", lineNumber_,
             " of the section: ", what, " (\"", line_, "\")");
  }

  // The next line of the section. At the end of the file a key line
  // examines the previous line's text again; the count and table lines
  // must be there.
  const std::string& NextLine(bool required) {
    ++lineNumber_;
    if (!file_.AtEnd() && file_.PeekCharacter() >= 0) {
      line_ = file_.ReadRestOfLine();
      while (!line_.empty() && (line_.back() == '\n' || line_.back() == '\r')) line_.pop_back();
    } else if (required) {
      // Cleared so that the message does not quote the previous line as the faulty one.
      line_.clear();
      Fail("the control file ends before this line");
    }
    return line_;
  }

  std::vector<double> LineNumbers(std::size_t atLeast) {
    const std::optional<std::vector<double>> values = Numbers(line_);
    if (!values) Fail("only numbers, blanks and tabs are allowed");
    if (values->size() < atLeast) Fail("too few numbers");
    return *values;
  }

  // Values behind the key's "=", or nothing when the line lacks the key.
  std::optional<std::vector<double>> KeyValues(std::string_view key, int periods) {
    // A line is taken even when it turns out to lack the key, so keys are matched by position: the
    // order of the calls in ReadRuleSection is the order the lines must have in the file.
    NextLine(false);
    const std::size_t at = line_.find(key);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t equals = line_.find('=', at + key.size());
    if (equals == std::string::npos) Fail("no \"=\" behind the key");
    const std::optional<std::vector<double>> values = Numbers(std::string_view(line_).substr(equals + 1));
    if (!values) Fail("only numbers, blanks and tabs are allowed behind \"=\"");
    // Surplus values pass here and are ignored by FillKey, which reads one value per period.
    if (values->size() < static_cast<std::size_t>(periods)) Fail("too few values behind \"=\"");
    return values;
  }

 private:
  ControlFile& file_;
  const std::string& header_;
  DiagnosticLog* log_;
  std::string line_;
  int lineNumber_ = 0;
};

template <class T>
void FillKey(std::vector<T>& target, const std::optional<std::vector<double>>& values, T missing) {
  // The values count from 0 and the periods from 1, hence p - 1. The cast to an integer type cuts
  // decimals: 7.5 becomes 7.
  for (std::size_t p = 1; p < target.size(); ++p) target[p] = values ? static_cast<T>((*values)[p - 1]) : missing;
}

}  // namespace

void SeekSection(ControlFile& file, const std::string& header, DiagnosticLog* log) {
  file.Rewind();
  std::string word;
  while (file.Read(word) == 1) {
    // The rest of the line is dropped before the comparison, so on a match the file stands at the
    // line behind the header, where the count line is expected.
    file.ReadRestOfLine();
    if (word == header) return;
  }
  FailWith(log, error_code::kRuleSectionMissing, "FATAL: section ", header, " not found in control file");
}

RuleTable ReadRuleSection(ControlFile& file, const std::string& header, bool abstractionRule, DiagnosticLog* log) {
  SeekSection(file, header, log);
  SectionReader reader(file, header, log);
  RuleTable table;

  reader.NextLine(true);
  const std::vector<double> count = reader.LineNumbers(1);
  // Checked before the cast to int: the upper bound keeps the count within its range, and the
  // comparison with floor refuses a value such as 2.5.
  if (count[0] < 1.0 || count[0] != std::floor(count[0]) || count[0] > 1e7) {
    reader.Fail("the row count must be a whole number of at least 1");
  }
  const int rows = static_cast<int>(count[0]);
  // The numbers behind the row count are the period days: "12 1 91 274" means 12 rows and 3
  // periods. A lone row count means one period, whose day stays 1.
  const int periods = count.size() > 1 ? static_cast<int>(count.size()) - 1 : 1;
  table.rows = rows;
  table.periods = periods;
  const std::size_t perPeriod = static_cast<std::size_t>(periods) + 1;
  const std::size_t perRow = static_cast<std::size_t>(rows) + 1;
  table.periodDay.assign(perPeriod, 1);
  if (periods > 1) {
    for (int p = 1; p <= periods; ++p) table.periodDay[p] = static_cast<int>(count[static_cast<std::size_t>(p)]);
    // The weight between two periods divides by their distance.
    for (int p = 2; p <= periods; ++p) {
      if (table.periodDay[p] <= table.periodDay[p - 1]) reader.Fail("the period days must increase strictly");
    }
  }

  table.x.assign(perRow, 0.0);
  table.y.assign(perPeriod, std::vector<double>(perRow, 0.0));
  table.slope.assign(perPeriod, std::vector<double>(perRow, 0.0));
  for (int r = 1; r <= rows; ++r) {
    reader.NextLine(true);
    // A row holds its argument and one value per period, which is just perPeriod numbers.
    const std::vector<double> values = reader.LineNumbers(perPeriod);
    table.x[r] = values[0];
    for (int p = 1; p <= periods; ++p) table.y[p][r] = values[static_cast<std::size_t>(p)];
    // The lookups search the arguments in order.
    if (r > 1 && table.x[r] < table.x[r - 1]) reader.Fail("the table arguments must not decrease");
  }
  for (int p = 1; p <= periods; ++p) {
    for (int r = 1; r < rows; ++r) {
      const double dx = table.x[r + 1] - table.x[r];
      // slope[p][r] belongs to the interval from row r to r + 1, so the last row keeps 0.
      // Arguments 100 and 200 with values 1 and 3 give 0.02. Equal arguments are allowed above and
      // get slope 0 instead of a division by zero.
      table.slope[p][r] = dx == 0.0 ? 0.0 : (table.y[p][r + 1] - table.y[p][r]) / dx;
    }
  }

  table.targetCap.assign(perPeriod, -1.0);
  // Read only for an abstraction rule: in another section this call would use up the line meant
  // for WeekDays. A value of -1 marks a key that is not given.
  if (abstractionRule) FillKey(table.targetCap, reader.KeyValues("TargetCap", periods), -1.0);
  table.weekdays.assign(perPeriod, -1);
  // The type is named because the vector and the plain -1 would deduce different types for T.
  FillKey<std::int64_t>(table.weekdays, reader.KeyValues("WeekDays", periods), -1);
  table.startHour.assign(perPeriod, -1);
  FillKey(table.startHour, reader.KeyValues("start_hour", periods), -1);
  table.stopHour.assign(perPeriod, -1);
  FillKey(table.stopHour, reader.KeyValues("stop_hour", periods), -1);
  return table;
}

}  // namespace tavrin::routing
