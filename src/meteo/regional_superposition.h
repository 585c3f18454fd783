#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "meteo/superposition_instance.h"

// Regional superposition of registered grids (usually interpolation
// results), section [RegionalSuperposition]: one instance (cSuperposition)
// per block of the section, each with a result grid registered under the
// block's name. See superposition_blocks.h for the section's text.
//
// The application builds it after the interpolators, calls RunTimeStep
// after they have run, WriteResultGrid together with theirs, and
// FlushStatistics from the Ctrl-C menu and at the end. Its failures log a
// "FATAL: " entry and end the run: 133 section text, 134 region lists, 135
// weights, 12 registry full, 33 a grid that is not registered.

namespace tavrin {

class RegionalSuperposition : public teilmodellklasse {
 public:
  // regionCount and largestRegionCode describe the regions of the
  // regression region grid; regions ranks their codes (null without).
  RegionalSuperposition(DiagnosticLog* log, StatisticsTable& statistics, int capacity, const SubModelSettings& settings,
                        int regionCount, int largestRegionCode, const RegionTable* regions);
  ~RegionalSuperposition() override;

  // Stores the date (no time line); switched on, every instance computes
  // its result grid.
  void RunTimeStep(const ModelDate& date) override;
  // Releases the instances, then the base.
  void ReleaseMemory() override;

  virtual void WriteResultGrid();
  virtual void FlushStatistics();

  int NumberOfEntities() const { return numberOfEntities_; }
  int InstanceCount() const { return static_cast<int>(instances_.size()); }
  const cSuperposition& Instance(int k) const { return *instances_.at(static_cast<std::size_t>(k)); }

 private:
  SuperpositionFrame MakeFrame(StatisticsTable& statistics, int capacity) const;
  // The next line of the section; false at the end of the control file.
  bool ReadLine(std::string& line);
  std::string ReadBlockText(int block);
  void BuildInstances(const SuperpositionFrame& frame);
  void ReleaseInstances();

  int numberOfEntities_ = 0;
  int regionCount_ = 0;
  int largestRegionCode_ = 0;
  const RegionTable* regions_ = nullptr;
  std::vector<std::unique_ptr<cSuperposition>> instances_;
  bool released_ = false;
};

}  // namespace tavrin
