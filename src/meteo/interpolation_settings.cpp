#include "meteo/interpolation_settings.h"

#include <climits>
#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

#include "framework/fatal_error.h"
#include "framework/input_file.h"
#include "meteo/station_file.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr int kFirstMethod = 1;
constexpr int kLastMethod = 12;
constexpr int kScenarioColumns = 14;  // x, y and January..December
constexpr int kScenarioMonths = 12;
constexpr double kNotGiven = -9999.0;  // optional parameters left out of a line
constexpr double kLargestNodataBound = INT_MAX;
constexpr std::string_view kAdditionalColumnsKey = "AdditionalColumns=";
constexpr int kLargestAdditionalColumns = static_cast<int>(kMaxInputLineBytes / 2);
constexpr std::string_view kPrecipitationType = "P-type";

// Reads the values of one line in order, as a scanf format would: white
// space is skipped, the first value that cannot be read ends the scan.
// Returns the number of values read; the values after it stay unchanged.
template <class... Values>
int ScanLine(std::string_view line, Values&... values) {
  text::TextCursor cursor(line);
  int count = 0;
  bool reading = true;
  auto scan = [&](auto& value) {
    if (!reading) return;
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, std::string>) {
      reading = cursor.ReadWord(value);
    } else {
      reading = cursor.Read(value);
    }
    if (reading) ++count;
  };
  (scan(values), ...);
  return count;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The count of "AdditionalColumns=<n>" in the line: 0 without the key, none
// when the key is not followed by a count of 0 or more.
std::optional<int> AdditionalColumnsOf(std::string_view line) {
  const std::size_t key = line.find(kAdditionalColumnsKey);
  if (key == std::string_view::npos) return 0;
  int count = 0;
  text::TextCursor cursor(line.substr(key + kAdditionalColumnsKey.size()));
  if (!cursor.Read(count) || count < 0) return std::nullopt;
  return count;
}

class SectionReader {
 public:
  SectionReader(modelobject& owner, ControlFile& file, const std::string& variableName)
      : owner_(owner), file_(file), variable_(variableName) {}

  InterpolationSettings Read() {
    owner_.FindSection("[" + variable_ + "]", true);
    ReadMethod();
    ReadStationFileLines();
    ReadMethodParameters();
    ReadResultAndStatistic();
    ReadNodataAndWeighting();
    ReadLimits();
    ReadScenario();
    return std::move(settings_);
  }

 private:
  // A method outside the table would make the rest of the section be read
  // with the wrong lines, so it ends the reading at once.
  void ReadMethod() {
    owner_.ReadValue(file_, settings_.method,
                     "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] "
                     "8 [SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station data] 12 "
                     "[Thiessen combines with elevation gradient] for ",
                     rest_);
    if (settings_.method < kFirstMethod || settings_.method > kLastMethod) {
      FailWith(owner_.Log(), error_code::kInterpolationMethod,
               "FATAL: error! interpolation method has to range from 1..12 (here: ", settings_.method, ")\n");
    }
  }

  bool Is(InterpolationMethod m) const { return settings_.method == static_cast<int>(m); }

  void ReadStationFileLines() {
    const int count =
        Is(InterpolationMethod::kBilinearLookupWithElevation) || Is(InterpolationMethod::kBicubicSplinesWithElevation)
            ? 2
            : 1;
    for (int k = 0; k < count; ++k) {
      StationFileLine station;
      station.line = WithoutLineEnd(file_.ReadRestOfLine());
      const std::optional<int> columns = AdditionalColumnsOf(station.line);
      if (ScanLine(station.line, station.fileName) != 1 || !columns) {
        FailWith(owner_.Log(), error_code::kStationFile, "FATAL: error reading station data file name nr. ", k,
                 " for interpolation of ", variable_);
      }
      // Each column takes a word and a blank of a line of at most
      // kMaxInputLineBytes, so a larger count can only be an error.
      if (*columns > kLargestAdditionalColumns) {
        FailWith(owner_.Log(), error_code::kStationFile, "FATAL: AdditionalColumns=", *columns,
                 " of station data file nr. ", k, " for interpolation of ", variable_, " is more than the ",
                 kLargestAdditionalColumns, " columns a line of ", kMaxInputLineBytes, " bytes can hold");
      }
      station.additionalColumns = *columns;
      settings_.stationFiles.push_back(std::move(station));
    }
  }

  void ReadMethodParameters() {
    if (settings_.method <= static_cast<int>(InterpolationMethod::kBicubicSplinesWithElevation)) {
      owner_.ReadValue(file_, settings_.regressionFileName, "name of the regression file in ", rest_);
    } else if (Is(InterpolationMethod::kReadyMadeGrids)) {
      ReadGifMapping();
    } else if (Is(InterpolationMethod::kNearestStationWithLapseRate)) {
      ReadLapseRates();
    } else {
      ReadRegressionParameters();
    }
  }

  void ReadGifMapping() {
    InterpolationSettings& s = settings_;
    if (ScanLine(file_.ReadRestOfLine(), s.gifF1, s.gifX1, s.gifThreshold, s.gifF2, s.gifX2) < 5) {
      FailWith(owner_.Log(), error_code::kStationFile,
               "FATAL: error reading the required 5 GIF-Mapping parameters f1 (default=8.916787e-5), x1 "
               "(0.0767528404), threshold (127), f2 (default=6.00e-006), x2 (0.098) for interpolation of ",
               variable_);
    }
  }

  void ReadRegressionParameters() {
    InterpolationSettings& s = settings_;
    double upperLapseRate = kNotGiven;
    const int count = ScanLine(file_.ReadRestOfLine(), s.lowerInversion, s.upperInversion, s.tolerance, s.overlap,
                               s.clusterRange, upperLapseRate);
    if (count < 5) {
      FailWith(owner_.Log(), error_code::kStationFile,
               "FATAL: error reading the required 5 or 6 regression parameters <lower inversion> <upper inversion> "
               "<tolerance> <overlap> <clusterrange> [<lapse rate above upper inversion>] for interpolation of ",
               variable_);
    }
    s.upperLapseRate = upperLapseRate;
  }

  // One value: a single lapse rate; two values leave the upper lapse rate
  // of an inversion open, which is an error.
  void ReadLapseRates() {
    InterpolationSettings& s = settings_;
    double inversionHeight = kNotGiven;
    double upperLapseRate = kNotGiven;
    const int count = ScanLine(file_.ReadRestOfLine(), s.lapseRate, inversionHeight, upperLapseRate, s.lapseOption);
    if (count == 0 || count == 2) {
      FailWith(owner_.Log(), error_code::kStationFile,
               "FATAL: error reading the required parameter \"lapse rate\" and/or optional parameters "
               "inversion_hight and fix upper lapse rate for interpolation of ",
               variable_);
    }
    if (count >= 3) {
      s.inversionHeight = inversionHeight;
      s.fixedUpperLapseRate = upperLapseRate;
    }
    s.pType = s.lapseOption.find(kPrecipitationType) != std::string::npos ? 1 : 0;
  }

  void ReadResultAndStatistic() {
    InterpolationSettings& s = settings_;
    owner_.ReadValue(file_, s.resultFileName, "name of the result grid in ", rest_);
    owner_.ReadValue(file_, s.gridWriteCode, "grid write code for result grid in ", rest_);
    owner_.ReadValue(file_, s.scalingFactor, "scaling factor for ", rest_);
    owner_.ReadTwoValues(file_, s.statisticFileName, s.statisticCode, "name of the statistic result file in ", rest_);
  }

  // N bounds the valid station values and -N - 1 marks missing ones, so it
  // has to be positive; its integer form has to fit an int.
  void ReadNodataAndWeighting() {
    InterpolationSettings& s = settings_;
    owner_.ReadValue(file_, s.nodataValue, "nodata value in ", rest_);
    if (!(s.nodataValue > 0.0 && s.nodataValue <= kLargestNodataBound)) {
      FailWith(owner_.Log(), error_code::kControlFile, "FATAL: error in control file: nodata value in ", variable_,
               " has to be greater than 0 and at most 2147483647 (here: ", s.nodataValue, ")");
    }
    s.nodataInt = static_cast<int>(s.nodataValue);
    owner_.ReadValue(file_, s.idwWeight, "idw-weight in ", rest_);
    owner_.ReadValue(file_, s.idwFraction, "fraction of idw on weighted interpolation (method 3)", rest_);
    owner_.ReadValue(file_, s.maxDistance, "maximum distance in ", rest_);
    owner_.ReadValue(file_, s.anisotropySlope, "slope of the main axis of the anisotropy ellipse in ", rest_);
    owner_.ReadValue(file_, s.anisotropyRatio, "anisotropy b/a in ", rest_);
  }

  // The labels follow the lines of older control files, not the values.
  void ReadLimits() {
    InterpolationSettings& s = settings_;
    owner_.ReadValue(file_, s.lowerLimit, "lower limit of results in ", rest_);
    owner_.ReadValue(file_, s.lowerReplacement, "upper limit of results in ", rest_);
    owner_.ReadValue(file_, s.upperLimit, "lower replacement for limit-exceeding results in ", rest_);
    owner_.ReadValue(file_, s.upperReplacement, "upper replacement for limit-exceeding results in ", rest_);
  }

  void ReadScenario() {
    InterpolationSettings& s = settings_;
    owner_.ReadValue(file_, s.SzenUse, "SzenUse in ", rest_);
    if (s.SzenUse != 1) return;
    owner_.ReadValue(file_, s.SzenMeth, "SzenMeth in ", rest_);
    if (s.ScenarioFromGrids()) {
      ReadScenarioGridNames();
    } else {
      ReadScenarioTable();
    }
  }

  void ReadScenarioGridNames() {
    for (int month = 1; month <= kScenarioMonths; ++month) {
      std::string& name = settings_.scenarioGridFile[static_cast<std::size_t>(month)];
      if (file_.Read(name) != 1) {
        FailWith(owner_.Log(), error_code::kControlFile, "FATAL: error in control file: scenario grid for month ",
                 month, " in ", variable_,
                 " not found!\nThere have to be exactly 12 filenames after the sceario application mode\nreferring "
                 "to each of the 12 months if using scenario method 5.\nHowever, if methods 0..4 are used, NO "
                 "FILENAMES are allowed there\n (for backwards compatibility reasons)");
      }
      file_.ReadRestOfLine();
    }
  }

  // Without rows an added change is 0, but a multiplied one would turn
  // every result into 0.
  void ReadScenarioTable() {
    InterpolationSettings& s = settings_;
    owner_.ReadValue(file_, s.SzenNum, "SzenNum in ", rest_);
    if (s.SzenNum < 0) {
      FailWith(owner_.Log(), error_code::kControlFile, "FATAL: error in control file: SzenNum in ", variable_,
               " must not be negative (here: ", s.SzenNum, ")");
    }
    if (s.SzenNum == 0 && s.SzenMeth != kScenarioAddedFromTable) {
      FailWith(owner_.Log(), error_code::kControlFile, "FATAL: error in control file: SzenNum in ", variable_,
               " has to be at least 1 for a multiplying scenario change (SzenMeth ", s.SzenMeth, ")");
    }
    // Rows are appended as they are read, so a count larger than the rows
    // present ends with a read error instead of a huge allocation.
    s.scenarioTable.assign(1, ScenarioRow{});
    for (int row = 1; row <= s.SzenNum; ++row) s.scenarioTable.push_back(ReadScenarioRow(row));
  }

  ScenarioRow ReadScenarioRow(int row) {
    ScenarioRow values{};
    std::string word;
    for (int column = 1; column <= kScenarioColumns; ++column) {
      double value = 0.0;
      if (file_.Read(word) != 1 || !text::ParseWholeReal(word, value) || !std::isfinite(value)) {
        FailWith(owner_.Log(), error_code::kScenarioData, "FATAL: error! scenario-data row ", row, ", column ", column,
                 " in ", variable_, ": read error!");
      }
      const bool monthly = column >= 3;
      values[static_cast<std::size_t>(column)] =
          monthly && settings_.SzenMeth == kScenarioPercentFromTable ? value / 100.0 + 1.0 : value;
    }
    file_.ReadRestOfLine();
    return values;
  }

  modelobject& owner_;
  ControlFile& file_;
  const std::string& variable_;
  std::string rest_;  // free text behind a value
  InterpolationSettings settings_;
};

}  // namespace

InterpolationSettings ReadInterpolationSettings(modelobject& owner, ControlFile& file,
                                                const std::string& variableName) {
  return SectionReader(owner, file, variableName).Read();
}

}  // namespace tavrin
