// Tracer linking and the concentration formulas of the sub-model base.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/sub_model_base.h"

namespace tavrin {

namespace error_code {
inline constexpr int kTracerLinking = 103;  // linking failed for a reason without a code of its own
}  // namespace error_code

namespace {

constexpr int kStatisticDecimals = 99;

}  // namespace

// Positions count from 1 in both arrays, so the span must hold one element more than there are
// tracers: three tracers need at least four elements. tracers_ only views the caller's records,
// which must outlive the links.
void teilmodellklasse::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                       int capacity) {
  tracerCount_ = tracerCount < 1 ? 0 : tracerCount;
  // An inactive module links nothing: the modules downstream would take
  // its flux grid for the concentration of water it never passes on.
  if (tracerCount_ == 0 || zones_ == nullptr || switch_ == 0) {
    tracerCount_ = 0;
    return;
  }
  try {
    if (tracers.size() <= static_cast<std::size_t>(tracerCount_)) {
      FailWith(log_, error_code::kTracerLinking, "FATAL: ", moduleName_, ": ", tracerCount_,
               " tracers to link, but only ", static_cast<long long>(tracers.size()) - 1, " defined!");
    }
    tracers_ = tracers;
    tracerLinks_.clear();
    // Sized once before the loop, because LinkTracer hands out addresses of matrices inside the
    // elements; growing the vector later could move them.
    tracerLinks_.resize(static_cast<std::size_t>(tracerCount_) + 1);
    for (int n = 1; n <= tracerCount_; ++n) {
      LinkTracer(n, table, capacity);
    }
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kTracerLinking, "FATAL: tracer grids of ", moduleName_,
             " not linked: ", std::string_view(failure.what()));
  }
}

void teilmodellklasse::LinkTracer(int n, StatisticsTable& table, int capacity) {
  const TracerInfo& tracer = tracers_[static_cast<std::size_t>(n)];
  TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
  // Each module decays with its own time step; the shared record stays as read.
  link.decayFactor = RadioactiveDecayFactor(tracer, timeStep_);
  // Copied before the statistic is built, which receives a span over link.zones and so needs it at
  // its final size.
  CopyZonesForTracer(link);

  link.statisticFileName = TracerFileName(tracer, moduleName_, tracer.statext);
  // Element 0 of the code list is not handed on. An empty list goes through as it is, since
  // subspan(1) would be undefined on it.
  std::span<const int> outputList(outputListCodes_);
  link.statistic = std::make_unique<zonalstatistic>(
      log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(link.zones), tracer.statcode, kStatisticDecimals,
      link.statisticFileName, outputDirectory_, outputList.empty() ? outputList : outputList.subspan(1));
  link.statistic->WriteHeader("tracer concentration for tracer " + std::to_string(n) + " (" + tracer.name + ") ",
                              moduleName_, table, capacity);

  // Searched again for each tracer, after the grids of the one before have been registered; the
  // flux grid takes the record right behind the stored one.
  const int record = FreeRecordForTracer();
  link.concentrationFileName = TracerFileName(tracer, moduleName_, tracer.gridext);
  CreateStoredConcentration(link, tracer, n, record);
  CreateFluxConcentration(link, n, record + 1);
}

// Needs zones_ to be set, which LinkTracerGrids checks. Only code and areaFraction are taken over,
// entry 0 included; the other fields, and entries the source lacks, start from the ZoneEntry
// defaults.
void teilmodellklasse::CopyZonesForTracer(TracerLink& link) const {
  const std::size_t count = static_cast<std::size_t>(zones_->zoneCount) + 1;
  link.zones.assign(count, ZoneEntry{});
  for (std::size_t k = 0; k < count && k < zones_->entries.size(); ++k) {
    link.zones[k].code = zones_->entries[k].code;
    link.zones[k].areaFraction = zones_->entries[k].areaFraction;
  }
}

int teilmodellklasse::FreeRecordForTracer() {
  const int record = gridRegistry_ != nullptr ? gridRegistry_->FirstFreeRecord() : GridRegistry::kLastRecord;
  // Strictly below the last record, because the caller also uses record + 1. Without a registry
  // the last record stands in, which leads straight to the failure.
  if (record < GridRegistry::kLastRecord) return record;
  FailWith(log_, error_code::kNoFreeGrid,
           "FATAL: no free grid left. Please contact the author to set the number of available grids to a larger "
           "value ",
           GridRegistry::kLastRecord);
}

std::string teilmodellklasse::TracerGridName(const char* kind, int n) const {
  return std::string(kind) + "_tracer_" + std::to_string(n) + "_" + moduleName_;
}

void teilmodellklasse::CreateStoredConcentration(TracerLink& link, const TracerInfo& tracer, int n, int record) {
  const std::string name = TracerGridName("concstor", n);
  if (readStorageGrids_ == 1) {
    ReadGrid(link.concentrationFileName, link.concstor, 1, true, true, 0.0, true);
    RegisterGrid(record, link.concentrationFileName, &link.concstor, nullptr, 1, name, tracer.gridcode);
    link.concstorIndex = record;
    return;
  }
  link.concstor = matrix(1, nrows_, 1, ncols_);
  RegisterGrid(record, link.concentrationFileName, &link.concstor, nullptr, 1, name, tracer.gridcode);
  link.concstorIndex = record;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      const bool outside = zoneGrid_ != nullptr && (*zoneGrid_)[i][j] == nodata_;
      link.concstor[i][j] = outside ? nodata_ : 0.0;
    }
  }
}

// The flux concentration is never written; the module fills it each step.
void teilmodellklasse::CreateFluxConcentration(TracerLink& link, int n, int record) {
  link.concflux = matrix(1, nrows_, 1, ncols_);
  RegisterGrid(record, link.concentrationFileName, &link.concflux, nullptr, 1, TracerGridName("concflux", n), 0);
  link.concfluxIndex = record;
}

void teilmodellklasse::ReleaseTracerArrays() {
  // The size check covers a linking that failed after the count was set but before the links were
  // sized.
  for (int n = 1; n <= tracerCount_ && static_cast<std::size_t>(n) < tracerLinks_.size(); ++n) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
    // The registry lets go of a grid before its memory is freed, since the record was given the
    // matrix's address.
    if (link.concstorIndex > 0) ReleaseGrid(link.concstorIndex);
    free_matrix(link.concstor);
    if (link.concfluxIndex > 0) ReleaseGrid(link.concfluxIndex);
    free_matrix(link.concflux);
    if (link.statistic != nullptr) link.statistic->ReleaseMemory();
  }
  tracerLinks_.clear();
  tracers_ = {};
  tracerCount_ = 0;
}

double teilmodellklasse::TracerMass(double concentration, double volume) const { return concentration * volume; }

// Volume-weighted mean: concentrations 2 and 4 in volumes 1 and 3 give 14 / 4 = 3.5. Two empty
// volumes give 0 instead of a division by zero.
double teilmodellklasse::MixConcentration(double concA, double concB, double volA, double volB) const {
  const double volume = volA + volB;
  if (volume == 0.0) return 0.0;
  return (concA * volA + concB * volB) / volume;
}

// The loss takes water but no tracer, so the mass stays in what remains: concentration 2 in volume
// 10 with a loss of 2 gives 20 / 8 = 2.5. A loss of exactly the whole volume gives 0.
double teilmodellklasse::EnrichConcentration(double conc, double vol, double loss) const {
  const double remaining = vol - loss;
  if (remaining == 0.0) return 0.0;
  return conc * vol / remaining;
}

}  // namespace tavrin
