#pragma once

#include <cstdint>
#include <string>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"

// The interpolator of one meteorological variable: reads its station data
// and produces the variable's grid in its registry record every step. The
// first interpolator of a run is the model clock.
//
// The interpolation itself is not in this version: constructing an
// interpolator ends the run with code 120.

namespace tavrin {

class meteointerpol : public modelobject {
 public:
  // resultRecord: the free registry record for the result grid; start: the
  // first date of the run.
  meteointerpol(DiagnosticLog* log, StatisticsTable& statistics, int capacity, std::string name,
                const SubModelSettings& settings, int resultRecord, const RegionTable* regions, const ModelDate& start);

  std::string variableName;     // as named in [meteo_names]
  int interpolationMethod = 0;  // 1..12

  virtual void SetSearchRadiusWarning(int flag) { searchRadiusWarning_ = flag; }
  virtual void SetTimeStepHours(double hours) { timeStepHours_ = hours; }
  // The date of the current input record.
  virtual void GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) const;
  virtual void RunTimeStep(const ModelDate&) {}
  virtual void ReadNextTimeStep() { endOfData_ = 1; }
  virtual int EndOfData() const { return endOfData_; }
  virtual void SetStopDate() {}
  virtual void RewindInputs() { endOfData_ = 0; }
  virtual void ElevationRegression(int) {}
  virtual void WriteResultGrid() {}
  virtual void FlushStatistics() {}

 private:
  int searchRadiusWarning_ = 0;
  double timeStepHours_ = 0.0;
  ModelDate current_;
  int endOfData_ = 0;
};

}  // namespace tavrin
