// The [snow_model] section of the control file: lines 1 to 62 and their checks.

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/text_numbers.h"
#include "surface/snow_methods.h"
#include "surface/snow_model.h"

namespace tavrin {

namespace {
// The length counts the line end, so with a one-character line end a two-letter name just passes
// (2 + 1 = 3), while a blank line or a one-letter name fails.
constexpr std::size_t kShortestNameLine = 3;  // characters of the line with its line end
// Inclusive upper bound of both slope limits, maxDepositionSlope and minSlideSlope: 90 passes,
// 90.5 fails.
constexpr double kLargestSlope = 90.0;        // [deg]
// Inclusive upper bound shared by the incoming and outgoing long wave factors.
constexpr double kLargestLongWaveCorrection = 3.0;
}  // namespace

// Reads the section strictly from top to bottom. The labels are not used here to find a line, so
// the order of the calls is the format of the file: 14 parameter lines, 27 output lines and, for
// methods with extended grids, 21 more, which gives 62. The method must be read first, since it
// decides whether the last block is expected. One string serves as the rest argument of all the
// reads, and none of the methods here looks at its content.
void schneemodellklasse::ReadSection() {
  std::string rest;
  ReadParameterLines(rest);
  ReadOutputLines(rest);
  if (snow::HasExtendedGrids(parameters_.method)) ReadExtendedLines(rest);
}

// Fills two structures in file order, so neighbouring lines may go to parameters_ or to settings_.
// Moving a call shifts each later value into the wrong member.
void schneemodellklasse::ReadParameterLines(std::string& rest) {
  ReadValue(controlFile_, parameters_.method, "method for ", rest);
  ReadValue(controlFile_, parameters_.transzone, "transzone for ", rest);
  ReadValue(controlFile_, parameters_.T0R, "T0R for ", rest);
  ReadValue(controlFile_, parameters_.T0, "T0 for ", rest);
  ReadValue(controlFile_, settings_.CWH, "CWH for ", rest);
  ReadValue(controlFile_, parameters_.CRFR, "CRFR for ", rest);
  ReadValue(controlFile_, parameters_.C0, "C0 for ", rest);
  ReadValue(controlFile_, parameters_.C1, "C1 for ", rest);
  ReadValue(controlFile_, parameters_.C2, "C2 for ", rest);
  ReadValue(controlFile_, settings_.z0, "z0 for ", rest);
  ReadValue(controlFile_, settings_.RMFMIN, "RMFMIN for ", rest);
  ReadValue(controlFile_, settings_.RMFMAX, "RMFMAX for ", rest);
  ReadValue(controlFile_, settings_.ALBsnowMin, "ALBsnow_min for ", rest);
  ReadValue(controlFile_, settings_.ALBsnowMax, "ALBsnow_max for ", rest);
  // Runs after the last of the 14 values, so the check can compare parameters with each other, and
  // before any output line is read.
  CheckSnowParameters();
}

// A grid takes two lines, the file name and then its write code; a statistic has both on one line.
void schneemodellklasse::ReadGridLines(GridOutput& output, std::string_view nameLabel, std::string_view codeLabel,
                                       std::string& rest) {
  ReadValue(controlFile_, output.fileName, nameLabel, rest);
  ReadValue(controlFile_, output.writeCode, codeLabel, rest);
}

// The enumerator picks the entry of statistics_ to fill, so lines may come in a different order
// from the entries.
void schneemodellklasse::ReadStatisticLine(Statistic which, std::string_view label, std::string& rest) {
  GridOutput& output = statistics_[which].output;
  ReadTwoValues(controlFile_, output.fileName, output.writeCode, label, rest);
}

void schneemodellklasse::ReadOutputLines(std::string& rest) {
  ReadGridLines(rainOut_, "Name of the rain-grid for ", "Writegrid of rain-grid for ", rest);
  ReadStatisticLine(kRain, "Name of the rain statistics for ", rest);
  ReadGridLines(snowOut_, "Name of the snow grid for ", "Writegrid of the snow grid for ", rest);
  ReadStatisticLine(kSnowfall, "Name of the snow statistics for ", rest);
  ReadGridLines(daysOut_, "Name of the snowdays grid for ", "Writegrid of the snowdays grid for ", rest);
  ReadStatisticLine(kSnowDays, "Name of the snowdays statistics for ", rest);
  ReadGridLines(ageOut_, "Name of the snow age grid for ", "Writegrid of the snow age grid for ", rest);
  ReadStatisticLine(kSnowAge, "Name of the snow age statistics for ", rest);
  // The albedo has a statistics line but no grid lines in this section.
  ReadStatisticLine(kAlbedo, "name of the albedo statistics for ", rest);
  ReadGridLines(outflowOut_, "Name of the snow outflow grid for ", "Writegrid of the snow outflow grid for ", rest);
  ReadStatisticLine(kOutflow, "Name of the snow outflow statistics for ", rest);
  ReadGridLines(meltOut_, "Name of the snow melt only outflow grid for ",
                "Writegrid of the snow melt only outflow grid for ", rest);
  ReadStatisticLine(kMeltOnly, "Name of the snow melt only outflow statistics for ", rest);
  ReadGridLines(solidOut_, "Name of the snow storage grids for ", "Writegrid of the snow storage grids for ", rest);
  ReadGridLines(liquidOut_, "Name of the liquid storage grids for ", "Writegrid of the liquid storage grids for ",
                rest);
  // Here the statistics line stands before the grid lines of the same quantity, the reverse of the
  // blocks above. The solid and liquid storages have grids only.
  ReadStatisticLine(kStorage, "Name of the total snow storage statistics for ", rest);
  ReadGridLines(totalOut_, "name of the total snow storage grid for ", "Writegrid of the total snow storage grid for ",
                rest);
  ReadValue(controlFile_, readStorageGrids_, "readgrid forr storage grids for ", rest);
}

void schneemodellklasse::FailOutOfBounds(double value, int code, std::string_view message) {
  FailWith(log_, code, "FATAL: ", message, value);
}

// Reads the 21 lines that only methods with extended grids have: 15 for outputs, then 6 bounded
// values.
void schneemodellklasse::ReadExtendedLines(std::string& rest) {
  // The first extended line is taken as raw text so that a section ending too early is reported
  // with its own message and the control file's name.
  const std::string line = controlFile_.ReadRestOfLine();
  if (line.size() < kShortestNameLine) {
    FailWith(log_, error_code::kSnowMethodLines,
             "FATAL: cannot read additional parameters for snow model methods 5 to 11 from ", controlFileName_);
  }
  {
    // The line has already been taken from the control file, so the name is cut from the text in
    // memory and the next read starts at the write code.
    text::TextCursor cursor(line);
    cursor.ReadWord(snowTempOut_.fileName);
  }
  ReadValue(controlFile_, snowTempOut_.writeCode, "Writegrid of the snow pack temperature grid for ", rest);
  ReadStatisticLine(kSnowTemperature, "Name of the snow pack temperature statistics for ", rest);
  ReadGridLines(surfTempOut_, "Name of the snow surface temperature grid for ",
                "Writegrid of the snow surface temperature grid for ", rest);
  ReadStatisticLine(kSurfaceTemperature, "Name of the snow surface temperature statistics for ", rest);
  ReadGridLines(inputMassOut_, "Name of the input mass grid for ", "Writegrid of the input mass grid for ", rest);
  ReadStatisticLine(kInputMass, "Name of the input mass statistics for ", rest);
  ReadGridLines(mobileMassOut_, "Name of the mobile mass grid for ", "Writegrid of the mobile mass grid for ", rest);
  ReadStatisticLine(kMobileMass, "Name of the mobile mass statistics for ", rest);
  ReadGridLines(depositionOut_, "Name of the deposition grid for ", "Writegrid of the deposition grid for ", rest);
  ReadStatisticLine(kDeposition, "Name of the deposition statistics for ", rest);

  // Each value is checked right after its line: a failing value stops the reading there.
  struct Bounded {
    // Points at the member to fill, which lets one loop serve both settings_ and parameters_.
    double* value;
    const char* label;
    double lowest;
    // Tells [0 from (0: a slope limit of 0 is accepted, a slide mass fraction of 0 is not.
    bool lowestIncluded;
    double highest;  // infinite: no upper bound
    // The last three entries share one code, so only the message tells which value failed.
    int code;
    const char* message;
  };
  const double kNoUpperBound = std::numeric_limits<double>::infinity();
  // The entries stand in the order of their lines in the control file, because the loop reads one
  // value per entry.
  const std::array<Bounded, 6> bounded = {{
      {&settings_.maxDepositionSlope, "maximum slope for deposition for ", 0.0, true, kLargestSlope,
       error_code::kMaxDepositionSlope, "maxDepositionSlope not within parameter bounds of [0...90] Here: "},
      {&settings_.maxDepositionFactor, "maximum deposition factor for ", 0.0, false, kNoUpperBound,
       error_code::kMaxDepositionFactor, "maxDepositionFactor not within parameter bounds of (0...inf). Here: "},
      {&settings_.minSlideSlope, "minimum slope for slides for ", 0.0, true, kLargestSlope, error_code::kMinSlideSlope,
       "minSlideSlope not within parameter bounds of [0...90]. Here: "},
      {&settings_.slideMassFrac, "slide mass fraction for ", 0.0, false, 1.0, error_code::kSlideOrLongWave,
       "slideMassFrac not within parameter bounds of (0...1.0]. Here: "},
      {&parameters_.LWINcorr, "incoming long wave radiation correction factor for ", 0.0, false,
       kLargestLongWaveCorrection, error_code::kSlideOrLongWave,
       "incoming long wave radiation correction factor LWINcorr not within parameter bounds of (0...3.0]. Here: "},
      {&parameters_.LWOUTcorr, "outgoing long wave radiation correction factor for ", 0.0, false,
       kLargestLongWaveCorrection, error_code::kSlideOrLongWave,
       "outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of (0...3.0]. Here: "},
  }};
  for (const Bounded& b : bounded) {
    // Read into a local first, so the member is assigned only after the check.
    double value = 0.0;
    ReadValue(controlFile_, value, b.label, rest);
    const bool aboveLowest = b.lowestIncluded ? value >= b.lowest : value > b.lowest;
    // Written as a negated "within bounds" so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(aboveLowest && value <= b.highest)) FailOutOfBounds(value, b.code, b.message);
    *b.value = value;
  }
}

// Needs T0 and T0R as read by ReadParameterLines; ReadSection does not call it. With T0 = 0.5 and
// T0R = 0.0, T0R becomes 0.5 and T0 stays.
void schneemodellklasse::ReconcileThresholds() {
  // Equal thresholds do not conflict and stay as they are, without a log entry.
  if (!(parameters_.T0 > parameters_.T0R)) return;
  if (log_ != nullptr) {
    *log_ << "ERROR: \n-----------------------------------------------------------------------\n"
          << "   T0R (threshold temperature rain/snow) < T0 (threshold temperature snow melt)  \n"
          << "   because these thresholds are contradicting each other, T0R was set to T0!                    \n"
          << "-----------------------------------------------------------------------" << kEndEntry;
  }
  // Done with or without a log, since only the message depends on log_.
  parameters_.T0R = parameters_.T0;
}

}  // namespace tavrin
