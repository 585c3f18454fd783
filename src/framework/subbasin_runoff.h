#pragma once

#include "framework/module_exchange.h"
#include "framework/flow_time_zones.h"

// The runoff of a subbasin at the end of a model step: the direct runoff QD
// and the interflow QI that reach the outlet (zone 1 of their flow-time
// zones) pass one linear storage each (retention constants kelsqd and
// kelsqi, m = e^(-step/k); no storage with surface routing), the baseflow
// QBb is the subbasin's mean baseflow but never negative, and the total
// runoff Qg is their sum, plus the glacier runoff where the snow model set
// one in this step. Substances carry the concentrations of the water that
// made them.

namespace tavrin::soil {

// What the soil hands to the other modules, per substance s = 0..T and
// subbasin 1..n; the storage outflows QDd and QIi live with the zones.
struct SoilRunoffTables {
  RunoffArrays QD, QI, QBb, Qg;

  SoilRunoffTables(int substances, int subbasins)
      : QD(substances, subbasins), QI(substances, subbasins), QBb(substances, subbasins), Qg(substances, subbasins) {}
};

struct RunoffStorageSettings {
  double stepMinutes = 0.0;
  double kelsqdMinutes = 0.0;
  double kelsqiMinutes = 0.0;
  bool surfaceRoutingActive = false;
};

// Releases zone 1 of subbasin i through the storages of every substance
// and sets the water's QBb and Qg (baseflowMean: the step's mean baseflow
// of the subbasin); clears the glacier-runoff mark of i after adding to it.
void GenerateSubbasinRunoff(FlowTimeZones& zones, SoilRunoffTables& tables, int i,
                            const RunoffStorageSettings& settings, double baseflowMean);

// The concentration of substance s in the total runoff of subbasin i, from
// its baseflow concentration A and the concentrations after the storages;
// stores A as QBb[s][i] and returns Qg[s][i].
double SubstanceTotalRunoff(const FlowTimeZones& zones, SoilRunoffTables& tables, int s, int i, double A);

// The water the storages of subbasin i hold [mm]: m/(1 - m) QDd + o/(1 - o) QIi.
double StorageContent(const FlowTimeZones& zones, int i, const RunoffStorageSettings& settings);

}  // namespace tavrin::soil
