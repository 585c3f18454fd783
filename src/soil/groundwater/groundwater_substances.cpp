// Substances in the groundwater: a concentration grid per substance and
// layer, moved with the water of each sub-step by upwind mixing over the
// cell volumes, decayed when radioactive, with a zonal statistic per layer.

#include <cstdio>
#include <exception>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/zone_table.h"
#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

namespace {

constexpr int kStatisticDecimals = 99;
constexpr int kTracerLinkingFailed = 103;

std::string Prefix(const std::string& text, std::size_t n) { return text.substr(0, std::min(n, text.size())); }

}  // namespace

void gwflowclass::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                  int capacity) {
  tracerCount_ = tracerCount < 1 ? 0 : tracerCount;
  if (switch_ == 0 || tracerCount_ == 0 || zones_ == nullptr) {
    tracerCount_ = 0;
    return;
  }
  try {
    if (tracers.size() <= static_cast<std::size_t>(tracerCount_)) {
      FailWith(log_, kTracerLinkingFailed, "FATAL: ", moduleName_, ": ", tracerCount_, " tracers to link, but only ",
               static_cast<long long>(tracers.size()) - 1, " defined!");
    }
    tracers_ = tracers;
    substances_.clear();
    substances_.resize(static_cast<std::size_t>(tracerCount_) + 1);
    for (int t = 1; t <= tracerCount_; ++t) LinkSubstance(t, table, capacity);
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, kTracerLinkingFailed, "FATAL: tracer grids of ", moduleName_,
             " not linked: ", std::string_view(failure.what()));
  }
}

// Every substance starts at gwini, a concentration, in every domain cell
// (the mixing and the soil read the grid as one), unless read from its file.
void gwflowclass::LinkSubstance(int t, StatisticsTable& table, int capacity) {
  const TracerInfo& tracer = tracers_[static_cast<std::size_t>(t)];
  Substance& s = substances_[static_cast<std::size_t>(t)];
  s.radioactive = tracer.radioactive != 0;
  s.decayFactor =
      s.radioactive ? RadioactiveDecayFactor(tracer, timeStep_ / static_cast<double>(std::max(1, subSteps_))) : 1.0;
  s.layers.resize(static_cast<std::size_t>(settings_.layers) + 1);
  const std::string module4 = Prefix(moduleName_, 4);
  const std::string name3 = Prefix(tracer.name, 3);
  std::span<const int> outputList(outputListCodes_);
  int record = 0;
  for (int n = 1; n <= settings_.layers; ++n) {
    SubstanceLayer& layer = s.layers[static_cast<std::size_t>(n)];
    layer.zones.assign(static_cast<std::size_t>(zones_->zoneCount) + 1, ZoneEntry{});
    for (std::size_t z = 0; z < layer.zones.size() && z < zones_->entries.size(); ++z) {
      layer.zones[z].code = zones_->entries[z].code;
      layer.zones[z].areaFraction = zones_->entries[z].areaFraction;
    }
    layer.statisticFileName = tracer.path + name3 + module4 + std::to_string(n) + "." + tracer.statext;
    layer.statistic = std::make_unique<zonalstatistic>(
        log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(layer.zones), tracer.statcode, kStatisticDecimals,
        layer.statisticFileName, outputDirectory_, outputList.empty() ? outputList : outputList.subspan(1));
    layer.statistic->WriteHeader("tracer concentration for tracer " + std::to_string(t) + " in layer " +
                                     std::to_string(n) + " (" + tracer.name + ") ",
                                 moduleName_, table, capacity);
    record = gridRegistry_->FirstFreeRecord();
    if (record >= GridRegistry::kLastRecord) {
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left ", GridRegistry::kLastRecord);
    }
    layer.fileName = tracer.path + name3 + std::to_string(n) + module4 + "." + tracer.gridext;
    if (settings_.gridReadParameter == 1) {
      ReadGrid(layer.fileName, layer.concentration, 0, true, true, 0.0, true);
      // A negative concentration would carry negative amounts on the flows.
      RequireCellValues(*zoneGrid_, layer.concentration, "grid", layer.fileName, "a concentration must not be negative",
                        error_code::kGridRead, [](double v) { return v >= 0.0; });
    } else {
      layer.concentration = matrix(1, nrows_, 1, ncols_);
      for (int i = 1; i <= nrows_; ++i) {
        for (int j = 1; j <= ncols_; ++j) layer.concentration[i][j] = IsDomainCell(i, j) ? tracer.gwini : nodata_;
      }
    }
    RegisterGrid(record, layer.fileName, &layer.concentration, nullptr, 1,
                 "concstor_tracer_" + std::to_string(t) + "_layer_" + std::to_string(n) + "_" + moduleName_,
                 tracer.gridcode);
    // A grid read from the file of an earlier run is the state to go on
    // from: the soil's set-up leaves it as read.
    (*gridRegistry_)[record].readCode = settings_.gridReadParameter == 1 ? 1 : 0;
    layer.record = record;
  }
  s.mix = matrix(1, nrows_, 1, ncols_);
  const std::string mixName = "concflux_tracer_" + std::to_string(t) + "_" + moduleName_;
  RegisterGrid(record + 1, mixName, &s.mix, nullptr, 1, mixName, 0);
  s.mixRecord = record + 1;
}

void gwflowclass::ReleaseTracerArrays() {
  for (Substance& s : substances_) {
    for (SubstanceLayer& layer : s.layers) {
      if (layer.record > 0) ReleaseGrid(layer.record);
      layer.record = 0;
      free_matrix(layer.concentration);
      if (layer.statistic != nullptr) layer.statistic->ReleaseMemory();
      layer.statistic.reset();
    }
    if (s.mixRecord > 0) ReleaseGrid(s.mixRecord);
    s.mixRecord = 0;
    free_matrix(s.mix);
  }
  substances_.clear();
  teilmodellklasse::ReleaseTracerArrays();
}

void gwflowclass::ResetSubstanceStatistics() {
  for (Substance& s : substances_) {
    for (std::size_t n = 1; n < s.layers.size(); ++n) s.layers[n].statistic->ResetStep();
  }
}

void gwflowclass::DecaySubstances(int n, int row, int column) {
  for (Substance& s : substances_) {
    if (s.radioactive) s.layers[static_cast<std::size_t>(n)].concentration[row][column] *= s.decayFactor;
  }
}

namespace {

// The exchanges of one cell in the sub-step for one substance: m = x v +
// the volume of each exchange times the concentration on its upstream
// side (an outflow takes the cell's own), with the inflows kept apart.
struct CellMixing {
  double mass = 0.0;        // m
  double inflow = 0.0;      // what entered [m3]
  double inflowMass = 0.0;  // what it brought
  double outflow = 0.0;     // what left [m3]

  void Add(double volume, double upstream) {
    mass += volume * upstream;
    if (volume > 0.0) {
      inflow += volume;
      inflowMass += volume * upstream;
    } else {
      outflow -= volume;
    }
  }
};

// The new concentration: m / Rtot (0 without water). Where the outflows
// exceed the water the cell held, its water covers only their part v and
// the rest passes through carrying what entered, so the cell is left with
// the concentration of its inflows; m / Rtot would reach beyond every
// concentration that met in the cell, below 0 among them.
double MixedConcentration(const CellMixing& mixing, double own, double total) {
  if (!(total > 0.0)) return 0.0;
  if (mixing.outflow > own) return mixing.inflowMass / mixing.inflow;
  return mixing.mass / total;
}

}  // namespace

void gwflowclass::MixSubstances(int n, int row, int column, const groundwater::CellVolumes& volumes) {
  if (substances_.empty()) return;
  const GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const double total = volumes.Total();
  const int r = row;
  const int c = column;
  const bool hasAbove = n > 1;
  const bool hasBelow = n < settings_.layers;
  const int zone = (*zoneGrid_)[r][c] >= 0.0 && (*zoneGrid_)[r][c] < static_cast<double>(zones_->codeToPosition.size())
                       ? zones_->codeToPosition[static_cast<std::size_t>((*zoneGrid_)[r][c])]
                       : 0;
  for (std::size_t t = 1; t < substances_.size(); ++t) {
    Substance& s = substances_[t];
    const Matrix& conc = s.layers[static_cast<std::size_t>(n)].concentration;
    const double x = conc[r][c];
    CellMixing mixing;
    mixing.mass = x * volumes.own;
    if (volumes.north != 0.0) mixing.Add(volumes.north, l.flowY[r - 1][c] > 0.0 ? conc[r - 1][c] : x);
    if (volumes.east != 0.0) mixing.Add(volumes.east, l.flowX[r][c] > 0.0 ? x : conc[r][c + 1]);
    if (volumes.south != 0.0) mixing.Add(volumes.south, l.flowY[r][c] > 0.0 ? x : conc[r + 1][c]);
    if (volumes.west != 0.0) mixing.Add(volumes.west, l.flowX[r][c - 1] > 0.0 ? conc[r][c - 1] : x);
    if (hasAbove && volumes.above != 0.0) {
      const double upper = s.layers[static_cast<std::size_t>(n) - 1].concentration[r][c];
      mixing.Add(volumes.above, layers_[static_cast<std::size_t>(n) - 1].leakage[r][c] < 0.0 ? upper : x);
    }
    if (hasBelow && volumes.below != 0.0) {
      const double lower = s.layers[static_cast<std::size_t>(n) + 1].concentration[r][c];
      mixing.Add(volumes.below, l.leakage[r][c] < 0.0 ? x : lower);
    }
    const double mixed = MixedConcentration(mixing, volumes.own, total);
    s.mix[r][c] = mixed;
    s.layers[static_cast<std::size_t>(n)].statistic->AddRowValue(r, c, zone, mixed, 1.0);
  }
}

const Matrix& gwflowclass::Concentration(int tracer, int n) const {
  return substances_.at(static_cast<std::size_t>(tracer)).layers.at(static_cast<std::size_t>(n)).concentration;
}

const zonalstatistic& gwflowclass::SubstanceStatistic(int tracer, int n) const {
  return *substances_.at(static_cast<std::size_t>(tracer)).layers.at(static_cast<std::size_t>(n)).statistic;
}

double gwflowclass::DecayFactor(int tracer) const {
  return substances_.at(static_cast<std::size_t>(tracer)).decayFactor;
}

}  // namespace tavrin
