// The time loop's part of an external coupling: when to wait for the
// partner's grids and when to hand the output back.

#include "application/modell_application.h"
#include "application/sync_files.h"

namespace tavrin {

namespace {

// Whether the one date part that the mode letter names differs; mode I
// exchanges at every step, any other letter never by date.
bool ExchangeDue(char mode, const ModelDate& now, const ModelDate& last) {
  switch (mode) {
    case 'I':
      return true;
    case 'H':
      return now.hour != last.hour;
    case 'D':
      return now.day != last.day;
    case 'M':
      return now.month != last.month;
    case 'Y':
      return now.year != last.year;
    default:
      return false;
  }
}

}  // namespace

long ModellApplication::BusyWait(long ticks) { return PauseTicks(ticks); }

int ModellApplication::WaitForFile(const std::string& fileName, long interval) {
  try {
    return WaitUntilReadable(log_, fileName, interval, *consoleInput_, [this](long ticks) { BusyWait(ticks); });
  } catch (const ModelError&) {
    if (log_ != nullptr) *log_ << "FATAL: Exception in Modellapplication::WaitForFile() caught!" << kEndEntry;
    throw;
  }
}

void ModellApplication::WriteSemaphoreFile(const std::string& fileName, const std::string& content) {
  WriteInformFile(log_, fileName, content);
}

void ModellApplication::WaitForPartner() {
  if (!configuration_->IsCoupled()) return;
  couplingMode_ = configuration_->GetCouplingMode();
  if (!ExchangeDue(couplingMode_, currentDate_, lastCouplingDate_)) return;
  WaitForFile(configuration_->GetSemaphoreFile(), configuration_->GetWaitInterval());
  lastCouplingDate_ = currentDate_;
  const ModelDate& d = currentDate_;
  configuration_->ReadExternalGrids(d.year, d.month, d.day, d.hour);
  if (configuration_->HasExternalGWTable()) {
    unsaturatedZone_->ApplyExternalGWTable(configuration_->GetExternalTimeStep());
  }
}

// The date is now the one of the next record: a change of the mode's date
// part means that the period of the last exchange has ended.
void ModellApplication::HandBackToPartner() {
  if (!configuration_->IsCoupled()) return;
  if (!interpolators_.empty()) TakeDateFromClock();
  couplingMode_ = configuration_->GetCouplingMode();
  const ModelDate& now = currentDate_;
  const ModelDate& last = lastCouplingDate_;
  if (couplingMode_ != 'I' && endFlag_ == 0 && !ExchangeDue(couplingMode_, now, last)) {
    configuration_->AccumulateExternalOutput();
    return;
  }
  const bool ended = endFlag_ != 0;
  configuration_->WriteExternalOutput(last.day, last.month, last.year, ended || now.day != last.day,
                                      ended || now.month != last.month, ended || now.year != last.year);
  WriteSemaphoreFile(configuration_->GetInformFile(), configuration_->GetInformContent());
}

}  // namespace tavrin
