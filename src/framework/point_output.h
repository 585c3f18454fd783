#pragma once

#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/point_output_file.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// The point output: for chosen cells of chosen registered grids, one row
// of values per model step in tab-separated files, configured by the
// optional section [special_output] (see point_output_settings.h for its
// syntax). Without the section, or with its switch 0, it stays inactive
// and has no files. Built last, so that every grid it names is registered.

namespace tavrin {

class SpecialOutputClass : public teilmodellklasse {
 public:
  // subSteps: the value of [soil_surface_groundwater_substeps]. Creates
  // every file with its header. Fails with 1006, 1007, 1008 (see
  // ReadSpecialOutputEntity), 104 for a missing key, a value that is not
  // a number or a block the control file ends in, and the base's codes.
  SpecialOutputClass(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
                     int subSteps);

  // Takes the values of the step into every file: inside the sub-step
  // loop with (date, true, j), after the step's grid output with
  // (date, false, 0).
  void CollectSpecialOutput(const ModelDate& date, bool substepCall, int substep);
  // Writes the rows collected so far of every file.
  void FlushSpecialOutput();
  // Drops the files; writes nothing (FlushSpecialOutput did).
  void ReleaseMemory() override;

  const std::vector<SpecialOutputFile>& Files() const { return files_; }
  int FileCount() const { return static_cast<int>(files_.size()); }

 private:
  void ReadFiles();
  std::string ReadFileBlock();
  // The next line of the control file; 104 at its end.
  std::string NextLine();
  PointOutputContext Context() const;

  int substepCount_ = 1;  // of [soil_surface_groundwater_substeps]
  std::vector<SpecialOutputFile> files_;
};

}  // namespace tavrin
