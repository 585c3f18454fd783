/*
 * Turns what has reached zone 1 of a subbasin into runoff and substance concentrations. The
 * storage outflows kept with the zones are both the result of this step and the state the next one
 * starts from, so GenerateSubbasinRunoff advances them once per step. SubstanceTotalRunoff has to
 * follow it, as it weights concentrations with the flows just stored. StorageContent changes
 * nothing and derives the stored water from the same outflows.
 */
#include "framework/subbasin_runoff.h"

#include <algorithm>
#include <cstddef>

#include "framework/linear_storage.h"

namespace tavrin::soil {

namespace {

double Recession(const RunoffStorageSettings& settings, double kMinutes) {
  return settings.surfaceRoutingActive ? 0.0 : RecessionFactor(settings.stepMinutes, kMinutes);
}

// sx / RelCellSum of zone 1, 0 while the zone holds no weight.
double ZoneOneRunoff(const FlowTimeZoneArray& zones) {
  // Written as a negated comparison so that a NaN weight also gives 0.
  if (zones.size() < 2 || !(zones[1].RelCellSum > 0.0)) return 0.0;
  return zones[1].sx / zones[1].RelCellSum;
}

// One component (direct runoff or interflow) of every substance through its
// storage of recession factor m; water (s = 0) last, since the substances
// mix with its old and new values.
void ReleaseComponent(const std::vector<std::vector<FlowTimeZoneArray>>& zoneArrays, RunoffArrays& released,
                      std::vector<std::vector<double>>& stored, std::size_t i, double m) {
  const std::size_t substances = zoneArrays.size();
  for (std::size_t s = 0; s < substances; ++s) released.tracers[s][i] = ZoneOneRunoff(zoneArrays[s][i]);
  const double input = released.tracers[0][i];
  const double previous = stored[0][i];
  const double K = LinearStorageStep(previous, input, m);
  for (std::size_t s = 1; s < substances; ++s) {
    // Inflow and old content mix by their share of the new outflow: input 4 at concentration 10,
    // previous 2 at concentration 1, m = 0.5 and K = 3 give (20 + 1) / 3 = 7.
    stored[s][i] =
        K > 0.0 ? (input * released.tracers[s][i] * (1.0 - m) + previous * stored[s][i] * m) / K : 0.0;
  }
  stored[0][i] = K;
}

}  // namespace

void GenerateSubbasinRunoff(FlowTimeZones& zones, SoilRunoffTables& tables, int subbasin,
                            const RunoffStorageSettings& settings, double baseflowMean) {
  const auto i = static_cast<std::size_t>(subbasin);
  ReleaseComponent(zones.zoneFZT_QD, tables.QD, zones.QDd, i, Recession(settings, settings.kelsqdMinutes));
  tables.QBb.tracers[0][i] = std::max(0.0, baseflowMean);
  ReleaseComponent(zones.zoneFZT_QI, tables.QI, zones.QIi, i, Recession(settings, settings.kelsqiMinutes));
  const double soilRunoff = zones.QDd[0][i] + zones.QIi[0][i] + tables.QBb.tracers[0][i];
  RunoffArrays& Qg = tables.Qg;
  // Without the mark, Qg still holds the total of an earlier step, which must be overwritten and
  // not added to.
  if (Qg.GlacierRunoffSet(i)) {
    Qg.tracers[0][i] = soilRunoff + Qg.tracers[0][i];
    Qg.glacierRunoffSet[i] = 0;
  } else {
    Qg.tracers[0][i] = soilRunoff;
  }
}

double SubstanceTotalRunoff(const FlowTimeZones& zones, SoilRunoffTables& tables, int substance, int subbasin,
                            double A) {
  // Meant for substances from 1 on: with 0, the next assignment would replace the water's baseflow
  // by A.
  const auto s = static_cast<std::size_t>(substance);
  const auto i = static_cast<std::size_t>(subbasin);
  tables.QBb.tracers[s][i] = A;
  const double QB = tables.QBb.tracers[0][i];
  const double QI = zones.QIi[0][i];
  const double QD = zones.QDd[0][i];
  const double water = QB + QI + QD;
  const double c = water > 0.0 ? (A * QB + QI * zones.QIi[s][i] + QD * zones.QDd[s][i]) / water : 0.0;
  tables.Qg.tracers[s][i] = c;
  return c;
}

double StorageContent(const FlowTimeZones& zones, int subbasin, const RunoffStorageSettings& settings) {
  const auto i = static_cast<std::size_t>(subbasin);
  // The factors must come from the same settings as the release. For m = 0.75 an outflow of 2
  // stands for a content of 6.
  const double m = Recession(settings, settings.kelsqdMinutes);
  const double o = Recession(settings, settings.kelsqiMinutes);
  return LinearStorageContentOf(zones.QDd[0][i], m) + LinearStorageContentOf(zones.QIi[0][i], o);
}

}  // namespace tavrin::soil
