// The step-level reading of an interpolator's inputs: every station file
// moves on together, and the files must agree on the date; a regression
// file and a grid list move on with them.

#include "framework/fatal_error.h"
#include "meteo/meteo_interpolator.h"

namespace tavrin {

void meteointerpol::GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                  std::int64_t& year) const {
  hour = currentDate_.hour;
  day = currentDate_.day;
  month = currentDate_.month;
  year = currentDate_.year;
}

void meteointerpol::ReadNextTimeStep() {
  if (UsesStationFiles()) ReadNextStationRecords();
  if (UsesRegressionFile()) NextRegressionRecord();
  if (gridList_ != nullptr) {
    gridList_->NextGridName(EndDateKey(), endOfData_);
    currentDate_ = gridList_->Date();
  }
}

void meteointerpol::ReadNextStationRecords() {
  for (std::size_t f = 0; f < stationFiles_.size(); ++f) {
    stationFiles_[f]->NextStationRecord(EndDateKey(), endOfData_);
    if (f == 0) currentDate_ = stationFiles_[f]->Date();
  }
  bool agree = true;
  for (const auto& file : stationFiles_) {
    if (!(file->Date() == currentDate_)) agree = false;
  }
  if (agree) return;
  *log_ << "FATAL: error reading date from stationfiles:" << kEndEntry;
  for (const auto& file : stationFiles_) {
    const ModelDate& d = file->Date();
    *log_ << "file " << file->FileName() << ": YYYY=" << d.year << ", MM=" << d.month << ", DD=" << d.day
          << ", HH=" << d.hour << kEndEntry;
  }
  *log_ << "" << kEndEntry;
  throw ModelError{error_code::kStationFileDates};
}

void meteointerpol::SetStopDate() {
  SetEndDate(currentDate_.year, currentDate_.month, currentDate_.day, currentDate_.hour);
}

bool meteointerpol::PeekNextDate(ModelDate& next) {
  if (endOfData_ != 0) return false;
  if (UsesStationFiles()) {
    bool found = true;
    for (std::size_t f = stationFiles_.size(); f-- > 0;) {
      if (!stationFiles_[f]->PeekNextRecord(EndDateKey(), next)) found = false;
    }
    return found;  // next: the date of file 0
  }
  // Method 2: the regression file alone, which stops at the end date.
  if (UsesRegressionFile()) return regressionFile_->PeekNextRecord(EndDateKey(), /*stopAtEndDate=*/true, next);
  if (gridList_ != nullptr) return gridList_->PeekNextRecord(EndDateKey(), next);
  return false;
}

void meteointerpol::RewindInputs() {
  endOfData_ = 0;
  if (UsesStationFiles()) {
    for (auto& file : stationFiles_) file->Rewind(startDate_);
  }
  if (regressionFile_ != nullptr) {
    regressionFile_->Rewind(startDate_);
    currentDate_ = startDate_;
  }
  if (gridList_ != nullptr) gridList_->Rewind(startDate_);
}

}  // namespace tavrin
