/*
 * Computes the potential evapotranspiration of one model step for the cells of the region and
 * feeds the results to zone statistics and grid output. PotentialEvapotranspiration drives it: the
 * sun positions, the sunshine books and the temperature amplitude are formed once for the whole
 * grid, then the rows run in parallel on these shared members. A cell turns its radiation inputs
 * into a CellRadiation and passes it either to the Penman-Monteith layer stack or to a daily
 * method. Element 0 of layerGrids_ holds the cell total, the elements from 1 on the layers. With a
 * master grid, the other cells of the region copy their values from a master cell after the loop.
 */
#include <algorithm>
#include <cmath>
#include <iomanip>

#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "surface/daily_evapotranspiration.h"
#include "surface/evapotranspiration.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {

constexpr int kTimeLineNameWidth = 20;
constexpr double kSplitStepMinutes = 720.0;   // above: the temperature is split into day and night
constexpr double kDailyMinutes = 1440.0;      // below: SSDTemp averages the day's daytime steps
constexpr double kDaytimeShare = 0.05;        // a step with more daylight counts as daytime for SSDTemp
constexpr double kSmallestPartShare = 0.01;   // a shorter day or night part is not computed
constexpr double kSubIntervalRounding = 0.001;  // [h] daylight below a whole hour more needs no extra sub-interval
// Cut to eleven decimals; a pi of full double precision would shift the annual term in its last
// digits.
constexpr double kAnnualPi = 3.14159265359;
constexpr double kDaysPerYear = 365.0;
constexpr double kMinutesPerHour = 60.0;
constexpr double kDefaultMeanSunshine = 0.5;
// Interpolation nodes of the monthly values [day of the month].
constexpr double kPecPreviousNode = -15.0;
// The amplitude uses other outer nodes than the Hamon factor, so the two sets cannot be merged: in
// a month of 30 days the next month's value sits at day 45 here and at day 46 there.
constexpr double kAmplitudePreviousNode = -15.5;
constexpr double kMonthNode = 15.0;
// Day 15 closes the first branch and day 16 opens the second, both at the month's own value, so
// the curve is flat between them.
constexpr double kNextMonthStart = 16.0;
constexpr double kPecNextShift = 16.0;
constexpr double kAmplitudeNextShift = 15.0;

}  // namespace

// Without a region grid every cell with a zone belongs to the region; with one, its value must
// also equal this instance's number.
bool verdunstungsmodellklasse::InRegion(int row, int column) const {
  if ((*zoneGrid_)[row][column] == nodata_) return false;
  return regionGrid_ == nullptr || (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
}

// No master grid means that each cell is computed for itself.
bool verdunstungsmodellklasse::NonMasterCell(int row, int column) const {
  return masterGrid_ != nullptr && (*masterGrid_)[row][column] == nodata_;
}

// A lake code alone is not enough: without ponded water the cell is treated as land. The lake
// grids are read after LakesOn has said yes.
bool verdunstungsmodellklasse::LakeCell(int row, int column) const {
  return LakesOn() && (*lakeCodes_)[row][column] > 0.0 && (*ponding_)[row][column] > 0.0;
}

// The zone code itself is the index, so the cell must have passed InRegion first; a nodata code
// has no position.
int verdunstungsmodellklasse::ZonePosition(int row, int column) const {
  return zones_->codeToPosition[static_cast<std::size_t>((*zoneGrid_)[row][column])];
}

double verdunstungsmodellklasse::GlacierShare(int row, int column) const {
  if (glacier_ == nullptr) return 0.0;
  return std::clamp((*glacier_)[row][column], 0.0, 1.0);
}

void verdunstungsmodellklasse::WriteTimeLine(const char* name, const ModelDate& date) {
  if (log_ == nullptr || InParallelRegion()) return;
  // An interval of 1 logs each step and one of 0 or less none. Otherwise the hour plus the whole
  // hours of the end shift must be a multiple: with interval 6 and shift 0 the hours 0, 6, 12 and
  // 18 are logged.
  const bool due = logInterval_ == 1 ||
                   (logInterval_ > 0 && std::fmod(static_cast<double>(date.hour) + std::trunc(timeStepEndShift_),
                                                  static_cast<double>(logInterval_)) == 0.0);
  if (!due) return;
  *log_ << std::setw(kTimeLineNameWidth) << std::string(name) << " " << date.day << "." << date.month << "." << date.year << " "
        << date.hour << ". h "
        << "(time of meteo data)" << kEndEntry;
}

void verdunstungsmodellklasse::PotentialEvapotranspiration(const ModelDate& date) {
  if (switch_ == 0) return;
  // The lookup happens once, in the first active step, because other modules' grids are found by
  // name; the outcome is kept even if no such grid was found.
  if (!regionsLookedUp_) {
    if (const int regions = FindGrid("MPIRegions"); regions != 0) regionGrid_ = GridOf(regions);
    regionsLookedUp_ = true;
  }
  stepDate_ = date;
  const auto shiftedHour = static_cast<std::int64_t>(std::trunc(static_cast<double>(date.hour) + timeShift_));
  WriteTimeLine("pot. evaptranspir.", date);
  int dayOfYear = static_cast<int>(date.day);
  // Adds the full months before the current one: with 31 and 28 days ahead of it, 1 March becomes
  // day 60.
  for (int m = 1; m < date.month; ++m) dayOfYear += monthLengths_[static_cast<std::size_t>(m)];

  // The writers must be reset before the cells add to them and completed after the last cell, or
  // the sums of two steps would mix.
  for (LayerGrids& layer : layerGrids_) {
    layer.potentialTranspirationStatistic->writer->ResetStep();
    layer.potentialInterceptionStatistic->writer->ResetStep();
  }
  potentialEvaporationStatistic_->writer->ResetStep();
  correctedRadiationStatistic_->writer->ResetStep();
  cloudinessStatistic_->writer->ResetStep();

  currentDate_ = date;
  solar_.SetCurrentDate(ModelDate{shiftedHour, date.day, date.month, date.year});
  const DaylightResult daylight = DaylightShare();
  PrepareSun(static_cast<double>(shiftedHour), daylight);
  // Needs the dayShare_ set by PrepareSun, and must come before the cells, which read the sunshine
  // grid and add to it by day.
  KeepSunshineBooks();
  PrepareTemperatureSplit(dayOfYear);

  auto visitStatistics = [this](auto visit) { ForEachPotentialStatistic(visit); };
  auto addStatistics = [this](int i, int j) { AddPotentialStatistics(i, j); };
  if (masterGrid_ == nullptr) {
    // A row's values are final once its cells are computed, so the row's
    // statistics are added in the cell loop.
    RegionCellsWithRowStatistics(visitStatistics, [this](int row) { PotentialRows(row); }, addStatistics);
  } else {
    // All master cells have to be finished before the copies start, since a master may lie in a
    // later row than the cell that copies it. That is why the statistics cannot be added within
    // this loop.
    PotentialCellLoop();
    // The response-unit copy reports an unknown unit once, so it stays on
    // this thread. It writes each cell only in that cell's own copy, so the
    // statistics afterwards see the values they saw beside the copy.
    for (int i = 1; i <= nrows_; ++i) {
      const RowSpan span = SpanOfRow(i);
      for (int j = span.first; j <= span.last; ++j) {
        if (InRegion(i, j) && NonMasterCell(i, j)) CopyPotentialFromMaster(i, j);
      }
    }
    RegionCellsWithRowStatistics(visitStatistics, addStatistics);
  }
  for (LayerGrids& layer : layerGrids_) {
    layer.potentialTranspirationStatistic->writer->CompleteStep(date.year, date.month, date.day, date.hour);
    layer.potentialInterceptionStatistic->writer->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(layer.potentialTranspiration.record, 1);
    WriteGridOutput(layer.potentialInterception.record, 1);
  }
  potentialEvaporationStatistic_->writer->CompleteStep(date.year, date.month, date.day, date.hour);
  WriteGridOutput(potentialEvaporation_.record, 1);
  correctedRadiationStatistic_->writer->CompleteStep(date.year, date.month, date.day, date.hour);
  cloudinessStatistic_->writer->CompleteStep(date.year, date.month, date.day, date.hour);
}

// The sun positions of the step, once for the whole grid.
void verdunstungsmodellklasse::PrepareSun(double shiftedHour, const DaylightResult& daylight) {
  const SolarState& state = SunState();
  dayShare_ = daylight.dayShare;
  nightShare_ = state.nightShare;
  sun_.dayShare = dayShare_;
  const int method = settings_.method;
  // Hamon and Haude get no clear-sky sum: the step is flagged as night for them whatever the
  // daylight.
  const bool daily = method == static_cast<int>(EvapotranspirationMethod::kHamon) ||
                     method == static_cast<int>(EvapotranspirationMethod::kHaude);
  sun_.night = daily || daylight.nightFlag != 0;
  sun_.count = 0;
  // With both radiation and sunshine given no sun positions are needed. The count stays 0, which
  // marks the older cosines and length in sun_ as not valid for this step.
  if (sun_.night || (radiation_ != nullptr && sunshine_ != nullptr)) return;
  const double stepHours = timeStep_ / kMinutesPerHour;
  const double daylightHours = stepHours * dayShare_;
  // Rounds up so that a sub-interval lasts about an hour at most, as long as the upper limit is
  // not reached: 9.4 h of daylight give 10 intervals of 0.94 h, while 12.0005 h still give 12.
  sun_.count = std::clamp(static_cast<int>(std::ceil(daylightHours - kSubIntervalRounding)), 0, kMaxSunSubIntervals);
  if (sun_.count == 0) return;
  sun_.length = daylightHours / sun_.count;
  // The shifted end of the step minus its length is its beginning; the night hours before sunrise
  // move the start on to the first daylight.
  const double start = shiftedHour + timeStepEndShift_ - stepHours + state.nightBeforeSunrise;
  const int day = static_cast<int>(stepDate_.day);
  const int month = static_cast<int>(stepDate_.month);
  for (int i = 1; i <= sun_.count; ++i) {
    double azimuth = 0.0;
    double elevation = 0.0;
    // The sun is taken at the middle of each sub-interval: with a length of 1 h the first position
    // lies half an hour after the start.
    SunAzimuth(day, month, azimuth, elevation, latitude_, longitude_, start + (i - 0.5) * sun_.length);
    // The zenith angle is the complement of the elevation. The array is filled from index 1,
    // matching the count.
    sun_.cosZenith[static_cast<std::size_t>(i)] = std::cos(kPi / 2.0 - elevation);
  }
  sun_.logTransmissivity = std::log(
      ClearSkyTransmissivity(settings_.transmissivityMean, settings_.transmissivityAmplitude, day, month));
}

// SSDTemp sums the relative sunshine of a day's daytime steps; the first
// night step turns the sum into the mean that the night steps use.
void verdunstungsmodellklasse::KeepSunshineBooks() {
  // A step of a day or longer has no separate night steps that would need a mean from earlier
  // steps.
  if (timeStep_ >= kDailyMinutes) return;
  bool turnToMean = false;
  // sunshineDay_ remembers whether the previous step was daytime. With hourly steps and 12 daytime
  // steps the count runs from 1 to 12, and the first night step sees the change and divides by 12.
  // Later night steps find the flag cleared and leave the mean alone.
  if (dayShare_ > kDaytimeShare) {
    if (sunshineDay_) {
      ++daytimeSteps_;
    } else {
      sunshineDay_ = true;
      daytimeSteps_ = 1;
    }
  } else if (sunshineDay_) {
    turnToMean = true;
    sunshineDay_ = false;
  }
  const bool startDay = dayShare_ > kDaytimeShare && daytimeSteps_ == 1;
  if (!startDay && !turnToMean) return;
  Matrix& mean = meanSunshine_.grid;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!InRegion(i, j)) continue;
      if (startDay) {
        // Clears yesterday's mean before the cells add the sunshine of this first daytime step.
        mean[i][j] = 0.0;
      } else {
        // The default applies where there is no daytime step to divide by.
        mean[i][j] = daytimeSteps_ < 1 ? kDefaultMeanSunshine : mean[i][j] / daytimeSteps_;
      }
    }
  });
}

void verdunstungsmodellklasse::PrepareTemperatureSplit(int dayOfYear) {
  // PenmanMonteithCell reads the amplitude under the same step-length condition, so values left
  // from an earlier step are not used. Change both conditions together.
  if (!(timeStep_ > kSplitStepMinutes) || settings_.method != static_cast<int>(EvapotranspirationMethod::kPenmanMonteith))
    return;
  const auto month = static_cast<std::size_t>(stepDate_.month);
  const double day = static_cast<double>(stepDate_.day);
  const MonthlyValues& a = settings_.temperatureAmplitude;
  // January reads element 0 and December element 13, so the monthly table must hold the
  // neighbouring months there. On day 31 of a 31-day month the position is (31 - 16) / (46 - 16) =
  // 0.5, halfway to the next month's value.
  if (day <= kMonthNode) {
    amplitudeOfDay_ = Interpolate(kAmplitudePreviousNode, a[month - 1], kMonthNode, a[month], day);
  } else {
    const double length = monthLengths_[month];
    amplitudeOfDay_ = Interpolate(kNextMonthStart, a[month], length + kAmplitudeNextShift, a[month + 1], day);
  }
  // The cosine is 1 at day 365 and -1 about day 182, so a positive variability raises the daytime
  // part of the amplitude in winter and lowers it in summer of the northern half-year.
  annualTerm_ = settings_.annualVariability * std::cos(dayOfYear / kDaysPerYear * 2.0 * kAnnualPi);
}

void verdunstungsmodellklasse::PotentialCellLoop() {
  if (switch_ == 0) return;
  ForEachRowInParallel(1, nrows_, [this](int row) { PotentialRows(row); });
}

void verdunstungsmodellklasse::PotentialRows(int row) {
  const RowSpan span = SpanOfRow(row);
  for (int j = span.first; j <= span.last; ++j) PotentialCell(row, j);
}

void verdunstungsmodellklasse::PotentialCell(int i, int j) {
  // Cells that copy from a master also get nodata here; CopyPotentialFromMaster overwrites it
  // after the loop.
  if (!InRegion(i, j) || NonMasterCell(i, j)) {
    for (LayerGrids& layer : layerGrids_) {
      layer.potentialTranspiration.grid[i][j] = nodata_;
      layer.potentialInterception.grid[i][j] = nodata_;
    }
    return;
  }
  const double t = (*temperature_)[i][j];
  const bool lake = LakeCell(i, j);
  CellRadiationInputs in;
  in.radiationGiven = radiation_ != nullptr;
  in.sunshineGiven = sunshine_ != nullptr;
  if (in.radiationGiven) in.radiation = (*radiation_)[i][j];
  if (in.sunshineGiven) in.sunshine = (*sunshine_)[i][j];
  // Only the clear-sky sum reads the pressure of the step's mean temperature.
  if (FormsClearSkySum(sun_, in.radiationGiven, in.sunshineGiven)) {
    in.pressure = airPressure_ != nullptr ? (*airPressure_)[i][j] : PressureFromElevation((*elevation_)[i][j], t);
  }
  in.corrected = radiationCorrection_ != nullptr;
  if (in.corrected) in.correction = (*radiationCorrection_)[i][j];
  // Open water takes precedence over the albedo grid; without a grid the albedo is 0.
  in.albedo = lake ? openWaterAlbedo_ : (albedo_ != nullptr ? (*albedo_)[i][j] : 0.0);
  // With steps shorter than a day this grid holds a running sum by day and the mean from the first
  // night step on.
  in.meanSunshine = meanSunshine_.grid[i][j];
  const CellRadiation radiation = RadiationOfCell(sun_, coefficients_, in);
  correctedRadiation_.grid[i][j] = radiation.correctedRadiation;
  cloudiness_.grid[i][j] = radiation.cloudiness;
  // The corrected value goes back into the input grid, and the net-radiation input of
  // PenmanMonteithCell reads it from there, so this has to precede that call.
  if (!sun_.night && in.radiationGiven && in.corrected) (*radiation_)[i][j] = radiation.radiationGridValue;
  if (radiation.daytime) meanSunshine_.grid[i][j] += radiation.sunshine;

  // The potential rate is filled in below, while the two real rates start the step at zero.
  potentialEvaporation_.grid[i][j] = 0.0;
  realEvaporation_.grid[i][j] = 0.0;
  snowEvaporation_.grid[i][j] = 0.0;
  if (settings_.method == static_cast<int>(EvapotranspirationMethod::kPenmanMonteith)) {
    PenmanMonteithCell(i, j, t, (*nightTemperature_)[i][j], radiation);
  } else {
    DailyMethodCell(i, j, in.albedo, radiation);
  }
}

void verdunstungsmodellklasse::PenmanMonteithCell(int i, int j, double temperature, double nightTemperature,
                                                  const CellRadiation& radiation) {
  if (timeStep_ > kSplitStepMinutes) {
    // The day's temperature amplitude, smaller with height, split into a warmer day and a cooler night.
    const double amplitude =
        radiation.ratio * amplitudeOfDay_ * std::exp(-(*elevation_)[i][j] / settings_.amplitudeHeightScale);
    // The two shifts add up to one amplitude. With an amplitude of 10 K, a day fraction of 0.4 and
    // an annual term of 0 the day gains 4 K and the night loses 6 K. Both results are written
    // back, so later readers of the grids see the split temperatures.
    temperature += (settings_.dayFraction + annualTerm_) * amplitude;
    nightTemperature -= (1.0 - settings_.dayFraction - annualTerm_) * amplitude;
    (*temperature_)[i][j] = temperature;
    (*nightTemperature_)[i][j] = nightTemperature;
  }
  LayerGrids& total = layerGrids_[0];
  double& potential0 = total.potentialTranspiration.grid[i][j];
  double& interception0 = total.potentialInterception.grid[i][j];
  potential0 = 0.0;
  interception0 = 0.0;
  total.realTranspiration.grid[i][j] = 0.0;

  // Only layers with land use form the stack; the soil lies below the last of them.
  int lowest = 0;
  // The last layer found wins, and gaps are allowed: with land use in layers 1 and 3 the lowest is
  // 3. If none is found, lowest stays 0 and neither part of the step is computed.
  for (int k = 1; k <= layers_; ++k) {
    if ((*layerInputs_[static_cast<std::size_t>(k)].landuse)[i][j] != nodata_) lowest = k;
  }
  LayerInputs in;
  in.windSpeed = (*wind_)[i][j];
  in.relativeSunshine = radiation.sunshine;
  in.netShortWave = radiation.netShortWave;
  // The grid has already taken up the radiation correction in PotentialCell.
  if (netRadiation_) in.netRadiation = (*radiation_)[i][j];
  in.soilResistance = (*soilResistance_)[i][j];
  in.lake = LakeCell(i, j);
  // Without a valid table entry the extinction and leaf-area scale keep their defaults from
  // LayerInputs, 0.3 and 10.
  if (layers_ > 1 && multilayerLanduseTable_ != nullptr) {
    const auto entry = static_cast<std::size_t>((*landuseEntry_)[i][j]);
    if ((*landuseEntry_)[i][j] >= 1.0 && entry < multilayerLanduseTable_->size()) {
      in.extinction = (*multilayerLanduseTable_)[entry].k_extinct;
      in.laiScale = (*multilayerLanduseTable_)[entry].LAI_scale;
    }
  }
  // The air of each part is the same for every layer, and each layer's own
  // terms the same for both parts: both are formed once.
  struct PartOfStep {
    bool computed = false;
    DayPart part = DayPart::kNight;
    double temperature = 0.0;
    double share = 0.0;
    double airPressure = 0.0;
    double vaporPressure = 0.0;
    PartAir air;
  };
  const double elevation = (*elevation_)[i][j];
  auto partOf = [&](DayPart part, double t, double share) {
    PartOfStep p;
    p.computed = share >= kSmallestPartShare && lowest != 0;
    p.part = part;
    p.temperature = t;
    p.share = share;
    // A part that is skipped keeps its zero terms; the layer loop tests the computed flag before
    // using them.
    if (!p.computed) return p;
    // A given pressure serves both parts, whereas one derived from the elevation differs with the
    // part's temperature.
    p.airPressure = airPressure_ != nullptr ? (*airPressure_)[i][j] : PressureFromElevation(elevation, t);
    p.air = AirOfPart(t, p.airPressure);
    // The humidity is a fraction of saturation, so the same humidity gives a lower vapour pressure
    // in the cooler night. One of the two grids must be present.
    p.vaporPressure = vaporPressure_ != nullptr ? (*vaporPressure_)[i][j] : (*humidity_)[i][j] * p.air.saturation;
    return p;
  };
  const PartOfStep nightPart = partOf(DayPart::kNight, nightTemperature, nightShare_);
  const PartOfStep dayPart = partOf(DayPart::kDay, temperature, dayShare_);
  // The layer inputs in this shared struct must be set before the call, as only the part's fields
  // are replaced here. The carry is passed by reference, so the layers have to run from top to
  // bottom.
  auto rateOf = [&](const PartOfStep& p, const LayerTerms& terms, LayerCarry& carry) {
    in.part = p.part;
    in.temperature = p.temperature;
    in.share = p.share;
    in.airPressure = p.airPressure;
    in.vaporPressure = p.vaporPressure;
    return LayerPenmanMonteith(constants_, in, p.air, terms, carry);
  };
  LayerCarry carry;
  double soil = 0.0;
  double leafAreaOfLayerAbove = 0.0;
  bool first = true;
  for (int k = 1; k <= layers_; ++k) {
    const LayerInputGrids& grids = layerInputs_[static_cast<std::size_t>(k)];
    LayerGrids& out = layerGrids_[static_cast<std::size_t>(k)];
    // An absent layer leaves the carry and the first flag untouched, so the next layer with land
    // use can still be the top one.
    if ((*grids.landuse)[i][j] == nodata_) {
      out.potentialTranspiration.grid[i][j] = 0.0;
      out.potentialInterception.grid[i][j] = 0.0;
      continue;
    }
    // The leaf area is added on reaching the next layer, so that a layer counts what is above it
    // and not itself: with leaf areas 2, 3 and 1 the third layer sees 5.
    if (!first) carry.leafAreaAbove += leafAreaOfLayerAbove;
    in.top = first;
    in.lowest = k == lowest;
    in.cover = (*grids.cover)[i][j];
    in.leafArea = (*grids.leafArea)[i][j];
    in.canopyResistance = (*grids.canopyResistance)[i][j];
    in.interceptionResistance = (*grids.interceptionResistance)[i][j];
    in.roughness = (*grids.roughness)[i][j];
    const LayerTerms terms = nightPart.computed || dayPart.computed ? TermsOfLayer(constants_, in) : LayerTerms{};
    LayerRates night;
    LayerRates day;
    if (nightPart.computed) night = rateOf(nightPart, terms, carry);
    if (dayPart.computed) day = rateOf(dayPart, terms, carry);
    // The limit applies to the sum of both parts, so a negative night reduces the day: -0.2 and
    // 1.0 mm give 0.8 mm, -0.2 and 0.1 mm give 0.
    const double transpiration = std::max(0.0, night.transpiration + day.transpiration);
    const double interception = std::max(0.0, night.interception + day.interception);
    out.potentialTranspiration.grid[i][j] = transpiration;
    out.potentialInterception.grid[i][j] = interception;
    out.realTranspiration.grid[i][j] = 0.0;
    soil += night.soil + day.soil;
    potential0 += transpiration;
    interception0 += interception;
    leafAreaOfLayerAbove = in.leafArea;
    first = false;
  }
  potentialEvaporation_.grid[i][j] = soil;
  // The soil counts towards the total of transpiration but not towards that of interception.
  potential0 += soil;
}

void verdunstungsmodellklasse::DailyMethodCell(int i, int j, double albedo, const CellRadiation& radiation) {
  const double days = DaysOfStep(timeStep_);
  const auto month = static_cast<std::size_t>(stepDate_.month);
  const double day = static_cast<double>(stepDate_.day);
  LayerGrids& total = layerGrids_[0];
  // Starts from the value in the grid, so a method number without a case below keeps that rate
  // apart from the limit at zero.
  double rate = total.potentialTranspiration.grid[i][j];
  switch (static_cast<EvapotranspirationMethod>(settings_.method)) {
    case EvapotranspirationMethod::kHamon: {
      const MonthlyValues& pec = settings_.pec;
      const double factor =
          day <= kMonthNode ? Interpolate(kPecPreviousNode, pec[month - 1], kMonthNode, pec[month], day)
                            : Interpolate(kNextMonthStart, pec[month], monthLengths_[month] + kPecNextShift,
                                          pec[month + 1], day);
      rate = HamonDaily((*temperature_)[i][j], dayShare_, factor) * days;
      break;
    }
    // The formula works on daily sums, so the step's radiation is scaled up and the result scaled
    // back: with days = 0.5 a radiation of 1000 enters as 2000 and the daily rate is halved.
    case EvapotranspirationMethod::kWendling:
      // A cell without land use has no albedo, hence no rate.
      rate = albedo == nodata_ ? 0.0
                               : WendlingDaily(radiation.correctedRadiation / days, albedo, settings_.fk,
                                               (*temperature_)[i][j]) *
                                     days;
      break;
    case EvapotranspirationMethod::kHaude: {
      const double t14 = (*temperature_)[i][j];
      double deficit = 0.0;
      // A humidity grid takes precedence over the vapour pressure. On the second path the ratio is
      // limited: 0.6 gives a deficit of 0.4, anything above 1 gives 0 and a negative one gives 1.
      if (humidity_ != nullptr) {
        deficit = 1.0 - (*humidity_)[i][j];
      } else {
        const double x = (*vaporPressure_)[i][j] / HaudeSaturationVaporPressure(t14);
        deficit = x < 0.0 ? 1.0 : (x > 1.0 ? 0.0 : 1.0 - x);
      }
      rate = HaudeDaily(t14, deficit, settings_.fh[month]) * days;
      break;
    }
    default:
      break;
  }
  rate = std::max(0.0, rate);
  total.potentialTranspiration.grid[i][j] = rate;
  // These methods yield a single rate per cell, so interception gets the same potential as
  // transpiration, and layer 1 repeats the total for code that reads by layer.
  total.potentialInterception.grid[i][j] = rate;
  total.realTranspiration.grid[i][j] = 0.0;
  LayerGrids& first = layerGrids_[1];
  first.realTranspiration.grid[i][j] = 0.0;
  first.potentialTranspiration.grid[i][j] = rate;
  first.potentialInterception.grid[i][j] = rate;
}

// Copies exactly the grids that AddPotentialStatistics reads. The master cell must have been
// computed in this step, otherwise old values or nodata would spread to its unit.
void verdunstungsmodellklasse::CopyPotentialFromMaster(int i, int j) {
  const HruRecord& master =
      MasterOfCell(hrus_, (*hruGrid_)[i][j], i, j, "pot_transpiration0 of evapotranspiration", log_);
  const int mi = master.row;
  const int mj = master.column;
  for (LayerGrids& layer : layerGrids_) {
    layer.potentialTranspiration.grid[i][j] = layer.potentialTranspiration.grid[mi][mj];
    layer.potentialInterception.grid[i][j] = layer.potentialInterception.grid[mi][mj];
  }
  potentialEvaporation_.grid[i][j] = potentialEvaporation_.grid[mi][mj];
  correctedRadiation_.grid[i][j] = correctedRadiation_.grid[mi][mj];
  cloudiness_.grid[i][j] = cloudiness_.grid[mi][mj];
}

// Names the writers that AddPotentialStatistics fills; a statistic added there belongs here too.
template <class Visit>
void verdunstungsmodellklasse::ForEachPotentialStatistic(Visit visit) {
  for (LayerGrids& layer : layerGrids_) {
    visit(*layer.potentialTranspirationStatistic->writer);
    visit(*layer.potentialInterceptionStatistic->writer);
  }
  visit(*potentialEvaporationStatistic_->writer);
  visit(*correctedRadiationStatistic_->writer);
  visit(*cloudinessStatistic_->writer);
}

void verdunstungsmodellklasse::AddPotentialStatistics(int i, int j) {
  const int zone = ZonePosition(i, j);
  auto add = [&](zonalstatistic& statistic, double value) { statistic.AddRowValue(i, j, zone, value, 1.0); };
  // The daily methods have no layer stack, so just the cell totals are added for them.
  if (settings_.method == static_cast<int>(EvapotranspirationMethod::kPenmanMonteith)) {
    for (int k = 1; k <= layers_; ++k) {
      LayerGrids& layer = layerGrids_[static_cast<std::size_t>(k)];
      // A missing layer enters as 0 instead of being left out, so the cell still counts in its
      // zone.
      const bool present = (*layerInputs_[static_cast<std::size_t>(k)].landuse)[i][j] != nodata_;
      add(*layer.potentialTranspirationStatistic->writer, present ? layer.potentialTranspiration.grid[i][j] : 0.0);
      add(*layer.potentialInterceptionStatistic->writer, present ? layer.potentialInterception.grid[i][j] : 0.0);
    }
  }
  LayerGrids& total = layerGrids_[0];
  add(*total.potentialTranspirationStatistic->writer, total.potentialTranspiration.grid[i][j]);
  add(*total.potentialInterceptionStatistic->writer, total.potentialInterception.grid[i][j]);
  add(*potentialEvaporationStatistic_->writer, potentialEvaporation_.grid[i][j]);
  add(*correctedRadiationStatistic_->writer, correctedRadiation_.grid[i][j]);
  add(*cloudinessStatistic_->writer, cloudiness_.grid[i][j]);
}

}  // namespace tavrin
