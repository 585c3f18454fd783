// One groundwater sub-step in its documented order, and the step's frame:
// begin, end, flush and the hand-overs.

#include "framework/grid_registry.h"
#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

// Length of one sub-step in seconds: the model step, held in minutes, shared equally among the
// sub-steps. A count of zero or less is taken as one, which avoids a division by zero; a step of
// 60 minutes in 4 sub-steps gives 900 s.
double gwflowclass::SubStepSeconds() const {
  return kSecondsPerMinute * timeStep_ / static_cast<double>(subSteps_ > 0 ? subSteps_ : 1);
}

void gwflowclass::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  // Layers count from 1, so 0 matches none and SweepLayer gathers its records anew. Without this a
  // model of one layer would go on sweeping with the start heads, leakage and transmissivities of
  // the sub-step before.
  preparedSweepLayer_ = 0;
  const int layers = settings_.layers;
  const double dt = SubStepSeconds();
  ResetSubstanceStatistics();
  // Leakage needs the heads as the last sub-step left them, so this loop must end for all layers
  // before StartSubstepRows gives layer 1 its new head. It stops one short of the lowest layer
  // because LeakageRows reads layer n + 1.
  for (int n = 1; n < layers; ++n) {
    ForEachRowInParallel(1, nrows_, [this, n](int row) { LeakageRows(n, row); });
  }
  for (int n = 1; n <= layers; ++n) {
    ForEachRowInParallel(1, nrows_, [this, n](int row) { StartSubstepRows(n, row); });
  }
  // Must precede SolveLayer, whose preparation turns the transmissivities into the conductances of
  // the sweeps.
  PrepareTransmissivities();
  const bool logDue = log_ != nullptr && !InParallelRegion() && TimeLineDue(date);
  for (int n = 1; n <= layers; ++n) SolveLayer(n, logDue);
  ComputeFlows();
  ReleaseLayerOne();
  for (int n = 1; n <= layers; ++n) {
    for (Substance& s : substances_) {
      if (!s.layers.empty()) s.layers[static_cast<std::size_t>(n)].statistic->BeginRows(nrows_);
    }
    ForEachRowInParallel(1, nrows_, [this, dt, n](int row) { FluxBalanceRows(dt, n, row); });
    for (Substance& s : substances_) {
      if (!s.layers.empty()) s.layers[static_cast<std::size_t>(n)].statistic->CombineRows();
    }
    CopyConcentrations(n);
  }
  // Comes after CopyConcentrations, so a neighbour in the region but outside the domain is
  // recorded as nodata.
  RecordControlPoint();
}

void gwflowclass::SolveLayer(int n, bool logDue) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  // SweepLayer adds to these three and never clears them, so they start from zero for each layer
  // and sub-step.
  l.sweeps = 0;
  l.factorSum = {};
  l.factorCount = 0.0;
  // Sweeps until the largest counted change is within the allowed error or maxiter sweeps are
  // done; at least one sweep is made.
  const double change = SweepLayer(n, settings_.maxiter, settings_.maxerrorAllowed, l.sweeps);
  CountOscillations(n);
  if (!logDue) return;
  double factor = settings_.sorParameter;
  // A layer without an active cell has made no relaxation at all.
  if (settings_.adaptive) factor = l.factorCount > 0.0 ? l.factorSum.Value() / l.factorCount : 1.0;
  const double mean = l.oscillations > 0 ? l.oscillationSum / static_cast<double>(l.oscillations) : 0.0;
  *log_ << "GWlevel " << n << ", MPI-rank " << instanceNumber_ << ", Steps " << l.sweeps << " err " << change
        << ", SOR " << factor << ", osc. at " << l.oscillations << " points (av: " << mean << ", max "
        << l.oscillationMaximum << ")" << kEndEntry;
}

// Head and substances of the cells outside the domain become nodata.
void gwflowclass::CopyConcentrations(int n) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  for (int r = 1; r <= nrows_; ++r) {
    for (int c = 1; c <= ncols_; ++c) {
      if (!IsInRegion(r, c)) continue;
      const bool domain = IsDomainCell(r, c);
      if (!domain) l.head[r][c] = nodata_;
      for (Substance& s : substances_) {
        if (s.layers.empty()) continue;
        s.layers[static_cast<std::size_t>(n)].concentration[r][c] = domain ? s.mix[r][c] : nodata_;
      }
    }
  }
}

// Stores six values per layer: the head at the point, those to the north, east, south and west,
// then the baseflow of the western cell, which is the same for every layer. A neighbour beyond the
// grid gets the outside marker, so the positions never shift.
void gwflowclass::RecordControlPoint() {
  if (controlPoints_ == nullptr) return;
  const int r = controlPoints_->Row();
  const int c = controlPoints_->Column();
  const double outside = GroundwaterControlPoints::kOutsideGrid;
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(GroundwaterControlPoints::kValuesPerLayer * settings_.layers));
  for (int n = 1; n <= settings_.layers; ++n) {
    const Matrix& h = layers_[static_cast<std::size_t>(n)].head;
    values.push_back(h[r][c]);
    values.push_back(r > 1 ? h[r - 1][c] : outside);
    values.push_back(c < ncols_ ? h[r][c + 1] : outside);
    values.push_back(r < nrows_ ? h[r + 1][c] : outside);
    values.push_back(c > 1 ? h[r][c - 1] : outside);
    values.push_back(c > 1 ? (*baseflow_)[r][c - 1] : outside);
  }
  controlPoints_->Record(currentDate_, values);
}

void gwflowclass::WriteControlPointFluxes() {
  if (controlPoints_ != nullptr) controlPoints_->Append();
}

void gwflowclass::BeginTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  if (InParallelRegion()) {
    currentDate_ = date;
    return;
  }
  // The qualified name calls the base class's step; a plain call would run the sub-step above
  // instead.
  teilmodellklasse::RunTimeStep(date);
}

// The soil's end of step writes "baseflow"; handing it to the output here
// as well would count it twice in its period sums.
void gwflowclass::EndTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  for (int n = 1; n <= settings_.layers; ++n) {
    const GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
    for (int record : {l.headRecord, l.startHeadRecord, l.flowXRecord, l.flowYRecord, l.balanceRecord}) {
      WriteGridOutput(record, 1);
    }
  }
  for (Substance& s : substances_) {
    // Index 0 is unused, and a substance without layers is passed over since 1 is not below a size
    // of 0.
    for (std::size_t n = 1; n < s.layers.size(); ++n) {
      WriteGridOutput(s.layers[n].record, 1);
      s.layers[n].statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    }
  }
}

void gwflowclass::FlushStatistics() {
  if (switch_ == 0) return;
  for (Substance& s : substances_) {
    for (std::size_t n = 1; n < s.layers.size(); ++n) s.layers[n].statistic->WriteBuffer();
  }
  if (settings_.controlRow >= 1) WriteControlPointFluxes();
}

// Keeps the pointer, not a copy, so the arrays must outlive their use here. A return of 0 tells
// the caller that groundwater is off and the pointer was not taken.
int gwflowclass::SetQg(RunoffArrays* runoff) {
  if (switch_ != 0) runoff_ = runoff;
  return switch_;
}

int gwflowclass::SetRiverExchangeRecords(RiverExchangeRecords* records) {
  if (switch_ != 0) riverExchange_ = records;
  return switch_;
}

}  // namespace tavrin
