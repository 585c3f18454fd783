#pragma once

#include <string>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/sub_model_settings.h"

// The wind-dependent correction of precipitation, on the station values
// before the interpolation or on the interpolated grid. Configured by the
// required section [precipitation_correction]; with do_it 0 it corrects
// nothing. The correction itself is not in this version: do_it not 0 ends
// the run with code 120.

namespace tavrin {

class meteointerpol;

class precicorrclass : public modelobject {
 public:
  precicorrclass(DiagnosticLog* log, const SubModelSettings& settings, int meteoCount, int regionCount);

  virtual void SetMaxElevation(double z) { maxElevation_ = z; }
  virtual void PreciCorrStations() {}
  virtual void PreciCorrGrid() {}

  int DoIt() const { return doIt_; }
  double MaxElevation() const { return maxElevation_; }

 private:
  void ReadSection();

  int doIt_ = 0;                       // 0: no correction
  double thresholdTemperature_ = 0.0;  // rain above, snow below [deg C]
  double rainConstant_ = 0.0;
  double rainSlope_ = 0.0;  // per m/s of wind speed
  double snowConstant_ = 0.0;
  double snowSlope_ = 0.0;     // per m/s of wind speed
  double maxElevation_ = 0.0;  // of the domain [m]
};

}  // namespace tavrin
