/*
 * Reads the soil model's settings from the control file into settings_ and reports values that the
 * later calculation could not work with. ReadSection consumes the main section strictly line by
 * line, so the order of its helpers, and of the reads inside them, is the order of the file.
 * ReadTuningSection and ReadPermafrostConductivity each reopen the file, look up their own section
 * and close it again. The checks sit next to the reads they depend on, because some values decide
 * which lines follow.
 */
#include "soil/unsaturated_zone/unsaturated_zone_settings.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/string_helpers.h"
#include "framework/text_numbers.h"
#include "soil/unsaturated_zone/subbasin_parameters.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

using soil::kGridLineCount;
using soil::kSinglePointLineCount;
using soil::kStatisticLineCount;

// Entry k belongs to value k of StatisticLine, so both lists must change together. A list that is
// too short still compiles and leaves null pointers at its end.
constexpr std::array<const char*, kStatisticLineCount> kStatisticLabels = {
    "name of the QDRAINstatfiles in ", "name of the GWSTANDstatfiles in ", "name of the GWNstatfiles in ",
    "name of the SB_1_statfiles in ",  "name of the SB_2_statfiles in ",   "name of the ROOTstatfiles in ",
    "name of the INFEXstatfiles in ",  "name of the PONDstatfiles in ",    "name of the QDstatfiles in ",
    "name of the QIstatfiles in ",     "name of the QBstatfiles in ",      "name of the Qgstatfiles in ",
    "name of the GWINstatfiles in ",   "name of the GWEXstatfiles in ",    "name of the MACROstatfiles in ",
    "name of the INFILTstatfiles in "};

// The two labels of one output grid or stack, whose name and write code stand on separate lines.
struct GridLabels {
  const char* name;
  const char* code;
};
// Paired by position with GridLine, in the same way as the statistics labels.
constexpr std::array<GridLabels, kGridLineCount> kGridLabels = {{
    {"name of the SB05-Grids in ", "Writegrid SB05-Grid in   "},
    {"name of the SB1_-Grids in ", "Writegrid SB1_-Grid in   "},
    {"name of the WURZ-Grids in ", "Writegrid WURZ-Grid in   "},
    {"name of the Theta_stacks in ", "Writecode Theta in "},
    {"name of the hh-stacks in ", "Writecode hh in "},
    {"name of the hgeo-stacks in ", "Writecode hgeo  in "},
    {"name of the q_unten-stacks in ", "Writecode qunten in "},
    {"name of the GWSTAND-Grids in ", "Writegrid GWSTAND-Grid in   "},
    {"name of the GWtheta-Grids in ", "Writegrid GWtheta-Grid in   "},
    {"name of the GWN-Grids in ", "Writegrid GWN-Grid in   "},
    {"name of the GWLEVEL-Grids in ", "Writegrid GWLEVEL-Grid in   "},
    {"name of the QDRAIN-Grids in ", "Writegrid QDRAIN-Grid in   "},
    {"name of the saturation grid in ", "Writegrid Satt-Merker in "},
    {"name of the infiltration excess grid in ", "Writegrid INFEX in "},
    {"name of the QD-Grids in ", "Writegrid QD-Grid in   "},
    {"name of the QI-Grids in ", "Writegrid QI-Grid in   "},
    {"name of the DELTAGW-Grids in ", "Writegrid DELTAGW-Grid in   "},
    {"name of the GWIN-Grids in ", "Writegrid GWIN-Grid in   "},
    {"name of the GWEX-Grids in ", "Writegrid GWEX-Grid in   "},
    {"name of the POND-Grids in ", "Writegrid POND-Grid in   "},
    {"name of the GWN-Uprise-Grids in ", "Writegrid GWN-Uprise-Grid in   "},
    {"name of the GWN-PERCOL-Grids in ", "Writegrid GWN-PERCOL-Grid in   "},
    {"name of MACROPORE-Infiltration-Grids for ", "Writegrid MACROPORE-Infiltration-Grid in   "},
    {"name of the IRRIG-Grids in ", "Writegrid IRRIG-Grid in   "},
}};

// Paired by position with SinglePointLine.
constexpr std::array<const char*, kSinglePointLineCount> kSinglePointLabels = {
    "Name of the Qbottom-file in ",   "Name of the Theta-file in ",      "Name of the hhyd-file in ",
    "Name of the Otherdata file in ", "Name of the etr-detail file in ", "Name of the interflow file in "};

constexpr char kIniGwLevelLabel[] = " ini_gw_level  ";
constexpr char kMinStepLabel[] = "minimum dynamic time step in secounds ";
constexpr char kStorageNameLabel[] = "name of the storage content file ";
constexpr char kReducedKsatLabel[] = "reduced k_sat (in m/s)";
constexpr std::string_view kMaxErrorKey = "max_error";
constexpr std::string_view kMaxIterationsKey = "max_iterations";
// The water iteration of a cell settles within tens of passes; a larger
// limit only lets a tolerance below the round-off of the water contents
// spin the cell loop without end.
constexpr double kLargestIterationLimit = 10000.0;

// Only 1, 2 and 3 start from stored grids; every other number, such as 0, 4 or -1, counts as a
// cold start.
bool StartsCold(int readgrid) { return readgrid < 1 || readgrid > 3; }

}  // namespace

// Lines 3..93 of the section, the checks after line 80 and the
// per-subbasin block; the control file is closed afterwards.
void unsatzonmodellklasse::ReadSection() {
  // Shared scratch string that the reads fill; its content is not used here.
  std::string rest;
  ReadOptionLines(rest);
  ReadOutputLines(rest);
  ReadTwoValues(controlFile_, settings_.controlRow, settings_.controlColumn, "control_row/column for control point in ",
                rest);
  ReadSinglePointLines(rest);
  // The method has to be checked before ReadStorageLines, which uses it to decide whether the
  // lines of the dynamic step follow.
  CheckControlPointAndMethod();
  settings_.subbasins = soil::ReadSubbasinParameters(controlFile_, soilModelZones, log_, moduleName_, controlFileName_);
  ReadStorageLines(rest);
  CheckColdStartValues();
  CloseControlFile();
}

void unsatzonmodellklasse::ReadOptionLines(std::string& rest) {
  soil::UnsaturatedZoneSettings& s = settings_;
  ReadValue(controlFile_, s.method, " methode of ", rest);
  ReadValue(controlFile_, s.surfaceWaterInteraction, " surface water interaction parameter of ", rest);
  ReadValue(controlFile_, s.pond, " pond parameter of ", rest);
  ReadValue(controlFile_, s.drainage, " drainage parameter of ", rest);
  ReadValue(controlFile_, s.clay, " clay parameter ", rest);
  ReadValue(controlFile_, s.ksatClay, " k_sat. for clay  ", rest);
  ReadValue(controlFile_, s.iniGwLevel, kIniGwLevelLabel, rest);
}

void unsatzonmodellklasse::ReadOutputLines(std::string& rest) {
  for (int k = 0; k < kStatisticLineCount; ++k) {
    soil::NamedOutput& out = settings_.statistics[static_cast<std::size_t>(k)];
    ReadTwoValues(controlFile_, out.fileName, out.writeCode, kStatisticLabels[static_cast<std::size_t>(k)], rest);
  }
  for (int k = 0; k < kGridLineCount; ++k) {
    soil::NamedOutput& out = settings_.grids[static_cast<std::size_t>(k)];
    const GridLabels& labels = kGridLabels[static_cast<std::size_t>(k)];
    ReadValue(controlFile_, out.fileName, labels.name, rest);
    ReadValue(controlFile_, out.writeCode, labels.code, rest);
  }
}

void unsatzonmodellklasse::ReadSinglePointLines(std::string& rest) {
  for (int k = 0; k < kSinglePointLineCount; ++k) {
    // A reference, so that MakePath changes the stored setting itself and not a copy.
    std::string& name = settings_.singlePointFiles[static_cast<std::size_t>(k)];
    ReadValue(controlFile_, name, kSinglePointLabels[static_cast<std::size_t>(k)], rest);
    MakePath(outputDirectory_, name);
  }
}

// Row 0 has the column range 0..0, so the control point 0 0 (none) passes.
void unsatzonmodellklasse::CheckControlPointAndMethod() {
  const int row = settings_.controlRow;
  const int column = settings_.controlColumn;
  if (row > nrows_ || row < 0) {
    FailWith(log_, error_code::kUnsatzonControlRow, "FATAL: in modul ", moduleName_, ":\n", "row index (", row,
             ") for output-cell must be between ", 1, " and ", nrows_, " (Input as row col) ");
  }
  // SpanOfRow is asked only for rows from 1 on. With the range 0..0 for row 0, the point 0 0
  // passes while 0 5 is refused. Other rows are tested against their own column span, not against
  // the full grid width.
  const RowSpan span = row == 0 ? RowSpan{0, 0} : SpanOfRow(row);
  if (column < span.first || column > span.last) {
    FailWith(log_, error_code::kUnsatzonControlColumn, "FATAL: in modul ", moduleName_, ":\n", "column index (", column,
             ") for output-cell must be between ", 1, " and ", ncols_, " (Input as row col) ");
  }
  const int method = settings_.method;
  if (method != soil::kFixedStepMethod && method != soil::kDynamicStepMethod) {
    FailWith(log_, error_code::kUnsatzonMethod, "FATAL: in modul ", moduleName_, ":\n", "invalid method (", method,
             ")\n",
             "possible values are:\n 2 for Finite Differences with fixed timestep\n 3 for Finite Differences "
             "with dynamically calculated timestep\n");
  }
}

void unsatzonmodellklasse::ReadStorageLines(std::string& rest) {
  soil::UnsaturatedZoneSettings& s = settings_;
  ReadValue(controlFile_, s.readgrid, "read control parameter for storage grids for ", rest);
  std::string name;
  ReadValue(controlFile_, name, kStorageNameLabel, rest);
  // The limit applies to the name as read, before the instance number is appended.
  if (name.size() > soil::kStorageFileNameLimit) {
    if (log_ != nullptr) {
      *log_ << "FATAL: the storage content file name is longer than " << soil::kStorageFileNameLimit << " characters"
            << kEndEntry;
    }
    ControlFileError(kStorageNameLabel, moduleName_);
  }
  // The suffix keeps the files of several instances apart: "storage" becomes "storage_2" in
  // instance 2.
  s.storageFileName = name + "_" + std::to_string(instanceNumber_);
  // The fixed-step method ends its section here. The remaining lines are read for the dynamic
  // method alone, so minStep and the substep outputs otherwise keep their defaults.
  if (s.method != soil::kDynamicStepMethod) return;
  ReadValue(controlFile_, s.minStep, kMinStepLabel, rest);
  ReadTwoValues(controlFile_, s.substepsStatistic.fileName, s.substepsStatistic.writeCode,
                "name of the SUBSTEPSstatfiles in ", rest);
  ReadValue(controlFile_, s.substepsGrid.fileName, "name of SUBSTEPS-Grids for ", rest);
  ReadValue(controlFile_, s.substepsGrid.writeCode, "Writegrid SUBSTEPS-Grid in   ", rest);
}

// Values that would divide by zero or never bound a loop later.
void unsatzonmodellklasse::CheckColdStartValues() {
  // A cold start puts the table in layer floor((n - 1) / ini_gw_level) + 1,
  // which lies inside the profile only for values above 1.
  if (StartsCold(settings_.readgrid) && !(settings_.iniGwLevel > 1.0)) {
    // The condition is written as a negation so that a value that is not a number also ends up
    // here; the step check below does the same.
    if (log_ != nullptr) *log_ << "FATAL: ini_gw_level must be above 1 for a cold start" << kEndEntry;
    ControlFileError(kIniGwLevelLabel, moduleName_);
  }
  // The dynamic step count has no bound without a shortest step.
  if (settings_.method == soil::kDynamicStepMethod && !(settings_.minStep > 0.0)) {
    if (log_ != nullptr) *log_ << "FATAL: the minimum dynamic time step must be above 0 s" << kEndEntry;
    ControlFileError(kMinStepLabel, moduleName_);
  }
}

// Needed before any section is looked up after ReadSection, which leaves the file closed.
void unsatzonmodellklasse::ReopenControlFile() {
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
}

void unsatzonmodellklasse::CloseControlFile() { controlFile_.Close(); }

// "max_error = <x>" and "max_iterations = <x>" lines up to the first empty
// line (or one without a line end); the next section header does not end it.
void unsatzonmodellklasse::ReadTuningSection() {
  ReopenControlFile();
  // The section is optional: if it is not found, the defaults of 1e-5 for the tolerance and 100
  // for the iteration limit stay in force.
  if (FindSection("[unsatzon_tuning]", false)) {
    while (!controlFile_.AtEnd()) {
      std::string line = controlFile_.ReadRestOfLine();
      if (line.empty() || line.back() != '\n') break;
      const std::size_t start = line.find_first_not_of(" \t");
      // A line of blanks counts as empty, and testing for the carriage return as well covers files
      // with Windows line ends.
      if (start == std::string::npos || line[start] == '\n' || line[start] == '\r') break;
      const std::string_view text = std::string_view(line).substr(start);
      std::string_view key;
      // The key may stand anywhere in the line, and max_error is looked for first, so a line
      // naming both is taken as max_error. Lines with neither key are skipped.
      if (text.find(kMaxErrorKey) != std::string_view::npos) {
        key = kMaxErrorKey;
      } else if (text.find(kMaxIterationsKey) != std::string_view::npos) {
        key = kMaxIterationsKey;
      } else {
        continue;
      }
      // The number is parsed from the text behind the first equals sign. Without one, a default
      // result stands in, and whatever does not carry the status kNumber is reported as an error
      // of this key.
      const std::size_t equals = text.find('=');
      const text::LeadingNumber<double> number = equals == std::string_view::npos
                                                     ? text::LeadingNumber<double>{}
                                                     : text::ParseLeadingReal(text.substr(equals + 1));
      if (number.status != text::NumberStatus::kNumber) ControlFileError(key, "[unsatzon_tuning]");
      if (key == kMaxErrorKey) {
        // No iteration could meet a tolerance of 0 or below.
        if (!(number.value > 0.0)) {
          if (log_ != nullptr) *log_ << "FATAL: max_error of [unsatzon_tuning] must be above 0" << kEndEntry;
          ControlFileError(key, "[unsatzon_tuning]");
        }
        // A repeated key overwrites the earlier value, so the last line counts.
        settings_.maxError = number.value;
      } else {
        // The limit itself is allowed: 10000 passes and 10001 is refused. The negated form refuses
        // a value that is not a number too.
        if (!(number.value <= kLargestIterationLimit)) {
          if (log_ != nullptr) {
            *log_ << "FATAL: max_iterations of [unsatzon_tuning] must not exceed " << kLargestIterationLimit
                  << " (here " << number.value << ")" << kEndEntry;
          }
          ControlFileError(key, "[unsatzon_tuning]");
        }
        settings_.maxIterations = number.value;
      }
    }
  }
  CloseControlFile();
}

// Without heat transfer, permafrost soil takes the reduced conductivity of
// [permafrost] where the snow model's permafrost grids exist. With heat
// transfer the frozen ground acts through its liquid fraction alone, so the
// snow model's thaw depth is not kept.
void unsatzonmodellklasse::ReadPermafrostConductivity() {
  // Returning here leaves the thaw depth input and the reduced conductivity untouched.
  if (HeatTransferOn()) return;
  const int thaw = FindGrid("PermafrostThawDepth");
  // Index 0 means that the grid is not registered. All three grids have to exist, although only
  // the thaw depth is used from here on.
  if (thaw == 0 || FindGrid("SnowFreeDaysGrid") == 0 || FindGrid("ThawCoeffPermaFrost") == 0) return;
  in_.permafrostThawDepth = (*gridRegistry_)[thaw].grid;
  ReopenControlFile();
  FindSection("[permafrost]", true);
  std::string rest;
  // Lines 1..4 belong to the snow model.
  int method = 0;
  double first = 0.0, second = 0.0;
  std::string name;
  int code = 0;
  ReadValue(controlFile_, method, "", rest);
  ReadValue(controlFile_, first, "", rest);
  ReadValue(controlFile_, second, "", rest);
  ReadTwoValues(controlFile_, name, code, "", rest);
  ReadValue(controlFile_, settings_.reducedKsat, kReducedKsatLabel, rest);
  CloseControlFile();
  CheckPermafrostConductivity();
}

// The frozen layers conduct at most what the most conductive soil does
// unfrozen: a larger value reduces nothing, and one near the largest
// number turns the layer fluxes infinite.
void unsatzonmodellklasse::CheckPermafrostConductivity() {
  double largest = 0.0;
  // The code of entry 0 holds the number of soil types, and the soils themselves start at index 1,
  // as do their layers. Both loops are also bounded by the vector sizes, so a count larger than
  // the table cannot lead past its end.
  const int types = soilTable_ == nullptr || soilTable_->empty() ? 0 : (*soilTable_)[0].code;
  for (int s = 1; s <= types && s < static_cast<int>(soilTable_->size()); ++s) {
    const SoilTableEntry& soil = (*soilTable_)[static_cast<std::size_t>(s)];
    const LayerValues& ksat = soil.GetLayerKsat();
    for (int k = 1; k <= soil.LayerCount && k < static_cast<int>(ksat.size()); ++k) {
      largest = std::max(largest, ksat[static_cast<std::size_t>(k)]);
    }
  }
  const double reduced = settings_.reducedKsat;
  // Both ends are allowed. With a largest conductivity of 1e-4 m/s, 1e-9 passes and 1e-3 is
  // refused. Without a soil table the largest value stays 0 and only 0 passes, so the table has to
  // be filled before this check. A value that is not a number fails both comparisons and is
  // reported.
  if (reduced >= 0.0 && reduced <= largest) return;
  if (log_ != nullptr) {
    *log_ << "FATAL: [permafrost] line 5: the reduced k_sat of permafrost must lie within 0 and the largest "
             "saturated conductivity of the soil table ("
          << largest << " m/s). Here: " << reduced << kEndEntry;
  }
  ControlFileError(kReducedKsatLabel, moduleName_);
}

}  // namespace tavrin
