// One step of the snow model: seasonal melt factor, daylight shares, the
// parallel cell loops, slides, statistics and grid output.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "framework/parallel_rows.h"
#include "surface/domain_cells.h"
#include "surface/snow_methods.h"
#include "surface/snow_model.h"
#include "surface/snow_slides.h"

namespace tavrin {

void schneemodellklasse::RunTimeStep(const ModelDate& date) {
  teilmodellklasse::RunTimeStep(date);
  if (switch_ == 0) return;
  if (!regionsLookedUp_) {
    if (const int regions = FindGrid("MPIRegions"); regions != 0) regionGrid_ = (*gridRegistry_)[regions].grid;
    regionsLookedUp_ = true;
  }
  rmf_ = SeasonalRMF(static_cast<int>(date.day), static_cast<int>(date.month));
  if (glacier_) {
    glacier_->today = snow::RadiationCoefficients{SeasonalAsnow(static_cast<int>(date.day), static_cast<int>(date.month)),
                                                  SeasonalAice(static_cast<int>(date.day), static_cast<int>(date.month))};
  }
  DaylightShare();
  nightShare_ = SunState().nightShare;
  dayShare_ = SunState().dayShare;

  for (OwnStatistic& s : statistics_) {
    if (s.writer) s.writer->ResetStep();
  }
  for (int n = 1; n <= tracerCount_; ++n) tracerLinks_[static_cast<std::size_t>(n)].statistic->ResetStep();
  ResetGlacierSums();

  // The statistics take each row's final values, in the cell loop itself
  // unless the response-unit copy or the slides change cells afterwards.
  const bool copies = spinUp_ != 0 && in_.hruMasters != nullptr;
  const bool slides = spinUp_ == 0 && snow::MovesSnowBySlides(parameters_.method);
  const bool statisticsInCellLoop = !copies && !slides;
  BeginStatisticRows();
  ForEachRowInParallel(1, nrows_, [&](int row) {
    ComputeRow(row, date);
    if (statisticsInCellLoop) AddRowStatistics(row);
  });
  if (copies) ForEachRowInParallel(1, nrows_, [&](int row) { CopyRowFromMasters(row); });
  if (slides) Slides();
  if (!statisticsInCellLoop) ForEachRowInParallel(1, nrows_, [&](int row) { AddRowStatistics(row); });
  // After the statistics pass: it marks the rows whose melt is not finite.
  RequireFiniteGlacierMelt();
  CombineStatisticRows();
  if (glacier_) AddGlacierMeltRows();
  CompleteStatistics(date);
  if (glacier_) {
    RouteGlacierRunoff();
    statistics_[kGlacierMeltTotal].writer->CompleteStep(date.year, date.month, date.day, date.hour);
    RunAnnualGlacierUpdate(date);
  }
  WriteGrids();
  for (int n = 1; n <= tracerCount_; ++n) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
    link.statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(link.concstorIndex, 1);
  }
}

// The grids of this step's slides: the packs, shares and depositions are
// read every step, the plan keeps only what the grids of its making fix.
snow::SlideGrids schneemodellklasse::SlideGridsOfStep() {
  snow::SlideGrids g;
  g.zoneGrid = zoneGrid_;
  g.slopeAngle = in_.slopeAngle;
  g.fractions = in_.slideFractions;
  g.maxDeposition = in_.maxDeposition;
  g.orderRow = &orderRow_.grid;
  g.orderColumn = &orderColumn_.grid;
  g.freePart = snow::SnowPackGrids{&total_.grid, &solid_.grid, &liquid_.grid};
  if (glacier_) {
    g.glacierShare = glacier_->share;
    if (glacier_->Dynamic()) {
      g.glacierPart = snow::SnowPackGrids{&glacier_->total.grid, &glacier_->solid.grid, &glacier_->liquid.grid};
    }
  }
  g.inputMass = &inputMass_.grid;
  g.mobileMass = &mobileMass_.grid;
  g.deposition = &deposition_.grid;
  g.rowSpans = &rowSpans_;
  g.rows = nrows_;
  g.columns = ncols_;
  g.nodata = nodata_;
  return g;
}

// The plan takes the zones and the elevation order, both fixed once the
// model is set up: made then, the first step does not pay for its tables.
void schneemodellklasse::MakeSlidePlan() {
  if (spinUp_ != 0 || !snow::MovesSnowBySlides(parameters_.method)) return;
  slidePlan_ = std::make_unique<snow::SlidePlan>(
      SlideGridsOfStep(), snow::SlideParameters{settings_.minSlideSlope, settings_.slideMassFrac});
}

void schneemodellklasse::Slides() {
  const snow::SlideGrids g = SlideGridsOfStep();
  CheckSlideShares();
  if (!slidePlan_) MakeSlidePlan();
  slidePlan_->Run(g);
}

// Every statistic keeps the sums of a step row by row and adds the rows in
// row order, which makes the files independent of the thread count.
void schneemodellklasse::BeginStatisticRows() {
  for (OwnStatistic& s : statistics_) {
    if (s.writer) s.writer->BeginRows(nrows_);
  }
  for (int n = 1; n <= tracerCount_; ++n) tracerLinks_[static_cast<std::size_t>(n)].statistic->BeginRows(nrows_);
}

void schneemodellklasse::CombineStatisticRows() {
  for (OwnStatistic& s : statistics_) {
    if (s.writer) s.writer->CombineRows();
  }
  for (int n = 1; n <= tracerCount_; ++n) tracerLinks_[static_cast<std::size_t>(n)].statistic->CombineRows();
}

namespace {
// A row's statistics go piece by piece: the zones of a piece's cells are
// found once, then every statistic passes over the piece.
constexpr int kCellsPerPiece = 256;
constexpr int kNotCounted = -1;
}  // namespace

void schneemodellklasse::AddRowStatistics(int i) {
  // Only the statistics that write anything visit the cells.
  bool any = tracerCount_ > 0;
  for (const OwnStatistic& s : statistics_) any = any || (s.writer && s.writer->Mode() != StatisticMode::kOff);
  // The glacier sums feed the glacier runoff whatever the statistics write.
  if (!any && !glacier_ && !permafrost_) return;
  const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
  StatisticRow adders;
  for (std::size_t k = 0; k < adders.size(); ++k) {
    if (statistics_[k].writer) adders[k].Start(*statistics_[k].writer, i, span.first, span.last);
  }
  std::array<int, kCellsPerPiece> zones;
  for (int first = span.first; first <= span.last; first += kCellsPerPiece) {
    const int last = std::min(span.last, first + kCellsPerPiece - 1);
    for (int j = first; j <= last; ++j) {
      zones[static_cast<std::size_t>(j - first)] =
          IsModelCell(i, j) ? zones_->codeToPosition[static_cast<std::size_t>((*zoneGrid_)[i][j])] : kNotCounted;
    }
    AddPieceStatistics(i, first, last, zones.data(), adders);
    for (int j = first; j <= last; ++j) {
      const int zone = zones[static_cast<std::size_t>(j - first)];
      if (zone == kNotCounted) continue;
      if (glacier_ || permafrost_) AddGlacierStatistics(i, j, zone, adders);
      for (int n = 1; n <= tracerCount_; ++n) {
        TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
        const double content = link.concstor[i][j];
        if (tracers_[static_cast<std::size_t>(n)].evaporating == 1) {
          link.statistic->AddRowValue(i, j, zone, content, solid_.grid[i][j] + liquid_.grid[i][j]);
        } else {
          link.statistic->AddRowValue(i, j, zone, content, 1.0);
        }
      }
    }
  }
}

// The statistics of every model cell of the piece first..last, one
// statistic after the other; zones[j - first] is the zone of cell j.
void schneemodellklasse::AddPieceStatistics(int i, int first, int last, const int* zones, StatisticRow& adders) {
  // Copies, not references, so that the passes keep them in registers.
  auto pass = [first, last, zones, &adders](Statistic which, auto cell) {
    adders[which].AddCells(first, last, [first, zones, cell](int j, auto add) {
      const int zone = zones[j - first];
      if (zone != kNotCounted) cell(j, zone, add);
    });
  };
  auto plain = [&](Statistic which, const double* values) {
    pass(which, [values](int j, int zone, auto add) { add(zone, values[j], 1.0); });
  };
  const double* solid = solid_.grid[i];
  const double* liquid = liquid_.grid[i];
  pass(kStorage, [solid, liquid](int j, int zone, auto add) { add(zone, solid[j] + liquid[j], 1.0); });
  plain(kOutflow, outflow_.grid[i]);
  plain(kMeltOnly, meltOnly_.grid[i]);
  plain(kSnowDays, daysSnow_.grid[i]);
  plain(kSnowAge, snowAge_.grid[i]);
  plain(kSnowfall, snowFraction_.grid[i]);
  plain(kRain, rainFraction_.grid[i]);
  plain(kAlbedo, (*in_.albedo)[i]);
  if (!snow::HasExtendedGrids(parameters_.method)) return;
  const double lowestTemperature = nodata_ + 1.0;
  auto aboveLowest = [&](Statistic which, const double* values) {
    pass(which, [values, lowestTemperature](int j, int zone, auto add) {
      if (values[j] > lowestTemperature) add(zone, values[j], 1.0);
    });
  };
  aboveLowest(kSnowTemperature, snowTemp_.grid[i]);
  aboveLowest(kSurfaceTemperature, surfTemp_.grid[i]);
  plain(kInputMass, inputMass_.grid[i]);
  plain(kMobileMass, mobileMass_.grid[i]);
  plain(kDeposition, deposition_.grid[i]);
}

// The glacier runoff total is completed after the runoff storages.
void schneemodellklasse::CompleteStatistics(const ModelDate& date) {
  for (int k = 0; k < kStatisticCount; ++k) {
    OwnStatistic& s = statistics_[static_cast<std::size_t>(k)];
    if (k != kGlacierMeltTotal && s.writer) s.writer->CompleteStep(date.year, date.month, date.day, date.hour);
  }
}

// The grids a response unit copies from its master are the grids of the
// step's output, in the order of the output.
// The firn stack goes out before the mass balance.
void schneemodellklasse::WriteGrids() {
  for (OwnGrid* grid : CopiedGrids()) {
    if (glacier_ && grid == &glacier_->massBalance) WriteStackOutput(glacier_->firnGrid.record);
    WriteGridOutput(grid->record, 1);
  }
}

SnowBalanceTerms schneemodellklasse::BalanceTermsOfCell(int row, int column) const {
  SnowBalanceTerms t;
  t.storage = solid_.grid[row][column] + liquid_.grid[row][column];
  t.snowfall = snowFraction_.grid[row][column];
  t.rain = rainFraction_.grid[row][column];
  t.outflow = outflow_.grid[row][column];
  const Matrix& evaporation = in_.snowEvaporation != nullptr ? *in_.snowEvaporation : evaporationScratch_;
  if (!evaporation.Empty()) t.evaporation = evaporation[row][column];
  if (snow::HasExtendedGrids(parameters_.method)) {
    t.deposition = deposition_.grid[row][column];
    t.mobile = mobileMass_.grid[row][column];
    t.input = inputMass_.grid[row][column];
  }
  return t;
}

}  // namespace tavrin
