#include <cstddef>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/unit_conversions.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {
constexpr double kLeastTopLayerWater = 1e-4;         // [-] below it the top layer holds no concentration
constexpr double kNoTopLayerConcentration = 99999.0;  // the marker of a dry top layer
}  // namespace

void unsatzonmodellklasse::EndTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  WarnAboutMissingGroundwater();
  if (instanceNumber_ == 0 && soilModelZones.zoneCount > 0) GenerateRunoff();
  CompleteStatistics(date);
  heat_.CompleteStatistic(date);
  WriteStepOutputs();
  heat_.WriteOutputs();
  EndSubstanceStep(date);
}

// The statistics QD, QI, QB and Qg report exactly the subbasin values: the
// weights become the subbasin's weight of the zone table, the value sum
// that weight times the value.
void unsatzonmodellklasse::SetRunoffStatistic(Statistic which, int subbasin, double value) {
  OwnStatistic& s = statistics_[which];
  const auto i = static_cast<std::size_t>(subbasin);
  if (s.writer == nullptr || i >= s.zones.size()) return;
  const double weight = soilModelZones.entries[i].weightSum;
  ZoneEntry& entry = s.zones[i];
  StepWeight(entry) = weight;
  WeightedWeightSum(entry) = weight;
  WeightedValueSum(entry) = weight * value;
}

void unsatzonmodellklasse::GenerateRunoff() {
  for (int i = 1; i <= soilModelZones.zoneCount; ++i) {
    if (runoff_ == nullptr || runoff_->Qg.tracers.empty()) {
      FailWith(log_, error_code::kUnsatzonRunoffArrays, "FATAL: Qg[", i,
               "] not initialized (may be, tracer module not linked? -> programmers error!)");
    }
    // The mean baseflow of the sub-steps, summed as the QB statistic sums it.
    const auto z = static_cast<std::size_t>(i);
    ZoneEntry qb = z < baseflowSums_.size() ? baseflowSums_[z] : ZoneEntry{};
    const double baseflow =
        StepWeight(qb) > 0.0 && WeightedWeightSum(qb) != 0.0 ? WeightedValueSum(qb) / WeightedWeightSum(qb) : 0.0;
    soil::GenerateSubbasinRunoff(zones_, *runoff_, i, StorageSettings(i), baseflow);
    SetRunoffStatistic(kQd, i, zones_.QDd[0][z]);
    SetRunoffStatistic(kQb, i, runoff_->QBb.tracers[0][z]);
    SetRunoffStatistic(kQi, i, zones_.QIi[0][z]);
    SetRunoffStatistic(kQg, i, runoff_->Qg.tracers[0][z]);
  }
}

void unsatzonmodellklasse::CompleteStatistics(const ModelDate& date) {
  for (Statistic s : {kGwStand, kGwn, kInfilt, kMacro, kSubsteps, kSb1, kSb2, kSb2Immobilised, kRoot, kInfex, kQd, kQi,
                      kQb, kGwin, kGwex, kQg, kQDrain, kPond}) {
    zonalstatistic* writer = statistics_[s].writer.get();
    if (writer != nullptr) writer->CompleteStep(date.year, date.month, date.day, date.hour);
  }
}

// Each grid and stack goes to the framework's output, which decides from
// its write code whether and how it is written.
void unsatzonmodellklasse::WriteStepOutputs() {
  OwnGrids& o = own_;
  auto grid = [&](const OwnGrid& g) {
    if (g.record > 0) WriteGridOutput(g.record, 1);
  };
  auto stack = [&](const OwnStack& s) {
    if (s.record > 0) WriteStackOutput(s.record);
  };
  grid(o.sb1);
  grid(o.sb2);
  grid(o.rootDepth);
  stack(o.theta);
  stack(o.hydraulicHeads);
  stack(o.geodeticHeads);
  stack(o.qDown);
  for (const OwnGrid* g : {&o.groundwaterDistance, &o.thetaInGwLevel, &o.recharge, &o.macroporeInfiltration,
                           &o.substeps, &o.capillaryUprise, &o.percolation, &o.groundwaterLevel,
                           &o.infiltrationExcess, &o.infiltrationSaturation, &o.directflow, &o.interflow,
                           &o.baseflow, &o.riverInfiltration, &o.riverExfiltration, &o.ponding, &o.drainageFlow}) {
    grid(*g);
  }
}

// The top-layer concentration of every substance, its stack output and its
// concentrations in the runoff; the substance statistic reports Qg[s].
void unsatzonmodellklasse::EndSubstanceStep(const ModelDate& date) {
  for (int t = 1; t <= SubstanceCount(); ++t) {
    SoilSubstance& s = Substance(t);
    const bool concentration = SubstanceDefinition(t).evaporating == 1;
    ForEachDomainCell([&](int i, int j) {
      if (regionGrid_ != nullptr && (*regionGrid_)[i][j] != static_cast<double>(instanceNumber_)) return;
      const double top = s.stack[i][j][1];
      const double theta = own_.theta.stack[i][j][1];
      if (concentration) {
        s.grid[i][j] = top;
      } else {
        s.grid[i][j] = theta > kLeastTopLayerWater ? top / (theta * kMmPerM * SoilOfCell(i, j).thickness[1])
                                                   : kNoTopLayerConcentration;
      }
    });
    if (s.record > 0) WriteStackOutput(s.record);
    if (runoff_ != nullptr) {
      for (int i = 1; i <= soilModelZones.zoneCount; ++i) {
        ZoneEntry& record = s.zones[static_cast<std::size_t>(i)];
        const double A = WeightedWeightSum(record) > 0.0 ? WeightedValueSum(record) / WeightedWeightSum(record) : 0.0;
        WeightedValueSum(record) = soil::SubstanceTotalRunoff(zones_, *runoff_, t, i, A);
        StepWeight(record) = 1.0;
        WeightedWeightSum(record) = 1.0;
      }
    }
    if (s.statistic != nullptr) s.statistic->CompleteStep(date.year, date.month, date.day, date.hour);
  }
}

}  // namespace tavrin
