/*
 * Prepares the irrigation sub-model for its time steps and takes it down again. Construction reads
 * the rule count and statistic settings, resolves the shared grids and then builds the two
 * statistics and the withdrawal table. Other modules afterwards hand in pointers, which are stored
 * without taking ownership. These setters test only the switch, so they also store and check
 * pointers during spin-up, whereas tracer linking and flushing require Working(). Tracer grids
 * have to be linked before the soil's tracer stores, since both use the tracer count.
 */
#include "soil/irrigation/irrigation.h"

#include <algorithm>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/zone_copy.h"

// Construction, hand-overs, tracers, flushing and release of irrigation;
// the step is irrigation_time_step.cpp.

namespace tavrin {

namespace {

constexpr std::string_view kUnitName = "irrigate";
constexpr int kStatisticDecimals = 4;
// The order follows the Origin enum, groundwater at 0 and surface water at 1, because names,
// codes, zone records and statistics share that index.
constexpr std::array<const char*, 2> kStatisticTitles = {"irrigation water amount from groundwater [mm]",
                                                         "irrigation water amount from  surface water [mm]"};
constexpr std::string_view kStatisticLabel = "Name des GWSTANDstatfiles fuer ";
constexpr std::string_view kNeedsRouting = "FATAL: if irrigation is modelled, also routing has to be modelled!";

}  // namespace

irrigationclass::irrigationclass(DiagnosticLog* log, StatisticsTable& table, int capacity,
                                 const SubModelSettings& settings, const IrrigationTable* rules)
    : teilmodellklasse(log, "irrigation", settings, 0, true), rules_(rules) {
  // When the module is off or spinning up, the members keep their defaults: no grids are looked up
  // and both statistics stay null.
  if (!Working()) return;
  try {
    // A ModelError passes through unchanged and so keeps its specific code; other standard
    // exceptions are logged and reported under the general construction code.
    Construct(table, capacity);
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kIrrigationConstruction, "FATAL: ", moduleName_, ": construction failed (",
             std::string_view(failure.what()), ")");
  }
}

void irrigationclass::Construct(StatisticsTable& table, int capacity) {
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  ruleCount_ = rules_ != nullptr ? IrrigationRuleCount(*rules_) : 0;
  // A table shorter than its count selects only the entries it holds.
  if (rules_ != nullptr) ruleCount_ = std::max(0, std::min(ruleCount_, static_cast<int>(rules_->size()) - 1));
  // Entry 0 of the table is not counted as a rule. A stated count of 12 with a table of 10 entries
  // gives 9 rules and a limit of 10.0; an empty or missing table gives 0 rules and a limit of 1.0.
  ruleLimit_ = static_cast<double>(ruleCount_) + 1.0;
  subbasins_ = zones_ != nullptr ? zones_->zoneCount : 0;
  std::string rest;
  for (std::size_t s = 0; s < statisticNames_.size(); ++s) {
    // The entries are read in file order, groundwater first, so this loop must keep the index
    // order.
    ReadTwoValues(controlFile_, statisticNames_[s], statisticCodes_[s], kStatisticLabel, rest);
  }
  // The control file is read whole when it is opened, so closing it
  // cannot fail here.
  controlFile_.Close();
  LookUpGrids();
  CreateStatistics(table, capacity);
}

void irrigationclass::LookUpGrids() {
  auto grid = [this](std::string_view name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  precipitation_ = grid("precipitation");
  codes_ = grid("irrigation_codes");
  amountsIndex_ = GetGridIndex("irrigation_amounts");
  amounts_ = (*gridRegistry_)[amountsIndex_].grid;
  maxPumping_ = grid("Max_Pumping");
  rootZoneTheta_ = grid("SB_1_grid");
  thetaLow_ = grid("SBLOW_grid");
  thetaHigh_ = grid("SBHIGH_grid");
  etrToEtp_ = grid("ETR2ETP");
  rootDepth_ = grid("root_depth1");
  // The subbasins are the zones of the soil model's zone grid.
  const int soilZones = FindGrid("zonegrid_soilmodel");
  // Index 0 means the grid was not found; this lookup is optional, and zoneGrid_ then keeps its
  // earlier value.
  if (soilZones != 0) zoneGrid_ = (*gridRegistry_)[soilZones].grid;
}

void irrigationclass::CreateStatistics(StatisticsTable& table, int capacity) {
  std::span<const int> outputList(outputListCodes_);
  // Element 0 of the list is dropped before it is passed on. The emptiness test is needed because
  // subspan(1) on an empty span is undefined.
  if (!outputList.empty()) outputList = outputList.subspan(1);
  withdrawals_ = WithdrawalTable(subbasins_);
  const std::vector<ZoneEntry> copy = ZeroedZoneCopy(*zones_);
  // The copy stops at the shorter of the two lists, so neither is overrun.
  for (std::size_t i = 0; i < copy.size() && i < withdrawals_.records.size(); ++i) withdrawals_.records[i] = copy[i];
  for (std::size_t s = 0; s < statistics_.size(); ++s) {
    // Each statistic gets its own zone records and works on them through a span. The vector must
    // be filled before the span is made and must not be reallocated while the statistic exists.
    statisticZones_[s] = copy;
    statistics_[s] = std::make_unique<zonalstatistic>(
        log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(statisticZones_[s]), statisticCodes_[s],
        kStatisticDecimals, statisticNames_[s], outputDirectory_, outputList);
    statistics_[s]->WriteHeader(kStatisticTitles[s], moduleName_, table, capacity);
  }
}

void irrigationclass::SetQg(RunoffArrays* runoff) {
  if (switch_ == 0) return;
  runoff_ = runoff;
}

// With the SpinUp switch on the module builds no table: routing then has no
// demand to take.
WithdrawalTable* irrigationclass::GetWithdrawalTable() { return Working() ? &withdrawals_ : nullptr; }

void irrigationclass::SetRiverExchangeRecords(RiverExchangeRecords* records) {
  if (switch_ == 0) return;
  riverExchange_ = records;
}

void irrigationclass::SetMaxIrrigationArrays(IrrigationAvailability* fromRivers,
                                             IrrigationAvailability* fromReservoirs) {
  // Both pointers are checked before either is stored, so a failed call leaves the previous pair
  // in place.
  if (switch_ == 0) return;
  if (fromRivers == nullptr)
    FailWith(log_, error_code::kIrrigationNeedsRouting, kNeedsRouting, "\n(Adress of array maxirrig[] is NULL\n");
  if (fromReservoirs == nullptr)
    FailWith(log_, error_code::kIrrigationNeedsRouting, kNeedsRouting,
             "\n(Adress of array maxirrigFromReservoirs[] is NULL\n");
  maxIrrigation_ = fromRivers;
  maxIrrigationFromReservoirs_ = fromReservoirs;
}

void irrigationclass::SetRoutingTargets(const RoutingTargets* targets) {
  if (switch_ == 0) return;
  if (targets == nullptr) {
    FailWith(log_, error_code::kIrrigationNeedsRouting, kNeedsRouting, " ",
             "\n(Adress of array routing-target is NULL)\n");
  }
  routingTargets_ = targets;
}

void irrigationclass::SetAbfrel(const AreaFractions* areas) {
  if (switch_ == 0) return;
  if (areas == nullptr)
    FailWith(log_, error_code::kIrrigationNeedsRouting, kNeedsRouting, " \n(Adress of array abfrel is NULL)\n");
  areas_ = areas;
}

void irrigationclass::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                      int capacity) {
  if (!Working()) return;
  // The base class call comes first because the tracerCount_ read below belongs to the base
  // class's tracer setup.
  teilmodellklasse::LinkTracerGrids(tracerCount, tracers, table, capacity);
  // The extra slot lets tracers be indexed from 1: three tracers need four slots, and slot 0 stays
  // null.
  tracerInput_.assign(static_cast<std::size_t>(tracerCount_) + 1, nullptr);
  for (int t = 1; t <= tracerCount_; ++t) {
    const int index = GetGridIndex("concflux_tracer_" + std::to_string(t) + "_input");
    tracerInput_[static_cast<std::size_t>(t)] = (*gridRegistry_)[index].grid;
  }
}

void irrigationclass::LinkUnsatzonTracerStores() {
  // Without tracers the list stays as it is, and no grid is looked up.
  if (!Working() || tracerCount_ < 1) return;
  soilStores_.assign(static_cast<std::size_t>(tracerCount_) + 1, nullptr);
  for (int t = 1; t <= tracerCount_; ++t) {
    const int index = GetGridIndex("concstor_tracer_" + std::to_string(t) + "_unsatzon_model");
    soilStores_[static_cast<std::size_t>(t)] = (*gridRegistry_)[index].grid;
  }
}

void irrigationclass::FlushStatistics() {
  if (!Working()) return;
  for (auto& statistic : statistics_) {
    // Statistics are null once ReleaseMemory has run, so a later flush passes over them.
    if (statistic != nullptr) statistic->WriteBuffer();
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->WriteBuffer();
  }
}

void irrigationclass::ReleaseTracerArrays() {
  if (!Working()) return;
  teilmodellklasse::ReleaseTracerArrays();
  // Only the pointer lists are emptied; the grids they refer to belong to other modules.
  soilStores_.clear();
  tracerInput_.clear();
}

void irrigationclass::ReleaseMemory() {
  if (spinUp_ == 1) return;
  if (switch_ > 0 && !released_) {
    // The flag limits the release of the statistics to the first call, while the base class
    // release below is reached on repeated calls too.
    released_ = true;
    for (auto& statistic : statistics_) {
      if (statistic != nullptr) statistic->ReleaseMemory();
      statistic.reset();
    }
  }
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
