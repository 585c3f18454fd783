#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/parallel_rows.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "surface/clear_sky_radiation.h"
#include "surface/evapotranspiration_settings.h"
#include "surface/penman_monteith.h"

// Potential and real evapotranspiration, section [evapotranspiration].
//
// Every step PotentialEvapotranspiration derives per cell the relative
// sunshine, the radiation on the cell's slope ("AspectCorrectedGlobalRadiation")
// and the cloudiness, and the potential rates of the chosen method: per
// vegetation layer k = 1..n the potential transpiration
// ("pot_transpiration<k>") and interception evaporation
// ("potential_InterceptionEvap<k>"), and the potential soil evaporation
// ("potential_evaporation"); layer 0 holds the totals. The unsaturated zone
// writes the real rates into "real_transpiration<k>" and
// "real_evaporation"; EndTimeStep totals them. Inactive with switch 0:
// every operation returns at once.
//
// The section, after the switch and the time step (one value per line with
// its label behind, unless noted):
//     <method>          1 Penman-Monteith, 2 Hamon, 3 Wendling, 4 Haude
//     <12 reals>        Hamon factors PEC, January to December (may span lines)
//     <12 reals>        Haude factors fh, January to December
//     <fk>              Wendling coast factor
//     file, code, file code   ETP grid, its write code, its statistics and code
//     the same for ETR, the potential and real soil evaporation and the snow evaporation,
//     file, code, file code   EIP grid, write code, statistics; then the RGEX statistics and code
//     <a0 a1 a2 a3>     radiation ratio of the relative sunshine
//     <c0 c1 c2 c3>     relative sunshine of the radiation ratio
//     <tau0 tau1>       clear-sky transmissivity, mean and amplitude
//     <zA>              height scale of the temperature amplitude [m]
//     <12 reals>        monthly temperature amplitude [K]
//     <fD vA>           day fraction of the amplitude, annual variability
//     <file><code>      cloudiness statistics (a line of at most 2 characters: off)

namespace tavrin {

class verdunstungsmodellklasse : public teilmodellklasse {
 public:
  // Ends the run with 10, 44, 45, 46 (section values), 17 (control file),
  // 33 (an input grid is missing) or 12 (registry full).
  verdunstungsmodellklasse(DiagnosticLog* log, StatisticsTable& statistics, int capacity,
                           const SubModelSettings& settings);

  // Hand-overs (each may be null).
  virtual void SetRadiationCorrectionGrid(Matrix* grid);
  virtual void SetSolidSnowStorage(Matrix* grid);
  virtual void SetSnowMethod(int method) { snowMethod_ = method; }
  // The module's lines of the lake section ("[lake_model]"); also read by
  // an inactive module when lakes exist. Ends with 28 or 211.
  virtual void ReadLakeParameters(const std::string& sectionName);

  virtual void PotentialEvapotranspiration(const ModelDate& date);
  virtual void SnowEvaporation(const ModelDate& date);
  virtual void BeginTimeStep(const ModelDate& date);
  // The real rates are written by the unsaturated zone; nothing to do per sub-step.
  virtual void SubstepEvapotranspiration() {}
  virtual void EndTimeStep(const ModelDate& date);
  virtual void FlushStatistics();
  void ReleaseMemory() override;
  // The cell loop of the step last prepared by PotentialEvapotranspiration,
  // without its statistics and output (for timing).
  void PotentialCellLoop();

  int LayerCount() const { return layers_; }
  const EvapotranspirationSettings& Settings() const { return settings_; }
  bool LakesOn() const { return lakeCodes_ != nullptr && ponding_ != nullptr; }

 private:
  // A statistics writer with its own copy of the zone table.
  struct OwnedStatistic {
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> writer;
  };
  struct OwnedGrid {
    Matrix grid;
    int record = 0;
  };
  // The land-use parameter grids of one layer.
  struct LayerInputGrids {
    const Matrix* landuse = nullptr;
    const Matrix* leafArea = nullptr;
    const Matrix* cover = nullptr;
    const Matrix* canopyResistance = nullptr;
    const Matrix* interceptionResistance = nullptr;
    const Matrix* roughness = nullptr;
  };
  // The module's grids of one layer.
  struct LayerGrids {
    OwnedGrid potentialTranspiration;
    OwnedGrid realTranspiration;
    OwnedGrid potentialInterception;
    std::unique_ptr<OwnedStatistic> potentialTranspirationStatistic;
    std::unique_ptr<OwnedStatistic> realTranspirationStatistic;
    std::unique_ptr<OwnedStatistic> potentialInterceptionStatistic;
  };

  // Construction (evapotranspiration.cpp, evapotranspiration_settings.cpp).
  void ReadSection();
  void ReadOutputNames(OutputNames& names, const char* gridLabel, const char* writeLabel,
                       const char* statisticsLabel);
  void ReadMonthlyFactors(MonthlyValues& values, const std::string& parameter, const std::string& method);
  void ReadUnlabelledNumbers(double* values, int count, const std::string& what);
  void ReadCloudinessLine();
  void CheckSettings();
  void CheckTemperatureAmplitudes() const;
  void CheckMethodFits();
  void SetInputBits();
  void CheckInputs();
  void FindInputGrids();
  void RegisterOwnGrids();
  void RegisterOwnGrid(OwnedGrid& owned, int record, const std::string& fileName, const std::string& internalName,
                    int writeCode, double initial);
  std::unique_ptr<OwnedStatistic> NewStatistic(const OutputNames& names, const std::string& fileName, int decimals,
                                               const std::string& first, const std::string& second);
  std::unique_ptr<OwnedStatistic> NewStatistic(const std::string& fileName, int code, int decimals,
                                               const std::string& first, const std::string& second);
  std::string MethodTag() const;
  Matrix* GridOf(int record) const;
  bool Has(int bit) const { return (inputs_ & bit) != 0; }

  // The step (potential_evapotranspiration_step.cpp).
  void WriteTimeLine(const char* name, const ModelDate& date);
  void PrepareSun(double shiftedHour, const DaylightResult& daylight);
  void KeepSunshineBooks();
  void PrepareTemperatureSplit(int dayOfYear);
  void PotentialRows(int row);
  void PotentialCell(int row, int column);
  void PenmanMonteithCell(int row, int column, double temperature, double nightTemperature,
                          const CellRadiation& radiation);
  void DailyMethodCell(int row, int column, double albedo, const CellRadiation& radiation);
  void CopyPotentialFromMaster(int row, int column);
  // Into the row's sums of the parallel row loop.
  void AddPotentialStatistics(int row, int column);
  template <class Visit>
  void ForEachPotentialStatistic(Visit visit);
  // The real totals (real_evapotranspiration_totals.cpp).
  template <class Visit>
  void ForEachRealStatistic(Visit visit);
  void RealTotalsOfCell(int row, int column);
  // The cells of the region, rows in parallel; the statistics that
  // forEachStatistic visits sum them per row and add the rows in row order,
  // so that they do not depend on the thread count. Each row first runs
  // through computeRow, which may write only the row's own cells.
  template <class ForEachStatistic, class CellFunction>
  void RegionCellsWithRowStatistics(ForEachStatistic forEachStatistic, CellFunction cell) {
    RegionCellsWithRowStatistics(forEachStatistic, [](int) {}, cell);
  }
  template <class ForEachStatistic, class RowFunction, class CellFunction>
  void RegionCellsWithRowStatistics(ForEachStatistic forEachStatistic, RowFunction computeRow, CellFunction cell) {
    forEachStatistic([this](zonalstatistic& s) { s.BeginRows(nrows_); });
    ForEachRowInParallel(1, nrows_, [&](int i) {
      computeRow(i);
      const RowSpan span = SpanOfRow(i);
      for (int j = span.first; j <= span.last; ++j) {
        if (InRegion(i, j)) cell(i, j);
      }
    });
    forEachStatistic([](zonalstatistic& s) { s.CombineRows(); });
  }
  bool InRegion(int row, int column) const;
  bool NonMasterCell(int row, int column) const;
  bool LakeCell(int row, int column) const;
  int ZonePosition(int row, int column) const;
  double GlacierShare(int row, int column) const;

  StatisticsTable& statistics_;
  int capacity_ = 0;
  EvapotranspirationSettings settings_;
  int layers_ = 1;  // n
  int inputs_ = 0;  // bits of the inputs found
  bool netRadiation_ = false;

  // Grids of other modules (not owned).
  Matrix* temperature_ = nullptr;       // corr_temperature, temperature or temperature_14
  Matrix* nightTemperature_ = nullptr;  // temperature_night for daily steps, else the temperature grid
  const Matrix* elevation_ = nullptr;
  const Matrix* landuseEntry_ = nullptr;  // "landuse": entry of the multilayer table, n > 1
  std::vector<LayerInputGrids> layerInputs_;  // 1..n
  const Matrix* wind_ = nullptr;
  const Matrix* soilResistance_ = nullptr;
  const Matrix* albedo_ = nullptr;
  Matrix* radiation_ = nullptr;  // global or net radiation; rewritten with the corrected radiation
  const Matrix* sunshine_ = nullptr;
  const Matrix* vaporPressure_ = nullptr;
  const Matrix* humidity_ = nullptr;
  const Matrix* airPressure_ = nullptr;
  const Matrix* glacier_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* masterGrid_ = nullptr;
  const Matrix* radiationCorrection_ = nullptr;
  Matrix* solidSnowStorage_ = nullptr;
  const Matrix* interceptionEvaporation_ = nullptr;  // interception_evaporation0, once registered
  Matrix* glacierSnowEvaporation_ = nullptr;  // SnowEvaporation_onGlacier, when the snow model links it
  Matrix* glacierSolidSnow_ = nullptr;        // SolidSnowStorage_onGlacier, linked with it
  bool glacierSnowLinked_ = false;            // the glacier snow grids are looked for at the first call only
  int snowMethod_ = 0;
  bool regionsLookedUp_ = false;

  // [lake_model]
  int lakeSwitch_ = 0;
  int lakeInitialization_ = 0;
  double openWaterAlbedo_ = 0.0;
  double openWaterRoughness_ = 0.0;  // [m]
  const Matrix* lakeCodes_ = nullptr;
  const Matrix* ponding_ = nullptr;

  // Own grids and statistics.
  std::vector<LayerGrids> layerGrids_;  // 0..n
  OwnedGrid potentialEvaporation_, realEvaporation_, snowEvaporation_, correctedRadiation_, cloudiness_,
      meanSunshine_;
  std::unique_ptr<OwnedStatistic> potentialEvaporationStatistic_, realEvaporationStatistic_,
      snowEvaporationStatistic_, correctedRadiationStatistic_, cloudinessStatistic_;

  // Per step, read-only in the cell loop.
  ModelDate stepDate_;
  PenmanMonteithConstants constants_;
  RadiationCoefficients coefficients_;
  SunOfStep sun_;
  double dayShare_ = 0.0;           // D
  double nightShare_ = 0.0;         // N
  double amplitudeOfDay_ = 0.0;     // A_d [K]
  double annualTerm_ = 0.0;         // vA cos(2 pi doy / 365)
  bool sunshineDay_ = false;        // SSDTemp sums the day's daytime steps
  int daytimeSteps_ = 0;
};

}  // namespace tavrin
