#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/row_layout_array.h"
#include "framework/solar_geometry.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "meteo/terrain_shading.h"

// Radiation and temperature correction for slope, aspect and terrain
// shading, section [radiation_correction]. In every computed step the sun
// is followed through the step in n sub-intervals; per cell the clear-sky
// direct radiation on the inclined surface (zero in the shadow of higher
// terrain) is summed and divided by the sum on a horizontal surface. The
// ratio is the grid "radiation_correction" that evapotranspiration and
// snow receive; methods 2 and 4 also modify the temperature by it
// ("corr_temperature").
//
// The section, after the switch and the time step:
//     <method>     1 shadows, 2 shadows + temperature, 3 no shadows, 4 no shadows + temperature
//     <file>       file of corr_temperature
//     <code>       its write code
//     <factor>     spread factor of the temperature modification
//     <file>       file of radiation_correction
//     <code>       its write code
//     <file>       file of Shadow
//     <code>       its write code
//     <interval>   compute in every interval-th step
//     <n>          sub-intervals per computed step (at least 1)

namespace tavrin {

class expokorrklasse : public teilmodellklasse {
 public:
  // Ends the run with 17 (control file), 33 (a grid it needs is missing)
  // or 12 (registry full).
  expokorrklasse(DiagnosticLog* log, StatisticsTable& statistics, int capacity, const SubModelSettings& settings);

  void RunTimeStep(const ModelDate& date) override;
  void ReleaseMemory() override;

  // The grid of radiation correction factors when the switch is exactly 1,
  // else null.
  virtual Matrix* GetRadiationCorrectionGrid();

 private:
  enum class Method { kShadowsOnly = 1, kShadowsAndTemperature = 2, kSlopeOnly = 3, kSlopeAndTemperature = 4 };

  // Solar values of one sub-interval, shared read-only by the row loops.
  struct SunOfSubInterval {
    bool night = true;
    double azimuth = 0.0;  // [rad] clockwise from north
    double elevation = 0.0;
    double zenith = 0.0;
    double cosZenith = 1.0;
    double beamEnergy = 0.0;  // I0 [W/m2 * h]
    double horizontal = 0.0;  // I0 cos Z
  };

  void ReadSection();
  void FindInputGrids();
  void RegisterOwnGrids();
  // The first of `count` consecutive free records (12 when they reach 1000).
  int FreeRecords(int count);
  Matrix NewZoneGrid();

  bool TracesShadows() const;
  bool ModifiesTemperature() const;
  bool IsActiveCell(int row, int column) const;
  // The same test for the cells of one row, its grid rows taken once.
  struct ActiveCellsOfRow {
    const double* zones;
    const double* regions;  // null without a region grid
    double nodata;
    int instance;
    bool operator()(int column) const {
      return zones[column] != nodata && (regions == nullptr || regions[column] == instance);
    }
  };
  ActiveCellsOfRow ActiveCellsOf(int row) const;
  RowSpan ColumnsOfRow(int row) const;
  template <class CellFunction>
  void ForEachActiveCell(CellFunction&& function);

  void RefreshNightTemperature();
  void ComputeStep(const ModelDate& date);
  SunOfSubInterval SunDuring(double start, double end, double sunrise, double sunset) const;
  void ClearSunFacingEdges(const ShadingTerrain& terrain, double sunAzimuth);
  void SlopeRadiationRows(const SunOfSubInterval& sun, bool checkTilts);
  void CorrectionFactorRows(double horizontalSum);

  // Section values.
  Method method_ = Method::kShadowsAndTemperature;
  std::string temperatureOutputName_;
  int temperatureWriteCode_ = 0;
  double spreadFactor_ = 0.0;
  std::string correctionOutputName_;
  int correctionWriteCode_ = 0;
  std::string shadowOutputName_;
  int shadowWriteCode_ = 0;
  int interval_ = 1;
  int stepCounter_ = 0;
  int subIntervals_ = 1;

  // Grids of other modules (not owned).
  const Matrix* elevation_ = nullptr;
  const Matrix* slopeAspect_ = nullptr;  // [deg] clockwise from north
  const Matrix* slopeAngle_ = nullptr;   // [deg]
  // Per cell (row-major from row 1, column 1): the slope the tilt was last
  // computed from, so that the sub-intervals need not take its cosine and
  // sine again.
  struct SlopeTilt {
    double slope;
    SolarGeometry::Tilt tilt;
  };
  RowLayoutArray<SlopeTilt> slopeTilts_;
  bool SlopeTiltsReady() const;
  void PrepareSlopeTilts();
  const Matrix* sunshine_ = nullptr;     // sunshine_duration, may be absent
  Matrix* temperature_ = nullptr;        // temperature or temperature_14, may be absent
  int temperatureIndex_ = -1;
  bool regionsLookedUp_ = false;

  // Own grids and their records (-1: not registered).
  Matrix correction_;
  Matrix shadow_;
  TerrainShadowTracer shadowTracer_;
  Matrix ieffMax_;
  Matrix correctedTemperature_;
  Matrix ownNightTemperature_;
  int correctionIndex_ = -1;
  int shadowIndex_ = -1;
  int ieffMaxIndex_ = -1;
  int correctedTemperatureIndex_ = -1;
  int nightTemperatureIndex_ = -1;  // the temperature grid's own record for steps of 720 minutes or less
  Matrix* nightTemperature_ = nullptr;
};

}  // namespace tavrin
