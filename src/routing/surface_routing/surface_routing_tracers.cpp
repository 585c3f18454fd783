// Tracers of surface routing: the concentration c_t of the surface water
// of every cell ("concstor_tracer_<t>_SurfaceRoutingModel") moves with the
// water between the cells; what reaches river cells enters the zones, the
// linear storages mix it, and Qg[t] holds the concentration of the total
// runoff.
//
// A tracer that evaporates is held as a concentration everywhere. One that
// does not is held by the soil (_CONC_QD_, _CONC_QI_) and by silting-up
// (its storage grid) as an amount, concentration times water [c mm]; the
// module converts at those edges and works in concentrations inside.

#include <cmath>
#include <string>

#include "framework/grid_registry.h"
#include "routing/surface_routing/surface_routing.h"

namespace tavrin {

void surfaceroutingclass::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                          int capacity) {
  if (switch_ == 0) return;
  teilmodellklasse::LinkTracerGrids(tracerCount, tracers, table, capacity);
  FlowTravelTimeZones();
  MapCellZones();
  LinkOwnTracerGrids();
  runoff_ = std::make_unique<soil::SoilRunoffTables>(tracerCount_, subbasins_);
  // The soil reads the surface storage in every sub-step unless silting-up
  // gives it its direct runoff instead; then the water left after a call
  // stays for the next call of the step.
  carryWithinStep_ = FindGrid("DirectRunoffSiltingUp") != 0;
  if (section_.readControl == 1) ReadStorageContent();
}

void surfaceroutingclass::LinkOwnTracerGrids() {
  tracerGrids_.clear();
  tracerGrids_.resize(static_cast<std::size_t>(tracerCount_) + 1);  // never resized while linked
  callDecay_.assign(static_cast<std::size_t>(tracerCount_) + 1, 1.0);
  siltingUpGrids_ = true;
  if (tracerCount_ == 0) return;
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerGrids& g = tracerGrids_[static_cast<std::size_t>(t)];
    const std::string n = std::to_string(t);
    g.directRunoff = (*gridRegistry_)[GetGridIndex("_CONC_QD_" + n + "_")].grid;
    g.interflow = (*gridRegistry_)[GetGridIndex("_CONC_QI_" + n + "_")].grid;
    const std::string siltingUp = "concstor_tracer_" + n + "_SiltingUpModel";
    if (const int index = FindGrid(siltingUp); index != 0) {
      g.siltingUp = (*gridRegistry_)[index].grid;
      g.outputIndex = -1;
    } else {
      siltingUpGrids_ = false;
      const int record = FirstFreeRecord(1);
      g.substitute = NewZoneGrid(0.0);
      g.siltingUp = &g.substitute;
      const std::string fileName = (*gridRegistry_)[Tracer(t).concstorIndex].fileName;
      RegisterGrid(record, fileName, &g.substitute, nullptr, 1, siltingUp,
                   tracers_[static_cast<std::size_t>(t)].gridcode);
      g.outputIndex = record;
    }
    g.startOfSubStep = NewZoneGrid(0.0);
  }
  // Silting-up decays the water it keeps; without it the module decays the
  // incoming water, once per step over its nsub calls.
  for (int t = 1; t <= tracerCount_; ++t) {
    if (!siltingUpGrids_ && tracers_[static_cast<std::size_t>(t)].radioactive == 1) {
      callDecay_[static_cast<std::size_t>(t)] = std::pow(Tracer(t).decayFactor, 1.0 / subSteps_);
    }
  }
}

// c_t of the cell's surface water at the start of a call: the soil's
// direct runoff, mixed with the water kept from the previous call.
void surfaceroutingclass::StartCallTracers(int row, int column, double directflow, double carried) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerGrids& g = tracerGrids_[static_cast<std::size_t>(t)];
    const bool amount = CarriesAmount(t);
    double& direct = (*g.directRunoff)[row][column];
    double& kept = (*g.siltingUp)[row][column];
    double cIn = direct;
    if (amount) cIn = directflow > 0.0 ? direct / directflow : 0.0;
    cIn *= callDecay_[static_cast<std::size_t>(t)];
    double cKept = kept;
    if (amount) cKept = carried > 0.0 ? kept / carried : 0.0;
    tracerLinks_[static_cast<std::size_t>(t)].concstor[row][column] = MixConcentration(cKept, cIn, carried, directflow);
    kept = 0.0;
    direct = 0.0;
  }
}

// At the end of a call silting-up's grid takes what stays on the surface
// and the soil's _CONC_QD_ of a river cell what reached it; the zones take
// the amounts of the river cells (the water's weight there is directflow,
// so no nsub) and of the interflow.
void surfaceroutingclass::EndCallTracers(int row, int column, int subbasin, int zone, double weight, bool river) {
  const double storage = (*surfaceStorage_)[row][column];
  const double direct = (*directflow_)[row][column];
  const double interflow = (*interflow_)[row][column];
  const auto b = static_cast<std::size_t>(subbasin);
  const auto z = static_cast<std::size_t>(zone);
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerGrids& g = tracerGrids_[static_cast<std::size_t>(t)];
    const bool amount = CarriesAmount(t);
    double& c = tracerLinks_[static_cast<std::size_t>(t)].concstor[row][column];
    (*g.siltingUp)[row][column] = amount ? c * storage : c;
    c = 0.0;
    double& reached = (*g.directRunoff)[row][column];  // amount of the river cell's direct runoff
    const double riverAmount = river ? reached : 0.0;
    if (river && !amount) reached = direct > 0.0 ? reached / direct : 0.0;
    FlowTimeZoneRecord& qd = flowZones_.zoneFZT_QD[static_cast<std::size_t>(t)][b][z];
    qd.sx += riverAmount * weight;
    qd.n += direct;
    qd.RelCellSum += direct * weight;
    const double qiAmount = amount ? (*g.interflow)[row][column] : (*g.interflow)[row][column] * interflow;
    FlowTimeZoneRecord& qi = flowZones_.zoneFZT_QI[static_cast<std::size_t>(t)][b][z];
    qi.sx += qiAmount * weight;
    qi.n += interflow;
    qi.RelCellSum += interflow * weight;
  }
}

void surfaceroutingclass::TracerTotalRunoff(const ModelDate& date) {
  if (runoff_ == nullptr) return;
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    for (int i = 1; i <= subbasins_; ++i) {
      const double A = runoff_->QBb.tracers[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
      const double c = soil::SubstanceTotalRunoff(flowZones_, *runoff_, t, i, A);
      if (link.statistic != nullptr && static_cast<std::size_t>(i) < link.zones.size()) {
        ZoneEntry& entry = link.zones[static_cast<std::size_t>(i)];
        StepWeight(entry) = 1.0;
        WeightedWeightSum(entry) = 1.0;
        WeightedValueSum(entry) = c;
      }
    }
    if (link.statistic != nullptr) link.statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    const int output = tracerGrids_[static_cast<std::size_t>(t)].outputIndex;
    if (output > 0) WriteGridOutput(output, 1);
  }
}

}  // namespace tavrin
