#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/calendar.h"
#include "framework/control_file.h"
#include "framework/model_object.h"

// Readers of the run-wide settings of the configuration: the simulated
// period, the output control with its optional switches and directories,
// the output list, the geographic position, the meteorological variables,
// the radiation correction switch and the number of sub-steps. They read
// the owner's open control file and end the run with code 17 (97 for an
// output list out of order) after logging the entry.

namespace tavrin {

namespace error_code {
inline constexpr int kOutputListOrder = 97;  // [output_list] codes not in ascending order
}  // namespace error_code

struct ModelTime {
  std::int64_t startHour = 0, startDay = 0, startMonth = 0, startYear = 0;
  std::int64_t endHour = 0, endDay = 0, endMonth = 0, endYear = 0;
};

// Reads [model_time] (required) and corrects it: years of three digits or
// fewer are taken as 19xx, months are held to 1..12 and days to the length
// of their month; hours stay as read. monthLengths is left with February
// of the end year.
void ReadModelTime(modelobject& owner, ControlFile& file, ModelTime& time, calendar::MonthLengths& monthLengths);

struct OutputControl {
  int outputInterval = 0;         // interval of the modules' time line [h], 1 or more
  int searchRadiusWarning = 0;    // 0 or 1
  double minToIntEnd = 0.0;       // shift from the data hour to the time-step end [min], >= 0
  bool writeAsciiGrids = false;   // grids written as text, else binary
  bool writeDoubleGrids = false;  // binary grids as doubles, else floats
  bool hasInitialStateDirectory = false;
  std::string initialStateDirectory;  // directory of the grids read
  bool hasDefaultOutputDirectory = false;
  std::string defaultOutputDirectory;  // directory of output files with relative names
  std::vector<int> outputList{0};      // zone codes 1..count, ascending; element 0 unused
  double latitude = 0.0;               // geographic latitude [deg]
  double longitude = 0.0;              // geographic longitude [deg]
  double referenceMeridian = 0.0;      // [deg]
  double timeShift = 0.0;              // data time to local time [h]
  int meteoCount = 0;
  std::vector<std::string> meteoNames{std::string()};  // names 1..meteoCount; element 0 unused
};

// Reads [output_interval], [output_list], [coordinates], [meteo_data_count]
// and [meteo_names], in this order; all are required.
OutputControl ReadOutputControlSections(modelobject& owner, ControlFile& file);

// The first integer of [radiation_correction] (required): 0 = off.
int ReadRadiationCorrectionSwitch(modelobject& owner, ControlFile& file);

// The most sub-steps of any step: one per second of a day.
inline constexpr int kLargestSubstepCount = 86400;

// The first integer of [soil_surface_groundwater_substeps], 1 when the
// section is missing; a count below 1 or above kLargestSubstepCount ends
// the run.
int ReadSubstepCountSection(modelobject& owner, ControlFile& file);

}  // namespace tavrin
