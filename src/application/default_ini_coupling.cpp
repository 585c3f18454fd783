// The configuration object's part of an external coupling: the settings of
// [ExternalCoupling] and the exchange operations of the time loop.

#include "application/default_ini.h"

#include "framework/fatal_error.h"

namespace tavrin {

namespace {
// Stands in for the settings whenever coupling_ is empty. It has to be an object of static
// lifetime because the getters below return references to its strings.
const CouplingSettings kNoCoupling;
}  // namespace

void defaultini::GetCouplingParameters() {
  // The previous coupling is dropped first, so coupling_ is empty while the control file is opened
  // and the new settings are read.
  coupling_.reset();
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kCouplingOpen, "FATAL: error opening ", controlFileName_);
  }
  CouplingSettings settings = ReadCouplingSection(*this, controlFile_, log_, moduleName_, nrows_, ncols_);
  // The geometry is a snapshot of the current members. ReadGridHeader must have set the dimensions
  // and the zone grid in record 1, and RankZones the zone count, before this runs.
  CouplingGeometry geometry;
  geometry.nrows = nrows_;
  geometry.ncols = ncols_;
  geometry.nodata = nodata_;
  geometry.zoneGrid = (*gridRegistry_)[1].grid;
  geometry.zoneCount = zones_.zoneCount;
  geometry.writeAsciiGrids = writeAsciiGrids_;
  geometry.writeDoubleGrids = writeDoubleGrids_;
  coupling_ = std::make_unique<ExternalCoupling>(*this, log_, *gridRegistry_, std::move(settings), geometry);
}

// Like the other exchange operations below, this does nothing without a coupling object, so the
// time loop can call them unconditionally.
void defaultini::FindExchangeEntity(StatisticsTable& table, int capacity) {
  if (coupling_) coupling_->FindExchangeEntity(table, capacity);
}

void defaultini::ReadExternalGrids(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (coupling_) coupling_->ReadExternalGrids(year, month, day, hour);
}

void defaultini::AccumulateExternalOutput() {
  if (coupling_) coupling_->AccumulateExternalOutput();
}

void defaultini::WriteExternalOutput(std::int64_t day, std::int64_t month, std::int64_t year, bool endOfDay,
                                     bool endOfMonth, bool endOfYear) {
  if (coupling_) coupling_->WriteExternalOutput(day, month, year, endOfDay, endOfMonth, endOfYear);
}

// An existing coupling object is not enough: it must also report itself as coupled.
bool defaultini::IsCoupled() const { return coupling_ && coupling_->IsCoupled(); }

// The reference points into the coupling object or into kNoCoupling. It must not be kept across
// GetCouplingParameters, which destroys the coupling object.
const std::string& defaultini::GetSemaphoreFile() const {
  return (coupling_ ? coupling_->Settings() : kNoCoupling).semaphoreFile;
}

const std::string& defaultini::GetInformFile() const {
  return (coupling_ ? coupling_->Settings() : kNoCoupling).informFile;
}

const std::string& defaultini::GetInformContent() const {
  return (coupling_ ? coupling_->Settings() : kNoCoupling).informContent;
}

long defaultini::GetWaitInterval() const { return (coupling_ ? coupling_->Settings() : kNoCoupling).waitInterval; }

char defaultini::GetCouplingMode() const { return (coupling_ ? coupling_->Settings() : kNoCoupling).mode; }

int defaultini::GetExternalTimeStep() const {
  return (coupling_ ? coupling_->Settings() : kNoCoupling).externalTimeStep;
}

bool defaultini::HasExternalGWTable() const { return coupling_ && coupling_->HasExternalGWTable(); }

}  // namespace tavrin
