#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/sub_model_settings.h"
#include "meteo/meteo_interpolator.h"

// The correction of precipitation for the losses of the gauges: a factor
// that grows linearly with the wind speed, one pair of constants for rain
// and one for snow, told apart by a threshold temperature. It works either
// on the current station values of the precipitation interpolator (before
// the interpolation, with temperature and wind at each station from their
// interpolators) or on the precipitation grid (after regional
// superposition). Section [precipitation_correction] (required):
//     <do_it>      do_it fuer             (0: no correction)
//     <T>          Grenztemperatur fuer   (rain above, snow at or below)
//     <c>          Konstante Regen fuer
//     <a>          Anstieg Regen fuer     (per unit of wind speed)
//     <c>          Konstante Schnee fuer
//     <a>          Anstieg Schnee fuer

namespace tavrin {

class precicorrclass : public modelobject {
 public:
  // interpolators: the application's interpolators in the order of
  // [meteo_names]; they outlive the correction. Failures log their FATAL
  // entry and throw (17 section, 28 control file, 33 no "precipitation"
  // grid, 103 anything else).
  precicorrclass(DiagnosticLog* log, const SubModelSettings& settings,
                 const std::vector<std::unique_ptr<meteointerpol>>& interpolators, int regionCount);

  virtual void SetMaxElevation(double z) { maxElevation_ = z; }
  // Corrects the current station values of the precipitation interpolator.
  virtual void PreciCorrStations();
  // Corrects the registered precipitation grid cell by cell.
  virtual void PreciCorrGrid();

  // P corrected at temperature t and wind speed u:
  //     rain (t above the threshold):  P (a_rain u + c_rain)
  //     snow (t at or below it):        P (a_snow u + c_snow)
  double Corrected(double precipitation, double temperature, double windSpeed) const;

  int DoIt() const { return doIt_; }
  double MaxElevation() const { return maxElevation_; }
  bool GridsOnly() const { return gridsOnly_; }

 private:
  void Construct(const SubModelSettings& settings);
  void ReadSection();
  void SetUp();
  // The interpolator of that name, or null.
  meteointerpol* Interpolator(std::string_view name) const;
  const Matrix* GridOrNull(const char* name) const;
  double TemperatureAt(std::span<double> work, double x, double y, double z) const;
  double WindSpeedAt(std::span<double> work, double x, double y, double z) const;
  void CorrectStationValues(std::span<double> work);
  void CorrectRegression(std::span<double> work);
  void CorrectRow(int row, double precipitationBound) const;

  const std::vector<std::unique_ptr<meteointerpol>>& interpolators_;

  int doIt_ = 1;                       // 0: no correction
  double thresholdTemperature_ = 0.0;  // rain above, snow at or below
  double rainConstant_ = 0.0;
  double rainSlope_ = 0.0;  // per unit of wind speed
  double snowConstant_ = 0.0;
  double snowSlope_ = 0.0;
  double maxElevation_ = 0.0;  // of the domain [m]

  meteointerpol* precipitation_ = nullptr;
  meteointerpol* temperature_ = nullptr;
  meteointerpol* wind_ = nullptr;
  Matrix* precipitationGrid_ = nullptr;
  const Matrix* temperatureGrid_ = nullptr;
  const Matrix* windGrid_ = nullptr;
  const Matrix* zoneGrid_ = nullptr;
  bool gridsOnly_ = false;  // a variable exists only as a grid: no station correction
};

}  // namespace tavrin
