/*
 * Works out how much water one abstraction takes from a channel in each step, from fixed limits, a
 * dated table or a rule table. Initialisation comes first, because parsing the description needs
 * the area, step length and tracer count, and reading the rules then needs the parsed mode and
 * number. Per step, the channel modes return a depth and add it to the caller's running total,
 * while the reservoir-fed mode only prepares the conditions under which a rate is later evaluated.
 * Modes that write a file buffer their rows, which reach the disk when the buffer is full or a
 * flush is requested.
 */
#include "routing/reservoirs/abstraction.h"

#include <algorithm>

#include "framework/fatal_error.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace routing {

// Takes the fraction of the whole excess over Qmin, then trims it to what earlier elements left.
// With Qmin 2, f 0.5, Qmax 10, available 10 and taken 5, the first value is 4; that would leave 1,
// so it is cut to 3. When less than Qmin is left, the cut turns negative and the result is 0.
double FixedAbstractionDepth(const FixedAbstraction& p, double available, double taken) {
  const double left = available - taken;
  double w = left >= p.minimumFlow ? (available - p.minimumFlow) * p.fraction : 0.0;
  if (left - w < p.minimumFlow) w = left - p.minimumFlow;
  return std::min(p.maximum, std::max(0.0, w));
}

bool IsDischargeUnit(std::string_view unit) {
  return unit.find("m^3/s") != std::string_view::npos || unit.find("m3/s") != std::string_view::npos ||
         unit.find("m3s") != std::string_view::npos;
}

}  // namespace routing

namespace {

constexpr std::int64_t kTableBufferBytes = 1000000;
// Values of a table at or below this are missing.
constexpr double kMissingBelow = -9998.0;

// A ")" and everything behind it are no part of a word.
std::string CutAtBracket(std::string word) {
  const std::size_t at = word.find(')');
  if (at != std::string::npos) word.erase(at);
  return word;
}

// Table years below 1000 count from 1900, so 95 matches a start year of 1995 while 2005 is kept.
int TableYear(int year) { return year < 1000 ? year + 1900 : year; }

}  // namespace

using routing::AbstractionMode;

void AL_class::InitAbstraction(const routing::AbstractionSettings& settings) {
  settings_ = settings;
  area_ = settings.area;
  areaFactor_ = settings.areaFactor;
  // The result rate lives in slot 0, so the vector must be sized here before the rate is set or
  // read.
  result_.assign(static_cast<std::size_t>(settings_.tracers) + 1, 0.0);
}

bool AL_class::IsInternal() const {
  return mode_ == AbstractionMode::kIntern || mode_ == AbstractionMode::kInternWithRule ||
         mode_ == AbstractionMode::kInternFromReservoir;
}

bool AL_class::WritesFile() const {
  return mode_ == AbstractionMode::kExtern || mode_ == AbstractionMode::kFromFile ||
         mode_ == AbstractionMode::kExternWithRule;
}

void AL_class::FailNumber(std::string_view what) const {
  FailWith(settings_.log, error_code::kAbstractionParameters, "FATAL: abstraction ", number_, ": ", what,
           " not found or not readable in its routing description");
}

std::string AL_class::Header() const {
  std::string header = "YY\tMM\tDD\tHH\tm^3/s";
  for (int t = 1; t <= settings_.tracers; ++t) header += "\t" + settings_.tracerInfo[static_cast<std::size_t>(t)].name;
  return header;
}

// The stream only moves forward, so the pieces must be read in the order in which the description
// gives them. A missing piece ends the run through FailNumber, which does not return.
void AL_class::ParseAbstractionParams(routing::DescriptionStream& stream, int number, int year, int month, int day,
                                      int hour) {
  number_ = number;
  const std::optional<std::string> word = stream.WordAfterEquals();
  if (!word) FailNumber("the mode after \"=\"");
  const std::string mode = CutAtBracket(*word);
  const auto fileWord = [&](std::string_view what) {
    const std::optional<std::string> name = stream.Word();
    if (!name) FailNumber(what);
    return CutAtBracket(*name);
  };
  if (mode == "intern") {
    mode_ = AbstractionMode::kIntern;
  } else if (mode == "extern") {
    mode_ = AbstractionMode::kExtern;
    outputFile_ = fileWord("the output file");
  } else if (mode == "from_file") {
    mode_ = AbstractionMode::kFromFile;
    // Skipping to the key first keeps an earlier "=" from being taken for the one before the file
    // name.
    if (!stream.SkipPast("input_file")) FailNumber("\"input_file\"");
    const std::optional<std::string> input = stream.WordAfterEquals();
    if (!input) FailNumber("the input file after \"=\"");
    inputFile_ = CutAtBracket(*input);
    if (!stream.SkipPast("=")) FailNumber("the value column after \"=\"");
    const std::optional<int> column = stream.Integer();
    if (!column) FailNumber("the value column after \"=\"");
    valueColumn_ = *column;
    if (!stream.SkipPast("=")) FailNumber("the output file after \"=\"");
    outputFile_ = fileWord("the output file after \"=\"");
  } else if (mode == "intern_with_rule") {
    mode_ = AbstractionMode::kInternWithRule;
  } else if (mode == "extern_with_rule") {
    mode_ = AbstractionMode::kExternWithRule;
    outputFile_ = fileWord("the output file");
  } else if (mode == "intern_with_rule_from_reservoir") {
    mode_ = AbstractionMode::kInternFromReservoir;
  } else {
    FailWith(settings_.log, error_code::kAbstractionParameters, "FATAL: the modus \"", mode,
             "\" is not supported for abstraction ", number_);
  }

  if (mode_ == AbstractionMode::kIntern || mode_ == AbstractionMode::kExtern) {
    const std::optional<double> qmin = stream.Real();
    if (!qmin) FailNumber("Qmin");
    const std::optional<double> f = stream.Real();
    if (!f) FailNumber("the fraction f");
    const std::optional<double> qmax = stream.Real();
    if (!qmax) FailNumber("Qmax");
    fixed_ = {*qmin, *f, *qmax};
    // Only Qmin and Qmax carry the unit; the fraction has none. A missing or different unit word
    // leaves both as depths per step.
    const std::string unit = CutAtBracket(stream.Word().value_or(""));
    if (routing::IsDischargeUnit(unit)) {
      // By the header's formula, 10 m3/s over 100 km2 and a 60 min step become 10 * 0.06 * 60 /
      // 100 = 0.36 mm.
      fixed_.minimumFlow = FlowToDepth(fixed_.minimumFlow, ConversionArea(), settings_.dt);
      fixed_.maximum = FlowToDepth(fixed_.maximum, ConversionArea(), settings_.dt);
    }
  }
  if (mode_ == AbstractionMode::kFromFile) OpenTable(inputFile_, year, month, day, hour);
  if (WritesFile()) {
    MakePath(settings_.outputDirectory, outputFile_);
    routing::CreateElementFile(settings_.log, outputFile_, Header(), "abstraction", number_);
    // Four date values, the flow and one value per tracer: 2 tracers give a width of 7, matching
    // the columns of Header().
    rows_.Size(static_cast<std::size_t>(settings_.tracers) + 5);
  }
}

// Leaves the reader on the row of the start date with its value loaded, so the first step uses
// that row before moving on. The match is exact to the hour; a table that lacks this hour ends the
// run.
void AL_class::OpenTable(const std::string& fileName, int year, int month, int day, int hour) {
  table_.Open(fileName, 0, kTableBufferBytes);
  if (table_.State() == TimeSeriesState::kOpenFailed) {
    FailWith(settings_.log, error_code::kElementFileCreate, "FATAL: error opening ", fileName, " for abstraction ",
             number_);
  }
  // Starts ahead of the first row because the loop advances before it looks.
  table_.SetRow(-1);
  for (;;) {
    table_.NextRow();
    // The row and state are checked before GetDate, so that no date is taken from a row outside
    // the buffer.
    if (table_.CurrentRow() < 0 || table_.CurrentRow() >= table_.RowsInBuffer() ||
        table_.State() == TimeSeriesState::kEndOfData || table_.State() == TimeSeriesState::kReadError) {
      FailWith(settings_.log, error_code::kAbstractionStartDate, "FATAL: starting date ", day, ".", month, ".", year,
               ", ", hour, ". h in ", fileName, " not found.");
    }
    int y = 0, m = 0, d = 0, h = 0;
    table_.GetDate(y, m, d, h);
    if (TableYear(y) == year && m == month && d == day && h == hour) break;
  }
  tableValue_ = table_.GetValue(valueColumn_);
}

// Needs the mode and number from ParseAbstractionParams. In the other modes the control file is
// not touched and the rule table stays empty.
void AL_class::ReadAbstractionRules(ControlFile& file) {
  if (mode_ != AbstractionMode::kInternWithRule && mode_ != AbstractionMode::kExternWithRule &&
      mode_ != AbstractionMode::kInternFromReservoir) {
    return;
  }
  rules_ = routing::ReadRuleSection(file, "[abstraction_rule_abstraction_" + std::to_string(number_) + "]", true,
                                    settings_.log);
}

// Until this is called the receiver index is -1, and the rules run without a cap on the receiver's
// flow.
void AL_class::SetReceiver(int receiverIndex, int inflowIndex, double receiverArea, double receiverAreaFactor,
                           double inflowArea) {
  receiverIndex_ = receiverIndex;
  inflowIndex_ = inflowIndex;
  receiverArea_ = receiverArea;
  receiverAreaFactor_ = receiverAreaFactor;
  inflowArea_ = inflowArea;
}

// Keeps the limits the same in m3/s: 0.36 mm over 100 km2 becomes 0.72 mm over 50 km2. Table and
// rule flows need no rescaling, as they are converted with the current area in every step. The new
// area must not be zero.
void AL_class::AdjustArea(double area) {
  const double ratio = area_ / area;
  fixed_.minimumFlow *= ratio;
  fixed_.maximum *= ratio;
  area_ = area;
}

void AL_class::StoreDate(int year, int month, int day, int hour) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
}

// The running total is both input and output: elements handled one after another share it, so each
// sees what the earlier ones took. The reservoir-fed mode gets 0 here, since its water is taken
// from the reservoir.
double AL_class::ComputeAbstraction(std::span<const double> runoffWater, double& taken, double available, int year,
                                    int month, int day, int hour) {
  double t = 0.0;
  switch (mode_) {
    case AbstractionMode::kIntern:
    case AbstractionMode::kExtern:
      t = routing::FixedAbstractionDepth(fixed_, available, taken);
      break;
    case AbstractionMode::kFromFile: {
      // A missing value takes nothing.
      const double value = tableValue_ <= kMissingBelow ? 0.0 : tableValue_;
      // The outer maximum turns a negative table value, or a total already above the available
      // depth, into 0.
      t = std::max(0.0, std::min(available - taken, FlowToDepth(value, ConversionArea(), settings_.dt)));
      // A step without a date, passed with month 0, uses the current value again and does not
      // advance the table.
      if (month > 0) {
        // One row per dated step; after the last row its value stays.
        table_.NextRow();
        if (table_.CurrentRow() >= 0 && table_.CurrentRow() < table_.RowsInBuffer() &&
            table_.State() != TimeSeriesState::kEndOfData && table_.State() != TimeSeriesState::kReadError) {
          tableValue_ = table_.GetValue(valueColumn_);
        }
      }
      break;
    }
    case AbstractionMode::kInternWithRule:
    case AbstractionMode::kExternWithRule:
      // The rule is looked up at the whole available flow, but the result is limited to what is
      // left: available 5, taken 3 and a rule depth of 4 give 2.
      t = std::max(0.0, std::min(available - taken, FlowRule(runoffWater, year, month, day, hour,
                                                             DepthToFlow(available, ConversionArea(), settings_.dt))));
      break;
    default:
      t = 0.0;
  }
  StoreDate(year, month, day, hour);
  taken += t;
  return t;
}

// Rule tables and caps are in m3/s, so the receiver's depth is converted on the way in and the
// rate back to a depth on the way out.
double AL_class::FlowRule(std::span<const double> runoffWater, int year, int month, int day, int hour, double flow) {
  StoreDate(year, month, day, hour);
  const int column = routing::AbstractionPeriod(rules_, routing::RuleDayOfYear(month, day));
  // The sign is tested before the cast, because -1 as an unsigned index would be huge. Index 0
  // also counts as no receiver.
  const bool capped = receiverIndex_ > 0 && static_cast<std::size_t>(receiverIndex_) < runoffWater.size();
  // The receiver's depth refers to its own conversion area, not to the one of this channel.
  const double receiverFlow = capped ? DepthToFlow(runoffWater[static_cast<std::size_t>(receiverIndex_)],
                                                   receiverArea_ / receiverAreaFactor_, settings_.dt)
                                     : 0.0;
  // With a cap of 10, a receiver flow of 8 and a table rate of 3, the rate drops to 2; at a
  // receiver flow of 12 it is 0.
  const double rate = routing::FlowRuleRate(rules_, column, flow, capped, receiverFlow);
  return FlowToDepth(rate, ConversionArea(), settings_.dt);
}

// Fixes period, activity and cap for the whole step; FedAbstractionRate then follows the changing
// volume.
routing::FedAbstraction AL_class::PrepareFed(std::span<const CallocPtr<double>> waterCascades, int year, int month,
                                             int day, int hour) {
  StoreDate(year, month, day, hour);
  routing::FedAbstraction fed;
  // Points into this object, so the result must not outlive it.
  fed.table = &rules_;
  fed.column = routing::AbstractionPeriod(rules_, routing::RuleDayOfYear(month, day));
  fed.active = routing::RuleActive(rules_, fed.column, year, month, day, hour);
  fed.cap = rules_.targetCap[static_cast<std::size_t>(fed.column)];
  // Null stands for an index out of range or a cascade that is not allocated; the callers below
  // test for it.
  const auto cascadeAt = [&](int index) -> const double* {
    if (index <= 0 || static_cast<std::size_t>(index) >= waterCascades.size()) return nullptr;
    return waterCascades[static_cast<std::size_t>(index)].get();
  };
  const double* receiver = cascadeAt(receiverIndex_);
  if (receiverIndex_ > 0 && receiver != nullptr) {
    const double* own = cascadeAt(inflowIndex_);
    const double qr = DepthToFlow(receiver[1], receiverArea_ / receiverAreaFactor_, settings_.dt);
    // The receiver's flow already contains this abstraction's own share, which must come off or it
    // would count twice against the cap. With Qr 9, Qa 2 and a cap of 10, the other flow is 7 and
    // the rate may reach 3.
    const double qa = own != nullptr ? DepthToFlow(own[1], inflowArea_, settings_.dt) : 0.0;
    fed.capped = true;
    fed.otherFlow = qr - qa;
  }
  return fed;
}

// Flushes before storing, because Store does not check for a free row. Values beyond the flow and
// the tracers are dropped.
void AL_class::StoreAbstractionRow(int year, int month, int day, int hour, std::span<const double> values) {
  if (!WritesFile()) return;
  if (rows_.Full()) FlushReservoirOutput(1);
  rows_.Store(year, month, day, hour,
              values.first(std::min(values.size(), static_cast<std::size_t>(settings_.tracers) + 1)));
}

// A flag of 0 or less does nothing. Rows still buffered at the end of a run need one last call
// with a positive flag.
void AL_class::FlushReservoirOutput(int flag) {
  if (flag <= 0 || !WritesFile()) return;
  rows_.Flush(settings_.log, outputFile_);
}

}  // namespace tavrin
