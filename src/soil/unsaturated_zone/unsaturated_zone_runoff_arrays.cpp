/*
 * Builds the runoff tables of the subbasins, fills Qg with the first baseflow and hands the tables
 * out. CreateRunoffArrays has to run before the four getters, which share RunoffTable and report
 * an error while the tables do not exist. In Qg, row 0 holds the water flow and the rows from 1
 * the substances; the second index is the subbasin position, counted from 1.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "framework/fatal_error.h"
#include "framework/zone_copy.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {
constexpr char kNotLinked[] = " not initialized (may be, tracer module not linked? -> programmers error!)";
}  // namespace

// The pointer to member picks the table, so one set of checks serves all four getters. A module
// that is switched off answers with null instead of an error, which callers have to expect.
RunoffArrays* unsatzonmodellklasse::RunoffTable(RunoffArrays soil::SoilRunoffTables::*table, const char* name) {
  if (switch_ == 0) return nullptr;
  if (runoff_ == nullptr) {
    FailWith(log_, error_code::kUnsatzonRunoffArrays, "FATAL: ", std::string_view(name), kNotLinked);
  }
  RunoffArrays& arrays = (*runoff_).*table;
  if (arrays.tracers.empty()) {
    FailWith(log_, error_code::kUnsatzonRunoffArrays, "FATAL: ", std::string_view(name), "[0]", kNotLinked);
  }
  return &arrays;
}

RunoffArrays* unsatzonmodellklasse::GetQg() { return RunoffTable(&soil::SoilRunoffTables::Qg, "Qg"); }
RunoffArrays* unsatzonmodellklasse::GetQBb() { return RunoffTable(&soil::SoilRunoffTables::QBb, "QBb"); }
RunoffArrays* unsatzonmodellklasse::GetQD() { return RunoffTable(&soil::SoilRunoffTables::QD, "QD"); }
RunoffArrays* unsatzonmodellklasse::GetQI() { return RunoffTable(&soil::SoilRunoffTables::QI, "QI"); }

soil::RunoffStorageSettings unsatzonmodellklasse::StorageSettings(int subbasin) const {
  soil::RunoffStorageSettings s;
  s.stepMinutes = timeStep_;
  s.kelsqdMinutes = settings_.subbasins.kelsqd[subbasin];
  s.kelsqiMinutes = settings_.subbasins.kelsqi[subbasin];
  s.surfaceRoutingActive = surfaceRoutingActive_;
  return s;
}

// The runoff tables, and the first total runoff: the baseflow of every
// cell (its own from the table depth without a groundwater model),
// area-weighted per subbasin, with the substance values the cells start
// with. The sums are the set-up's own; the module's zone table stays as
// ranked.
void unsatzonmodellklasse::CreateRunoffArrays() {
  const int n = soilModelZones.zoneCount;
  runoff_ = std::make_unique<soil::SoilRunoffTables>(tracerCount_, n);
  const auto slots = static_cast<std::size_t>(n) + 1;
  const auto substances = static_cast<std::size_t>(tracerCount_) + 1;
  std::vector<double> value(slots, 0.0), weight(slots, 0.0);
  std::vector<std::vector<double>> substanceValue(substances, std::vector<double>(slots, 0.0));
  std::vector<std::vector<double>> substanceWeight(substances, std::vector<double>(slots, 0.0));
  const soil::SubbasinParameters& p = settings_.subbasins;
  Matrix& baseflow = own_.baseflow.grid;
  ForEachDomainCell([&](int r, int c) {
    const int i = ZonePositionOfCode(soilModelZones, (*soilZoneGrid_)[r][c]);
    if (i <= 0) return;
    const auto z = static_cast<std::size_t>(i);
    // An exponent of -1 gives about 0.37 Q0, and kelsqlat 0 leaves Q0 unchanged. With a
    // groundwater model the value already in the grid is used.
    if (groundwaterFlag == 0) baseflow[r][c] = p.Q0[z] * std::exp(own_.groundwaterDistance.grid[r][c] * p.kelsqlat[z]);
    const double b = baseflow[r][c];
    const double w = cellWeights_ != nullptr ? (*cellWeights_)[r][c] : 1.0;
    value[z] += w * b;
    weight[z] += w;
    for (std::size_t t = 1; t < substances; ++t) {
      // Substances are weighted by area times flow, which gives the value of the mixed water:
      // equal areas with flows 1 and 3 and values 10 and 2 yield (10 + 6) / 4 = 4.
      substanceValue[t][z] += w * b * FirstSubstanceValue(static_cast<int>(t), r, c);
      substanceWeight[t][z] += w * b;
    }
  });
  RunoffArrays& Qg = runoff_->Qg;
  for (std::size_t z = 1; z < slots; ++z) {
    // A subbasin without cells has weight 0 and gets 0 instead of a division by zero.
    Qg.tracers[0][z] = weight[z] != 0.0 ? value[z] / weight[z] : 0.0;
    for (std::size_t t = 1; t < substances; ++t) {
      Qg.tracers[t][z] = substanceWeight[t][z] > 0.0 ? substanceValue[t][z] / substanceWeight[t][z] : 0.0;
    }
  }
}

}  // namespace tavrin
