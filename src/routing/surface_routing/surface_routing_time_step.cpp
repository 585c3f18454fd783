// The time step of surface routing: the zones move on at the start of a
// model step; each call (one per sub-step of the soil) takes the direct
// runoff the soil left on the surface and moves it over the land in sub
// time steps of equal length until the call's span is covered, the water
// reaching river cells going to directflow; the end of the step releases
// zone 1 of every subbasin through the linear storages into Qg.

#include <algorithm>
#include <cmath>

#include "framework/fatal_error.h"
#include "framework/parallel_rows.h"
#include "framework/tracer_info.h"
#include "framework/zone_copy.h"
#include "framework/zone_table.h"
#include "routing/surface_routing/cell_exchange.h"
#include "routing/surface_routing/cell_fluxes.h"
#include "routing/surface_routing/flow_directions.h"
#include "routing/surface_routing/sub_time_step.h"
#include "routing/surface_routing/sub_time_step_rows.h"
#include "routing/surface_routing/surface_routing.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

void surfaceroutingclass::BeginTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  teilmodellklasse::RunTimeStep(date);
  for (auto& statistic : statistics_) {
    if (statistic != nullptr) statistic->ResetStep();
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->ResetStep();
  }
  flowZones_.ShiftAll();
  callInStep_ = 0;
  UpdateRoughness();
}

// The land use of a cell is that of its highest layer with a code; its
// surface values are those of the step's day.
void surfaceroutingclass::UpdateRoughness() {
  const ModelDate& date = currentDate_;
  const long long day = date.year * 10000 + date.month * 100 + date.day;
  if (day == roughnessDay_) return;
  roughnessDay_ = day;
  roughness_.resize(static_cast<std::size_t>(nrows_ + 1) * static_cast<std::size_t>(ncols_ + 1));
  const int d = static_cast<int>(date.day);
  const int m = static_cast<int>(date.month);
  const int y = static_cast<int>(date.year);
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsComputedCell(i, j)) continue;
      const LanduseTableEntry* entry = nullptr;
      int layer = layerCount_;
      for (; layer >= 1 && entry == nullptr; --layer) {
        const double code = (*landuse_[static_cast<std::size_t>(layer)])[i][j];
        if (code != nodata_ && landuseTable_ != nullptr) entry = EntryOfCell(*landuseTable_, code);
        if (entry != nullptr) break;
      }
      if (entry == nullptr) {
        FailWith(log_, error_code::kSurfaceRoutingLanduse, "FATAL: ", moduleName_,
                 ": no land use in any layer for the cell in row ", i, ", column ", j,
                 ": its surface roughness is unknown");
      }
      const double altitude = (*elevation_)[i][j];
      SurfaceRoughness& r = roughness_[CellIndex(i, j)];
      r.cultivation = CultivationOfCode(entry->GetSRCultivation());
      r.kSt = entry->GetSRK_ST();
      r.residueCover = entry->GetResidueCoverage(log_, d, m, y, layer, altitude, i, j);
      entry->GetSRRoughCoeff1(r.roughLow[0], r.roughLow[1], r.roughLow[2]);
      entry->GetSRRoughCoeff2(r.roughHigh[0], r.roughHigh[1], r.roughHigh[2]);
      r.stemDiameter = entry->GetStemDiameter(log_, d, m, y, layer, altitude, i, j);
      r.stemSpacingX = entry->GetSRCropDistX();
      r.stemSpacingY = entry->GetSRCropDistY();
      r.dragHighReynolds = entry->GetSRC_WR();
    }
  }
}

void surfaceroutingclass::RunTimeStep(const ModelDate&) {
  if (switch_ == 0) return;
  if (roughness_.empty()) UpdateRoughness();
  StartCall();
  const SurfaceRoutingSettings& s = section_.kernel;
  const double T = CallSpan();
  const double minimum = s.minimumSubTimeStep;
  const double maximum = s.maximumSubTimeStep;
  lastCall_.subTimeSteps = 0;
  if (T - 0.5 * minimum > 0.0) {
    int k = 0;
    double r = 0.0;
    double sum = 0.0;
    double f = 0.0;
    do {
      DirectionsAndFluxes(k, r, k == 0 ? 0.0 : f);
      if (k == 0) {
        const double tmin = SmallestTravelTime(computedCells_, weights_.stack, velocity_.stack, cellsize_);
        f = SubTimeStepOfCall(T, tmin, minimum, maximum);
        const double e = SubTimeStepsPlusOne(T, f);
        r = NextRefreshNumber(r, e, T, maximum);
        lastCall_.subTimeStep = f;
        LimitOverdraw(f);
      } else if (r == static_cast<double>(k)) {
        r = NextRefreshNumber(r, SubTimeStepsPlusOne(T, f), T, maximum);
      }
      Balance(f);
      sum += f;
      ++k;
    } while (sum < T - 0.5 * minimum);
    lastCall_.subTimeSteps = k;
  }
  EndCall();
}

// The surface water of the call: the soil's direct runoff, and what the
// previous call of the step left where the soil does not take it up
// between the calls (silting-up hands it to the soil at the next step).
void surfaceroutingclass::StartCall() {
  const bool carry = carryWithinStep_ && callInStep_ > 0;
  lastCall_.carried = 0.0;
  lastCall_.input = 0.0;
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsComputedCell(i, j)) continue;
      const double input = (*directflow_)[i][j];
      const double carried = carry ? (*surfaceStorage_)[i][j] : 0.0;
      if (tracerCount_ > 0) StartCallTracers(i, j, input, carried);
      const double storage = input + carried;
      (*surfaceStorage_)[i][j] = storage;
      depth_[i][j] = storage / kMmPerM;
      (*directflow_)[i][j] = 0.0;
      lastCall_.carried += carried;
      lastCall_.input += input;
    }
  }
  ++callInStep_;
}

// The first loop: every cell's directions and fluxes from the depths of the
// start of the sub time step, which nobody writes in this loop, and the
// tracers' concentrations of that start. Once the sub time step f is known
// the overdraw limit comes along.
void surfaceroutingclass::DirectionsAndFluxes(int subTimeStep, double refresh, double f) {
  const SubStepGrids grids = SubStepGridsOfModule();
  const SubStep step{subTimeStep, refresh, f, cellsize_};
  ForEachRowInParallel(1, nrows_, [&](int row) {
    DirectionsAndFluxesOfRow(grids, section_.kernel, step, row);
    if (tracerCount_ == 0) return;
    const RowSpan span = computedCells_.Columns(row);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsComputedCell(row, j)) continue;
      for (int t = 1; t <= tracerCount_; ++t) {
        tracerGrids_[static_cast<std::size_t>(t)].startOfSubStep[row][j] =
            tracerLinks_[static_cast<std::size_t>(t)].concstor[row][j];
      }
    }
  });
}

SubStepGrids surfaceroutingclass::SubStepGridsOfModule() {
  SubStepGrids g;
  g.neighbourhood = neighbourhoodGrids_;
  g.cells = computedCells_;
  g.criticalShear = criticalShear_.grid;
  g.roughness = roughness_;
  g.weights = &weights_.stack;
  g.velocity = &velocity_.stack;
  g.fluxes = &fluxes_.stack;
  g.scale = &scale_;
  g.storageSeen = &storageSeen_;
  g.storage = surfaceStorage_;
  g.depth = &depth_;
  g.qIn = qIn_.grid;
  g.qOut = qOut_.grid;
  g.directflow = directflow_;
  return g;
}

// A cell never sends more than it holds (the exchange kernel's limit).
void surfaceroutingclass::LimitOverdraw(double f) {
  ForEachRowInParallel(
      1, nrows_,
      [&](int row) {
        const RowSpan span = SpanOfRow(row);
        for (int j = span.first; j <= span.last; ++j) {
          if (IsComputedCell(row, j)) {
            scale_[row][j] = OverdrawLimit(fluxes_.stack[row][j], (*surfaceStorage_)[row][j], cellsize_, f);
          }
        }
      },
      RowWork::kFewOperations);
}

// The second loop: a cell reads its neighbours' discharges (written only in
// the first loop) and their concentrations of the start of the sub time
// step, and writes only its own water and substance.
void surfaceroutingclass::Balance(double f) {
  const SubStepGrids grids = SubStepGridsOfModule();
  const double toMm = f * kMmPerM / (cellsize_ * cellsize_);
  ForEachRowInParallel(1, nrows_, [&](int row) {
    BalanceOfRow(grids, f, cellsize_, row, [&](int column, const CellWater& water) {
      if (tracerCount_ > 0) BalanceTracersOfCell(row, column, water, toMm);
    });
  });
}

// The tracers follow the discharges of the cell's water exchange: what
// flows in carries the sender's concentration of the start of the sub time
// step.
void surfaceroutingclass::BalanceTracersOfCell(int row, int column, const CellWater& water, double toMm) {
  double mass[kMaxTracers + 1] = {};  // 1..T
  for (int k = 1; k <= kDirections; ++k) {
    if (water.exchange.inflowOf[k] == 0.0) continue;
    const int i = row + kRowOffset[k];
    const int j = column + kColumnOffset[k];
    for (int t = 1; t <= tracerCount_; ++t) {
      mass[t] += water.exchange.inflowOf[k] * tracerGrids_[static_cast<std::size_t>(t)].startOfSubStep[i][j];
    }
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    double& c = tracerLinks_[static_cast<std::size_t>(t)].concstor[row][column];
    const double M = mass[t] * toMm;
    tracerLinks_[static_cast<std::size_t>(t)].concflux[row][column] = M;
    const double held = water.before * c + M - c * water.outflow;
    c = water.after > 0.0 ? std::max(0.0, held) / water.after : 0.0;
    Matrix& direct = *tracerGrids_[static_cast<std::size_t>(t)].directRunoff;
    if (water.river) {
      direct[row][column] += c * water.after;
      c = 0.0;
    } else {
      direct[row][column] = 0.0;
    }
  }
}

// Each cell's direct runoff (river cells) and interflow enter the zones of
// its subbasin; every cell and call adds its weight, so a zone releases the
// mean over the subbasin. Both are multiplied by nsub, as the soil gives
// each sub-step 1/nsub of the step's water.
void surfaceroutingclass::EndCall() {
  const double nsub = static_cast<double>(subSteps_);
  lastCall_.stored = 0.0;
  lastCall_.delivered = 0.0;
  zonalstatistic* storageStatistic = statistics_[kStorage].get();
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsComputedCell(i, j)) continue;
      const bool river = IsRiverCell(neighbourhoodGrids_, i, j);
      const double storage = (*surfaceStorage_)[i][j];
      const double direct = (*directflow_)[i][j];
      lastCall_.stored += storage;
      lastCall_.delivered += direct;
      const int subbasin = ZonePositionOfCode(*zones_, (*zoneGrid_)[i][j]);
      if (storageStatistic != nullptr && subbasin > 0) storageStatistic->AddValue(i, j, subbasin, storage, 1.0);
      if (subbasin < 1) continue;
      const int zone = cellZone_.empty() ? 1 : cellZone_[CellIndex(i, j)];
      const double weight = cellWeights_ != nullptr ? (*cellWeights_)[i][j] : 1.0;
      const auto b = static_cast<std::size_t>(subbasin);
      const auto z = static_cast<std::size_t>(zone);
      FlowTimeZoneRecord& qd = flowZones_.zoneFZT_QD[0][b][z];
      if (river) qd.sx += nsub * direct * weight;
      qd.n += 1.0;
      qd.RelCellSum += weight;
      FlowTimeZoneRecord& qi = flowZones_.zoneFZT_QI[0][b][z];
      qi.sx += nsub * (*interflow_)[i][j] * weight;
      qi.n += 1.0;
      qi.RelCellSum += weight;
      if (tracerCount_ > 0) EndCallTracers(i, j, subbasin, zone, weight, river);
    }
  }
}

// The statistics report exactly the subbasin values.
void surfaceroutingclass::SetRunoffStatistic(int which, int subbasin, double value) {
  const auto s = static_cast<std::size_t>(which);
  const auto i = static_cast<std::size_t>(subbasin);
  if (statistics_[s] == nullptr || i >= statisticZones_[s].size()) return;
  const double weight = zones_->entries[i].weightSum > 0.0 ? zones_->entries[i].weightSum : 1.0;
  ZoneEntry& entry = statisticZones_[s][i];
  StepWeight(entry) = weight;
  WeightedWeightSum(entry) = weight;
  WeightedValueSum(entry) = weight * value;
}

void surfaceroutingclass::EndTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  if (instanceNumber_ == 0 && runoff_ != nullptr) {
    for (int i = 1; i <= subbasins_; ++i) {
      const auto b = static_cast<std::size_t>(i);
      for (int t = 0; t <= tracerCount_; ++t) {
        const auto s = static_cast<std::size_t>(t);
        runoff_->QBb.tracers[s][b] =
            baseflow_ != nullptr && s < baseflow_->tracers.size() && b < baseflow_->tracers[s].size()
                ? baseflow_->tracers[s][b]
                : 0.0;
      }
      soil::RunoffStorageSettings storages;
      storages.stepMinutes = timeStep_;
      storages.kelsqdMinutes = kelsqd_ != nullptr ? (*kelsqd_)[i] : 0.0;
      storages.kelsqiMinutes = kelsqi_ != nullptr ? (*kelsqi_)[i] : 0.0;
      soil::GenerateSubbasinRunoff(flowZones_, *runoff_, i, storages, runoff_->QBb.tracers[0][b]);
      SetRunoffStatistic(kQDSR, i, flowZones_.QDd[0][b]);
      SetRunoffStatistic(kQISR, i, flowZones_.QIi[0][b]);
      SetRunoffStatistic(kQBSR, i, runoff_->QBb.tracers[0][b]);
      SetRunoffStatistic(kQGSR, i, runoff_->Qg.tracers[0][b]);
    }
  }
  for (StatisticSlot s : {kQDSR, kQISR, kQGSR, kQBSR, kStorage}) {
    zonalstatistic* writer = statistics_[static_cast<std::size_t>(s)].get();
    if (writer != nullptr) writer->CompleteStep(date.year, date.month, date.day, date.hour);
  }
  TracerTotalRunoff(date);
  WriteStackOutput(velocity_.record);
  WriteStackOutput(fluxes_.record);
}

}  // namespace tavrin
