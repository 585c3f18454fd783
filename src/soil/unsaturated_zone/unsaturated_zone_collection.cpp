// The serial collection after every sub-step: each cell's runoff goes into
// the flow-time zone of its subbasin, its values into the statistics, its
// substances into the baseflow records. The glacierized share of a cell
// adds weight without runoff and a zero to every statistic.
//
// Water: a sub-step value times S added in each of the S sub-steps makes
// the zone's sx / RelCellSum (and the writer's mean) the step total.
// Substances: their sums carry no factor S, so that value sum / weight sum
// is the concentration of the water that made the runoff.

#include <algorithm>
#include <array>

#include "soil/column/groundwater_level.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr double kLitresPerCubicMetre = 1000.0;

// The statistics of a cell in the order they are added.
struct CellStatistics {
  static constexpr std::size_t kMost = 16;
  std::array<zonalstatistic*, kMost> writers{};
  std::array<double, kMost> values{};
  std::size_t count = 0;

  void Add(zonalstatistic* writer, double value) {
    if (writer == nullptr) return;
    writers[count] = writer;
    values[count] = value;
    ++count;
  }
};

}  // namespace

void unsatzonmodellklasse::CollectSubStep() {
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (IsInstanceCell(i, j)) CollectCell(i, j);
    }
  }
  AppendControlCellRecords();
}

void unsatzonmodellklasse::CollectCell(int row, int column) {
  const double g = GlacierShare(row, column);
  const int subbasin = SubbasinOfCell(row, column);
  if (subbasin < 1) return;
  const double w = CellWeight(row, column);
  const double d = 1.0 - g;
  if (g < 1.0) {
    AddToFlowTimeZones(row, column, subbasin, w, g);
    AddCellStatistics(row, column, subbasin, d, false);
    AddSubstanceBaseflow(row, column, subbasin, w, d);
  }
  if (g > 0.0) {
    if (zones_.Allocated()) {
      const int z = FlowTimeZoneOfCell(row, column, true);
      const ZoneContribution weightOnly{0.0, g, w * g};
      AddToZone(zones_.zoneFZT_QD[0][static_cast<std::size_t>(subbasin)][static_cast<std::size_t>(z)], weightOnly);
      AddToZone(zones_.zoneFZT_QI[0][static_cast<std::size_t>(subbasin)][static_cast<std::size_t>(z)], weightOnly);
    }
    AddCellStatistics(row, column, subbasin, g, true);
  }
  // The thaw depth counts every collected cell once, with weight 1, whatever
  // its glacierized share.
  if (zonalstatistic* thaw = statistics_[kThawDepth].writer.get(); thaw != nullptr) {
    thaw->AddValue(row, column, subbasin, heat_.ThawDepth(row, column), 1.0);
  }
}

// The zone of the cell's runoff: the zone number that the zone set-up wrote
// into flow_times; zone 1 without that grid, and for the unglacierized share
// when surface routing carries the runoff. The number is kept inside the
// subbasin's zones.
int unsatzonmodellklasse::FlowTimeZoneOfCell(int row, int column, bool glacierShare) const {
  if (in_.flowTimes == nullptr || (surfaceRoutingActive_ && !glacierShare)) return 1;
  const int last = zones_.maxzeit[static_cast<std::size_t>(SubbasinOfCell(row, column))];
  const double value = (*in_.flowTimes)[row][column];
  if (!(value >= 1.0)) return 1;
  return value >= last ? last : static_cast<int>(value);
}

void unsatzonmodellklasse::AddToFlowTimeZones(int row, int column, int subbasin, double w, double g) {
  if (!zones_.Allocated()) return;
  const std::size_t h = static_cast<std::size_t>(subbasin);
  const std::size_t z = static_cast<std::size_t>(FlowTimeZoneOfCell(row, column, false));
  const double d = 1.0 - g;
  const double S = subSteps_;
  const double qd = own_.directflow.grid[row][column];
  const double qi = own_.interflow.grid[row][column];
  AddToZone(zones_.zoneFZT_QD[0][h][z], {w * qd * d * S, d, w * d});
  AddToZone(zones_.zoneFZT_QI[0][h][z], {w * qi * d * S, d, w * d});
  const int substances = std::min(zones_.Substances(), static_cast<int>(substanceRunoff_.size()) - 1);
  for (int s = 1; s <= substances; ++s) {
    const soil::SubstanceRunoff& substance = substanceRunoff_[static_cast<std::size_t>(s)];
    const std::size_t t = static_cast<std::size_t>(s);
    auto add = [&](const Matrix* concentration, double q, FlowTimeZoneRecord& zone) {
      const double c = concentration != nullptr ? (*concentration)[row][column] : 0.0;
      const double sx = substance.heldAsConcentration ? w * c * q * d : w * c * d;
      AddToZone(zone, {sx, q * d, w * q * d});
    };
    add(substance.directflowConcentration, qd, zones_.zoneFZT_QD[t][h][z]);
    add(substance.interflowConcentration, qi, zones_.zoneFZT_QI[t][h][z]);
  }
}

// Each statistic gets the cell's value with the weight of the share, or a
// zero with the weight of the glacierized share.
void unsatzonmodellklasse::AddCellStatistics(int row, int column, int subbasin, double share, bool zero) {
  const double S = subSteps_;
  const OwnGrids& o = own_;
  auto writer = [&](Statistic s) { return statistics_[s].writer.get(); };
  auto at = [&](const OwnGrid& g) { return g.grid[row][column]; };
  const bool groundwater = groundwaterFlag != 0;
  CellStatistics list;
  const double sb2 = at(o.sb2);
  list.Add(writer(kSb1), at(o.sb1));
  list.Add(writer(kSb2), sb2);
  if (in_.glacierOld != nullptr) {
    const double before = (*in_.glacierOld)[row][column];
    const double now = (*in_.glacier)[row][column];
    list.Add(writer(kSb2Immobilised), before != now && before >= 0.0 && now >= 0.0 ? (before - now) * sb2 : 0.0);
  }
  list.Add(writer(kRoot), at(o.rootDepth));
  list.Add(writer(kInfex), S * at(o.infiltrationExcess));
  list.Add(writer(kGwn), S * at(o.recharge));
  list.Add(writer(kMacro), S * at(o.macroporeInfiltration));
  if (settings_.method == soil::kDynamicStepMethod) list.Add(writer(kSubsteps), at(o.substeps));
  list.Add(writer(kInfilt), S * at(o.totalInfiltration));
  list.Add(writer(kGwStand), at(o.groundwaterDistance));
  const double baseflow = S * (groundwater ? at(o.riverExfiltration) : at(o.baseflow));
  list.Add(writer(kQb), baseflow);
  AddToBaseflowMean(row, column, subbasin, zero ? 0.0 : baseflow, share);
  if (groundwater) {
    list.Add(writer(kGwin), S * at(o.riverInfiltration));
    list.Add(writer(kGwex), S * at(o.riverExfiltration));
  }
  if (settings_.pond == 1) list.Add(writer(kPond), at(o.ponding));
  if (settings_.drainage == 1) list.Add(writer(kQDrain), S * at(o.drainageFlow));
  for (std::size_t k = 0; k < list.count; ++k) {
    list.writers[k]->AddValue(row, column, subbasin, zero ? 0.0 : list.values[k], share);
  }
}

// The step's baseflow mean per subbasin, summed as the QB statistic sums it
// but whatever that statistic's write code, since the runoff is formed from it.
void unsatzonmodellklasse::AddToBaseflowMean(int row, int column, int subbasin, double value, double share) {
  const auto i = static_cast<std::size_t>(subbasin);
  if (i >= baseflowSums_.size()) return;
  const ZoneSums cell =
      WeightedCellSums(cellWeights_ != nullptr ? &(*cellWeights_)[row][column] : nullptr, value, share);
  ZoneEntry& entry = baseflowSums_[i];
  StepWeight(entry) += cell.stepWeight;
  WeightedWeightSum(entry) += cell.weightSum;
  WeightedValueSum(entry) += cell.valueSum;
}

// The substance in the baseflow: the concentration of the cell's water in
// the layer of its table (an amount held there is taken per litre of the
// layer's water), weighted by the baseflow that carries it, so that the
// record's mean is the concentration of the subbasin's baseflow.
void unsatzonmodellklasse::AddSubstanceBaseflow(int row, int column, int subbasin, double w, double d) {
  const bool groundwater = groundwaterFlag != 0;
  const double q = groundwater ? own_.riverExfiltration.grid[row][column] : own_.baseflow.grid[row][column];
  if (groundwater && !(q > 0.0)) return;
  const int layer = soil::GroundwaterLayerIndex(own_.groundwaterLevel.grid[row][column], nlayers_);
  for (std::size_t s = 1; s < substanceRunoff_.size(); ++s) {
    soil::SubstanceRunoff& substance = substanceRunoff_[s];
    if (substance.layers == nullptr || substance.baseflow == nullptr ||
        substance.baseflow->size() <= static_cast<std::size_t>(subbasin))
      continue;
    double c = (*substance.layers)[row][column][layer];
    if (!substance.heldAsConcentration) {
      const double litres = own_.theta.stack[row][column][layer] * kLitresPerCubicMetre *
                            SoilOfCell(row, column).thickness[static_cast<std::size_t>(layer)];
      c = litres > 0.0 ? c / litres : 0.0;
    }
    ZoneEntry& record = (*substance.baseflow)[static_cast<std::size_t>(subbasin)];
    const double weight = q * d;
    WeightedValueSum(record) += w * c * weight;
    StepWeight(record) += weight;
    WeightedWeightSum(record) += w * weight;
  }
}

}  // namespace tavrin
