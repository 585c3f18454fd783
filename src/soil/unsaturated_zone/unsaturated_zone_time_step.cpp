// The unsaturated zone in the time loop: the start of a model step and the
// sub-step driver (the parallel column loop, the river booking, the HRU
// copy pass and the serial collection).

#include <algorithm>
#include <iomanip>

#include "framework/parallel_rows.h"
#include "framework/zone_copy.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {
constexpr int kTimeLineNameWidth = 20;
}  // namespace

void unsatzonmodellklasse::BeginTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  if (regionGrid_ == nullptr) regionGrid_ = Optional("MPIRegions");
  stepDate_ = date;
  currentDate_ = date;
  solar_.SetCurrentDate(date);
  if (log_ != nullptr && TimeLineDue(date)) WriteStepTimeLine(date);
  heat_.InitialiseFirstStepTemperatures();
  if (!firstStepDone_) WarnAboutDrainsWithoutDistance();
  firstStepDone_ = true;
  zones_.ShiftAll();
  ResetStatistics();
}

void unsatzonmodellklasse::WriteStepTimeLine(const ModelDate& date) {
  *log_ << std::setw(kTimeLineNameWidth) << moduleName_ << " " << date.day << "." << date.month << "." << date.year
        << " " << date.hour << ". h "
        << "(time of meteo data)" << configurationTag_ << kEndEntry;
}

// In the order the step's rows are begun; a statistic the run does not
// have is left out.
void unsatzonmodellklasse::ResetStatistics() {
  for (Statistic s : {kGwStand, kGwn, kMacro, kSubsteps, kInfilt, kSb1, kSb2, kSb2Immobilised, kRoot, kInfex, kQd, kQi,
                      kQb, kGwin, kGwex, kQg, kQDrain, kPond, kThawDepth}) {
    if (statistics_[s].writer) statistics_[s].writer->ResetStep();
  }
  for (int t = 1; t <= SubstanceCount(); ++t) {
    if (Substance(t).statistic != nullptr) Substance(t).statistic->ResetStep();
  }
  baseflowSums_.assign(static_cast<std::size_t>(soilModelZones.zoneCount) + 1, ZoneEntry{});
}

// A drained cell whose drain distance is not above 0 drains nothing.
void unsatzonmodellklasse::WarnAboutDrainsWithoutDistance() {
  if (settings_.drainage != 1 || in_.drainageDistance == nullptr || log_ == nullptr) return;
  long long cells = 0;
  ForEachDomainCell([&](int i, int j) {
    if (!IsInstanceCell(i, j) || !(own_.drainageLevel.grid[i][j] >= 1.0)) return;
    if (!((*in_.drainageDistance)[i][j] > 0.0)) ++cells;
  });
  if (cells == 0) return;
  *log_ << "WARNING: " << moduleName_ << ": " << cells
        << " cells with drains have no drain distance above 0 (drainage_distance); they drain nothing" << kEndEntry;
}

void unsatzonmodellklasse::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  if (!riverCellsPrepared_) PrepareRiverCells();
  ShareRemainingRiverFlow();
  RichardsCellLoop(date);
  BookRiverInfiltration();
  if (spinUp_ != 0) {
    if (hruGrids_.empty()) {
      hruGrids_ = HruCopiedGrids();
      hruStacks_ = HruCopiedStacks();
    }
    ForEachRowInParallel(1, nrows_, [this](int row) { RowPostPass(row); });
  }
  CollectSubStep();
}

bool unsatzonmodellklasse::IsInstanceCell(int row, int column) const {
  if ((*soilZoneGrid_)[row][column] == nodata_) return false;
  return regionGrid_ == nullptr || (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
}

// The glacierized share of the cell in [0, 1]; not a number stays so.
double unsatzonmodellklasse::GlacierShare(int row, int column) const {
  if (in_.glacier == nullptr) return 0.0;
  const double g = (*in_.glacier)[row][column];
  if (g != g) return g;
  return std::clamp(g, 0.0, 1.0);
}

double unsatzonmodellklasse::CellWeight(int row, int column) const {
  return cellWeights_ != nullptr ? (*cellWeights_)[row][column] : 1.0;
}

int unsatzonmodellklasse::SubbasinOfCell(int row, int column) const {
  return ZonePositionOfCode(soilModelZones, (*soilZoneGrid_)[row][column]);
}

}  // namespace tavrin
