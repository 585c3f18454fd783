#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/unit_conversions.h"
#include "framework/zone_copy.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr int kRiverDecimals = 7;
constexpr int kSubstanceDecimals = 99;
constexpr int kEntryDateBytes = 32;  // the date part of one single-point entry
constexpr double kMinutesPerDay = 1440.0;
constexpr double kOneOverLn2 = 1.442695041111;

// "<path><name, 3 characters><part, 5 characters>.<extension>"
std::string SubstanceFileName(const TracerInfo& tracer, std::string_view part, std::string_view extension) {
  return tracer.path + tracer.name.substr(0, 3) + std::string(part.substr(0, 5)) + "." + std::string(extension);
}

std::string Numbered(const char* format, int t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, t);
  return buffer;
}

}  // namespace

// The flow-time zones, the substances' stacks, files and grids, the
// exchange with groundwater and the rivers, and the runoff tables with the
// first total runoff.
void unsatzonmodellklasse::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                           int capacity) {
  if (switch_ == 0) return;
  try {
    tracerCount_ = tracerCount < 1 ? 0 : tracerCount;
    FlowTravelTimeZones();
    if (tracerCount_ > 0) LinkSubstances(tracers, table, capacity);
    if (groundwaterFlag != 0) LinkGroundwaterGrids(table, capacity);
    if (tracerCount_ > 0) SetFirstSubstanceValues();
    // A warm start replaces the zone states set up above.
    ReadStorageContent();
    CreateRunoffArrays();
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": substance set-up failed (",
             std::string_view(failure.what()), ")");
  }
}

// With groundwater: the river grids, the exchange statistics and grids,
// the groundwater model's grids and the river exchange records.
void unsatzonmodellklasse::LinkGroundwaterGrids(StatisticsTable& table, int capacity) {
  using namespace soil;
  GroundwaterLinks& gw = groundwaterLinks_;
  auto grid = [&](std::string_view name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  LinkRiverExchange();
  const auto& st = settings_.statistics;
  CreateStatistic(kGwin, st[kGwinStat], "re-infiltration from rivers [mm per Zone]", kRiverDecimals, table, capacity);
  CreateStatistic(kGwex, st[kGwexStat],
                  "base flow (exfiltration into rivers, only with gw-module active) [mm per Zone]", kRiverDecimals,
                  table, capacity);
  Register(own_.riverInfiltration, settings_.grids[kGwinGrid], "river_infiltration");
  Register(own_.riverExfiltration, settings_.grids[kGwexGrid], "river_exfiltration");
  for (int t = 1; t <= SubstanceCount(); ++t) {
    const int record = GetGridIndex(Numbered("concstor_tracer_%d_layer_1_groundwater_flow", t));
    Substance(t).groundwater = (*gridRegistry_)[record].grid;
    Substance(t).groundwaterRead = (*gridRegistry_)[record].readCode >= 1;
  }
  gw.aquiferThickness = grid("aquifer_thickness_1");
  gw.storageCoefficient = grid("gw_storage_coeff_1");
}

void unsatzonmodellklasse::LinkSubstances(std::span<const TracerInfo> tracers, StatisticsTable& table, int capacity) {
  if (tracers.size() <= static_cast<std::size_t>(tracerCount_)) {
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": ", tracerCount_,
             " substances to link, but only ", static_cast<long long>(tracers.size()) - 1, " defined!");
  }
  tracers_ = tracers;
  substances_.clear();
  substances_.resize(static_cast<std::size_t>(tracerCount_) + 1);
  for (int t = 1; t <= tracerCount_; ++t) LinkSubstance(t, table, capacity);
  LinkSubstanceRunoffs();
}

// What the collection of every sub-step reads and fills for each substance.
void unsatzonmodellklasse::LinkSubstanceRunoffs() {
  substanceRunoff_.assign(substances_.size(), soil::SubstanceRunoff{});
  for (int t = 1; t <= SubstanceCount(); ++t) {
    SoilSubstance& s = Substance(t);
    soil::SubstanceRunoff& view = substanceRunoff_[static_cast<std::size_t>(t)];
    view.heldAsConcentration = SubstanceDefinition(t).evaporating == 1;
    view.directflowConcentration = &s.directflowConcentration;
    view.interflowConcentration = &s.interflowConcentration;
    view.layers = &s.stack;
    view.baseflow = &s.zones;
  }
}

// The decay factor, zone records and statistics, the input grid, the point
// file, the stack and the runoff grids of substance t.
void unsatzonmodellklasse::LinkSubstance(int t, StatisticsTable& table, int capacity) {
  const TracerInfo& tracer = SubstanceDefinition(t);
  SoilSubstance& s = Substance(t);
  if (tracer.radioactive == 1) {
    const double subStepDays = timeStep_ / std::max(1, subSteps_) / kMinutesPerDay;
    s.decayFactor = std::exp(-subStepDays / (kOneOverLn2 * tracer.half_time));
  }
  s.zones = ZeroedZoneCopy(soilModelZones);
  s.statisticFileName = SubstanceFileName(tracer, moduleName_, tracer.statext);
  std::span<const int> outputList(outputListCodes_);
  s.statistic = std::make_unique<zonalstatistic>(
      log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(s.zones), tracer.statcode, kSubstanceDecimals,
      s.statisticFileName, outputDirectory_, outputList.empty() ? outputList : outputList.subspan(1));
  s.statistic->WriteHeader("tracer concentration for tracer " + std::to_string(t) + " (" + tracer.name + ") ",
                           moduleName_, table, capacity);
  const std::string input = Numbered("concflux_tracer_%1d_", t);
  const int inputRecord =
      GetOneOfFourGrids(input + "interception_model", input + "snow_model", input + "irrigation", input + "input");
  s.input = (*gridRegistry_)[inputRecord].grid;
  // The concentration given with the water input: one below 0 (or nodata
  // taken as one) would carry negative amounts into the soil.
  if ((*gridRegistry_)[inputRecord].internalName == input + "input") {
    RequireCellValues(*soilZoneGrid_, *s.input, "grid", (*gridRegistry_)[inputRecord].fileName,
                      "an input concentration must not be negative", error_code::kGridRead,
                      [](double v) { return v >= 0.0; });
  }
  if (settings_.controlRow >= 1) CreateSubstancePointFile(t);

  const int record = gridRegistry_->FirstFreeRecord();
  if (record > GridRegistry::kLastUsableRecord) {
    FailWith(log_, error_code::kNoFreeGrid,
             "FATAL: no free grid left. please contact the author to set the number of grids to a larger value ",
             GridRegistry::kLastRecord);
  }
  CreateSubstanceStack(t, record);
  const int siltingUp = FindGrid(Numbered("concflux_tracer_%d_SiltingUpModel", t));
  s.siltingUp = siltingUp != 0 ? (*gridRegistry_)[siltingUp].grid : nullptr;
  RegisterRunoffConcentrations(t, record);
}

// The buffer of the control cell's substance values (levels 0..n) and the
// header of its file: the name of the substance stands for the caption.
void unsatzonmodellklasse::CreateSubstancePointFile(int t) {
  const TracerInfo& tracer = SubstanceDefinition(t);
  SinglePointBuffer& buffer = Substance(t).point;
  buffer.fileName = SubstanceFileName(tracer, "point", tracer.statext);
  buffer.valuesPerEntry = nlayers_ + 1;
  buffer.capacity = std::max(
      1, kStatisticsBufferBytes / (static_cast<int>(sizeof(double)) * buffer.valuesPerEntry + kEntryDateBytes));
  buffer.used = 0;
  buffer.dates.assign(static_cast<std::size_t>(buffer.capacity), ModelDate{});
  buffer.values.assign(static_cast<std::size_t>(buffer.capacity) * static_cast<std::size_t>(buffer.valuesPerEntry),
                       0.0);
  char caption[160];
  std::snprintf(caption, sizeof caption, "YY\tMM\tDD\tHH\t%s[%d][%d]", tracer.name.c_str(), settings_.controlRow,
                settings_.controlColumn);
  std::string header = caption;
  for (int k = 1; k <= nlayers_; ++k) header += Numbered("[%d]\t", k);
  header += "\n";
  FileHandle file(buffer.fileName, "wt");
  if (file) std::fputs(header.c_str(), file.get());
  if (!file || !file.Close()) {
    FailWith(log_, error_code::kUnsatzonTracerFile, "FATAL: error opening tracer concentration file ", buffer.fileName);
  }
}

// A warm start continues from amounts and concentrations of 0 or more, in
// the surface store (level 0) and every layer.
void unsatzonmodellklasse::CheckSubstanceStack(const SoilSubstance& s) const {
  const FailingCell c =
      FirstFailingLevel(*soilZoneGrid_, s.stack, 0, nlayers_, [](double value, int, int, int) { return value >= 0.0; });
  if (c.row == 0) return;
  FailWith(log_, error_code::kUnsatzonStackLevels, "FATAL: error in the stack ", s.stackFileName, " for ", moduleName_,
           ": the substance of level ", c.level, " must not be negative, read ", s.stack[c.row][c.column][c.level],
           " in row ", c.row, ", col ", c.column);
}

// The stack of substance t, read from its file for a start from state
// grids, else from the initial concentrations of soil water (above the
// groundwater layer G) and groundwater (levels G..n); a substance that
// does not evaporate is held as an amount per m2.
void unsatzonmodellklasse::CreateSubstanceStack(int t, int record) {
  const TracerInfo& tracer = SubstanceDefinition(t);
  SoilSubstance& s = Substance(t);
  s.stackFileName = SubstanceFileName(tracer, moduleName_, tracer.gridext);
  s.grid = DomainGrid(0.0);
  if (settings_.readgrid == 1) {
    const int levels = ReadStack(s.stackFileName, s.stack);
    if (levels != nlayers_) {
      FailWith(log_, error_code::kUnsatzonStackLevels, "FATAL: wrong number of levels in stack ", s.stackFileName,
               " (there are ", levels, " levels, it must be ", nlayers_);
    }
    CheckSubstanceStack(s);
  } else {
    s.stack = d3_matrix(1, nrows_, 1, ncols_, nlayers_);
    const bool amount = tracer.evaporating != 1;
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        double* levels = s.stack[i][j];
        if ((*soilZoneGrid_)[i][j] == nodata_) {
          for (int l = 1; l <= nlayers_; ++l) levels[l] = nodata_;
          continue;
        }
        const SoilTableEntry& soil = SoilOfCell(i, j);
        const double G = std::trunc(own_.groundwaterLevel.grid[i][j]);
        for (int l = 1; l <= nlayers_; ++l) {
          const double c = l < G ? tracer.soilini : tracer.gwini;
          levels[l] = amount ? own_.theta.stack[i][j][l] * kMmPerM * soil.thickness[l] * c : c;
        }
      }
    }
  }
  const std::string name = Numbered("concstor_tracer_%d_", t) + moduleName_;
  RegisterGrid(record, s.stackFileName, &s.grid, &s.stack, nlayers_, name, tracer.gridcode);
  (*gridRegistry_)[record].keepGrid = 1;
  s.record = record;
}

// The concentrations of direct runoff and interflow that surface routing
// reads; never written.
void unsatzonmodellklasse::RegisterRunoffConcentrations(int t, int record) {
  SoilSubstance& s = Substance(t);
  s.directflowConcentration = DomainGrid(0.0);
  s.interflowConcentration = DomainGrid(0.0);
  const std::string direct = Numbered("_CONC_QD_%i_", t);
  const std::string inter = Numbered("_CONC_QI_%i_", t);
  RegisterGrid(record + 1, direct, &s.directflowConcentration, nullptr, 1, direct, 0);
  s.directflowRecord = record + 1;
  RegisterGrid(record + 2, inter, &s.interflowConcentration, nullptr, 1, inter, 0);
  s.interflowRecord = record + 2;
}

// The value of substance t at the groundwater layer of the cell: as stored
// for a substance held as concentration, else amount / water of the layer,
// limited by a positive max_conc.
double unsatzonmodellklasse::FirstSubstanceValue(int t, int row, int column) const {
  const TracerInfo& tracer = SubstanceDefinition(t);
  const SoilSubstance& s = Substance(t);
  const int G = std::clamp(static_cast<int>(std::trunc(own_.groundwaterLevel.grid[row][column])), 1, nlayers_);
  const double stored = s.stack[row][column][G];
  if (tracer.evaporating == 1) return stored;
  const double water = own_.theta.stack[row][column][G] * kMmPerM * SoilOfCell(row, column).thickness[G];
  double v = stored / water;
  if (tracer.max_conc > 0.0 && v > tracer.max_conc) v = tracer.max_conc;
  return v;
}

// The groundwater starts from the soil's value at its table, unless it
// read its own concentrations of an earlier run: they went on mixing
// laterally after the soil's last sub-step, so the soil's value would
// set them back.
void unsatzonmodellklasse::SetFirstSubstanceValues() {
  for (int t = 1; t <= SubstanceCount(); ++t) {
    SoilSubstance& s = Substance(t);
    Matrix* groundwater = s.groundwaterRead ? nullptr : s.groundwater;
    ForEachDomainCell([&](int i, int j) {
      const double v = FirstSubstanceValue(t, i, j);
      s.grid[i][j] = v;
      if (groundwater != nullptr) (*groundwater)[i][j] = v;
    });
  }
}

void unsatzonmodellklasse::ReleaseSubstances() {
  for (std::size_t t = 1; t < substances_.size(); ++t) {
    SoilSubstance& s = substances_[t];
    for (int record : {s.record, s.directflowRecord, s.interflowRecord}) {
      if (record > 0) ReleaseGrid(record);
    }
    if (s.statistic != nullptr) s.statistic->ReleaseMemory();
  }
  substanceRunoff_.clear();
  substances_.clear();
  runoff_.reset();
  riverRecords_.reset();
  groundwaterLinks_ = GroundwaterLinks{};
}

}  // namespace tavrin
