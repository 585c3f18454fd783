/*
 * Advances the water of one soil column by one sub-step, cut into equal inner steps, and returns
 * the summed fluxes, balance terms and end-of-step diagnostics. In each inner step the macropores,
 * evapotranspiration and bottom exchange work on the contents first, then a Picard iteration
 * solves the flow between layers, and heat, water table, recharge, surface split and substances
 * follow on the solved water. The phases pass their results through the shared state and scratch
 * arrays, so their order is fixed. Layer arrays run from 1 at the top to n, with index 0 for the
 * surface.
 */
#include "soil/column/soil_column.h"

#include <algorithm>
#include <cmath>

#include "soil/column/bottom_exchange.h"
#include "soil/column/column_evapotranspiration.h"
#include "soil/column/depth_integral.h"
#include "soil/column/groundwater_level.h"
#include "soil/column/macropores.h"
#include "soil/column/soil_column_heat.h"
#include "soil/column/soil_column_substances.h"
#include "soil/column/soil_layer_operations.h"
#include "soil/column/surface_water_input.h"
#include "soil/heat/soil_heat_step_count.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

constexpr double kSecondsPerMinute = 60.0;
constexpr int kStorageSweeps = 10;
// The relaxed tolerance applies from this pass on, so a slowly settling column can stop before the
// iteration limit.
constexpr int kRelaxedToleranceIteration = 21;
constexpr double kRelaxedToleranceFactor = 5.0;
constexpr int kLoggedIterations = 100;
constexpr double kLakePondLimit = 1.0;  // [mm]
// Keeps the storage coefficient above zero where field capacity comes close to saturation.
constexpr double kMinStorageCoefficient = 0.01;
constexpr double kHalfLiquid = 0.5;  // least liquid fraction of the dynamic step's travel times

double ProfileWater(const LayerColumn& c, const double* theta) {
  double sum = 0.0;
  for (int l = 1; l <= c.n; ++l) sum += theta[l] * c.dz[l];
  return sum * kMmPerM;
}

// Inner steps of the sub-step: 1 (method 2), or the shortest travel time
// dz / (kr ksat) through the layers above the table (method 3); frozen
// water slows a layer at most to the conductivity of half its water.
int InnerSteps(const SoilColumnSettings& s, const LayerColumn& c, const SoilColumnInputs& in,
               const SoilColumnState& state, double subStep) {
  if (s.method != soil::kDynamicStepMethod) return 1;
  double shortest = subStep;
  const auto& ksat = c.soil->GetLayerKsat();
  const int table = soil::GroundwaterLayerIndex(state.groundwaterLevel, c.n);
  // Layer 1 is looked at even when the table stands in it, so the top layer can always limit the
  // step.
  for (int j = 1; j <= c.n && (j == 1 || table > j); ++j) {
    const double liquid = c.f != nullptr ? std::max(kHalfLiquid, c.f[j]) : 1.0;
    // With water arriving at the surface the layers are taken as fully conducting, which gives the
    // shortest travel times and so the finest steps.
    const double kr = in.waterInput != 0.0 ? 1.0 : c.soil->GetKRel(j, state.theta[j], liquid);
    // A layer that does not conduct sets no limit, and skipping it avoids a division by zero.
    if (kr <= 0.0) continue;
    shortest = std::min(shortest, c.dz[j] / (kr * ksat[static_cast<std::size_t>(j)]));
  }
  // The result is at least 1, also when minDynamicStep exceeds the sub-step. For 3600 s, a
  // shortest travel time of 500 s and a minimum of 60 s, 7.2 rounds up to 8 steps.
  return static_cast<int>(std::ceil(subStep / std::max(s.minDynamicStep, shortest)));
}

// Without a lake model macropores are open everywhere; with switch 1 they close on lake cells
// ponded by 1 mm or more, and with other values they stay closed.
bool MacroporesOpen(const SoilColumnSettings& s, const SoilColumnInputs& in, double pond) {
  if (s.lakeSwitch == 0) return true;
  return s.lakeSwitch == 1 && (!in.lakeCell || pond < kLakePondLimit);
}

// Clears the fluxes and sets the working copies of the contents to theta. It has to run before the
// surface phase, because the macropores write inflow only for the layers they fill, and old values
// elsewhere would reach the heat step.
void ResetInnerStep(SoilColumnScratch& w, LayerColumn& c, const double* theta) {
  for (int l = 0; l <= c.n; ++l) {
    c.q[l] = 0.0;
    w.ET[l] = w.ES[l] = w.Bin[l] = w.Bout[l] = w.EX[l] = w.IN[l] = w.L[l] = 0.0;
    w.extraction[l] = w.macroInflow[l] = w.macroCapacity[l] = 0.0;
    w.theta_o[l] = w.theta_m[l] = w.theta_p[l] = theta[l];
  }
}

// Result of the iteration; totals holds the fluxes of the last pass, not a sum over passes.
struct PicardOutcome {
  int iterations = 0;
  double lastChange = 0.0;
  double meanSuction = 0.0;  // of the last head computation
  LayerFluxTotals totals;
};

// Repeats heads, fluxes, storage correction and contents until the largest change reported falls
// within the tolerance or maxIterations is reached. The body runs at least once, and the heads of
// a pass rest on the contents the pass before it left. The caller gets no failure flag: lastChange
// and iterations are the only signs of how well it settled.
PicardOutcome SolvePicard(const SoilColumnSettings& s, LayerColumn& c, const LayerFluxCell& cell, double q0, double dt,
                          double groundwaterTable) {
  PicardOutcome out;
  const int k = cell.groundwaterLayer;
  const bool riverIn = s.groundwaterActive && s.interaction >= 2;
  const bool riverOut = s.groundwaterActive && s.interaction >= 1;
  double tolerance = s.maxError;
  int count = 0;
  double change = 0.0;
  do {
    out.meanSuction = ComputeHydraulicHeads(c, count, cell.firstLayer, k, groundwaterTable);
    ++count;
    // Each pass starts from the same surface input, whatever the flux computation does with its
    // own copy.
    double input = q0;
    ComputeLayerFluxes(c, cell, input, dt, out.totals);
    CorrectFluxesForStorage(c, kStorageSweeps, k, cell.firstLayer, riverIn, riverOut, dt, out.totals.river);
    // Set before the test at the end of this same pass: with maxError 0.001, pass 21 already stops
    // at a change of 0.005.
    if (count == kRelaxedToleranceIteration) tolerance = kRelaxedToleranceFactor * s.maxError;
    change = UpdateWaterContents(c, count, k, cell.firstLayer, dt);
  } while (change > tolerance && count < s.maxIterations);
  out.iterations = count;
  out.lastChange = change;
  return out;
}

// The water that reaches the surface store of the substances.
substance::SurfaceInput SubstanceInput(const SoilColumnInputs& in, double input, double siltingUp, bool pondActive,
                                       double pond) {
  const SnowRunoffSplit split = SplitSnowRunoff(in, input);
  substance::SurfaceInput s;
  s.pond = pondActive;
  s.pondStorage = pond;
  s.infiltrating = split.J;
  s.snowRunoff = split.I;
  s.siltingUpRunoff = siltingUp;
  return s;
}

// The solved water of the inner step as the substances see it; the direct
// runoff is QD before the silting-up runoff joins it.
SubstanceStepWater SubstanceWater(const LayerColumn& c, const SoilColumnScratch& w, int G, double dt,
                                  const SurfaceSplit& split, double interflow, double siltingUp) {
  // One more than the layers, since index 0 is the surface level.
  const std::size_t levels = static_cast<std::size_t>(c.n) + 1;
  SubstanceStepWater step;
  substance::SoilWaterOfStep& water = step.water;
  water.layers = c.n;
  water.groundwaterLayer = G;
  water.dt = dt;
  water.flux = {c.q, levels};
  water.thetaNew = {c.theta_n, levels};
  water.thetaSat = {c.theta_s, levels};
  water.dz = {c.dz, levels};
  water.lateral = {c.L, levels};
  water.exfiltration = {c.EX, levels};
  water.infiltration = {c.IN, levels};
  water.fromBelow = {w.Bin.data(), levels};
  water.baseflow = {w.Bout.data(), levels};
  // Excess is in mm and becomes a rate: 3.6 mm over 3600 s is 1e-6 m/s. Bin[0], the water returned
  // to the surface from below, is a rate already.
  water.directRunoff = split.excess / (kMmPerM * dt) + w.Bin[0];
  water.interflow = interflow;
  step.siltingUpRunoff = siltingUp;
  step.pondKeepsWater = split.pondKeepsWater;
  return step;
}

// Column views: the layer arrays of the cell and the scratch as the layer
// operations see them.
LayerColumn ColumnViews(const SoilTableEntry& soil, int n, SoilColumnState& state, SoilColumnScratch& w) {
  // Most pointers lead into the soil entry, the state or the scratch, so all three must outlive
  // the view. theta_n is the state's own theta: what a layer operation writes there is the
  // column's content at once, while theta_o, theta_m and theta_p are scratch copies.
  LayerColumn c;
  c.n = n;
  c.soil = &soil;
  c.dz = soil.thickness.data();
  c.theta_s = soil.theta_sat.data();
  c.theta_r = soil.theta_res.data();
  c.z = state.z;
  c.v = soil.GetLayerKsat().data();
  c.theta_o = w.theta_o.data();
  c.theta_n = state.theta;
  c.theta_m = w.theta_m.data();
  c.theta_p = w.theta_p.data();
  c.psi_o = w.psi_o.data();
  c.h = state.h;
  c.q = state.q;
  c.L = w.L.data();
  c.EX = w.EX.data();
  c.IN = w.IN.data();
  c.ksatWork = w.ksatWork.data();
  // Looked up once per sub-step, as field capacity depends on the soil alone and the inner steps
  // read it repeatedly.
  for (int l = 1; l <= n; ++l) w.fieldCapacity[l] = soil.GetTheta(l, kFieldCapacitySuction);
  c.fieldCapacity = w.fieldCapacity.data();
  c.suctionIntervals = w.suctionIntervals.data();
  c.headIntervals = w.headIntervals.data();
  c.kRelIntervals = w.kRelIntervals.data();
  return c;
}

// The river cell and the flux cell of the iteration; their changing parts
// are set per inner step.
RiverCell RiverSetUp(const SoilColumnSettings& s, const SoilColumnInputs& in) {
  RiverCell river;
  river.interaction = s.interaction;
  river.lakeSwitch = s.lakeSwitch;
  river.lakeCell = in.lakeCell;
  river.depth = in.riverDepth;
  river.width = in.riverWidth;
  river.kolmation = in.kolmation;
  river.linked = in.riverLinked;
  river.flow = in.riverFlow;
  river.speed = in.riverSpeed;
  river.cellSize = s.cellSize;
  return river;
}

// The cell keeps the pointer to the river, so values set on the river later, per inner step, reach
// the iteration without another set-up.
LayerFluxCell FluxSetUp(const SoilColumnSettings& s, const SoilColumnInputs& in, RiverCell* river) {
  LayerFluxCell cell;
  cell.clayKsat = s.clayKsat;
  cell.permafrost = in.permafrost;
  cell.thawDepth = in.thawDepth;
  cell.reducedKsat = s.reducedKsat;
  cell.drainageLevel = in.drainageLevel;
  cell.drainageDistance = in.drainageDistance;
  cell.cellSize = s.cellSize;
  cell.flowDensity = in.flowDensity;
  cell.tanBeta = in.tanBeta;
  cell.groundwaterActive = s.groundwaterActive;
  cell.river = river;
  return cell;
}

// What one inner step takes from the sub-step's inputs [mm per inner step].
struct InnerStepInput {
  double water = 0.0;
  double siltingUp = 0.0;
  double evaporationDemand = 0.0;
};

// The solved surface of an inner step, before the iteration.
struct SurfaceOfStep {
  SurfaceOffer offer;
  double Fm = 0.0;  // macropore infiltration [mm]
};

// The table and the recharge after the iteration.
struct TableOfStep {
  double interflow = 0.0;  // [m/s]
  double qin = 0.0;        // river infiltration [m/s]
  double qex = 0.0;        // river exfiltration [m/s]
  double R = 0.0;          // recharge [mm]
};

// One sub-step of one column, phase by phase.
class ColumnSubStep {
 public:
  ColumnSubStep(const SoilColumnSettings& s, const SoilTableEntry& soil, int n, const SoilColumnInputs& in,
                SoilColumnState& state, SoilColumnScratch& w, IterationObserver observer, ColumnSubstances* substances)
      : s_(s),
        soil_(soil),
        n_(n),
        in_(in),
        state_(state),
        w_(w),
        observer_(observer),
        substances_(substances),
        theta_(state.theta),
        c_(ColumnViews(soil, n, state, w)),
        N_(in.landuseLayers),
        S_(s.subSteps),
        stepSeconds_(kSecondsPerMinute * s.stepMinutes),
        cellHeat_(state.heat),
        river_(RiverSetUp(s, in)),
        cell_(FluxSetUp(s, in, &river_)),
        riverShareLeft_(in.riverShare),
        baseflow_(in.baseflowGrid) {}

  // Plans the inner steps, runs them and closes the balance. Planning comes first because the sums
  // and the substances need the step count; the stores are read before and after the loop, so
  // their change can be set against the summed fluxes.
  SoilColumnResult Run() {
    PlanInnerSteps();
    const double profileBefore = ProfileWater(c_, theta_);
    const double pondBefore = state_.pondingStorage;
    for (int k = 0; k <= N_; ++k) w_.transpiration[k] = 0.0;
    if (substances_ != nullptr) BeginSubstanceSubStep(*substances_, W_);
    // The root profiles of the first inner step serve the others.
    w_.rootProfilesKept = false;
    for (int inner = 1; inner <= W_; ++inner) {
      InnerStep(inner);
      w_.rootProfilesKept = true;
    }
    w_.rootProfilesKept = false;
    res_.balance.profileChange = ProfileWater(c_, theta_) - profileBefore;
    res_.balance.pondChange = state_.pondingStorage - pondBefore;
    Finish();
    return res_;
  }

 private:
  // Inner-step plan: the water steps (method 3) combined with the heat steps.
  void PlanInnerSteps() {
    // Finds the inner step length. For a 60 minute step with 2 sub-steps and 4 inner steps,
    // subStep is 1800 s, dt_ 450 s and dtm_ 450000, the factor from m/s to mm per inner step.
    const double subStep = stepSeconds_ / S_;
    const int M = cellHeat_ != nullptr
                      ? ProbeColumnHeat(*cellHeat_, soil_, {theta_, static_cast<std::size_t>(n_) + 1}, stepSeconds_)
                      : 1;
    // Has to be set before InnerSteps runs, which slows frozen layers by this fraction.
    if (cellHeat_ != nullptr) c_.f = LiquidFraction(*cellHeat_);
    const heat::InnerStepPlan plan =
        heat::CombineWaterAndHeatSteps(InnerSteps(s_, c_, in_, state_, subStep), M, subStep);
    W_ = plan.waterSteps;
    if (cellHeat_ != nullptr) {
      cellHeat_->stepsPerInnerStep = plan.heatStepsPerWaterStep;
      cellHeat_->stepLength = plan.heatStepLength;
    }
    dt_ = subStep / W_;
    dtm_ = kMmPerM * dt_;
    res_.innerSteps = W_;
    pondActive_ = in_.hasPond && in_.maxPondingStorage > 0.0;
  }

  // Runs the phases of one inner step in the order they depend on each other. Macropores,
  // evapotranspiration and bottom exchange change theta directly; the iteration then takes that as
  // its starting content.
  void InnerStep(int inner) {
    const InnerStepInput input = Demands();
    ResetInnerStep(w_, c_, theta_);
    if (substances_ != nullptr) {
      TakeGroundwaterBelowTable(*substances_, c_, soil::GroundwaterLayerIndex(state_.groundwaterLevel, n_));
    }
    const SurfaceOfStep surface = Surface(input);
    const EvapotranspirationTaken et = Evapotranspiration(input);
    const int G = BottomExchange();
    InnerStepView view{&c_, cellHeat_, inner, W_, dt_, surface.offer.J, baseflow_, et.rootedLayers, w_.lastMeanSuction};
    if (observer_.snapshot != nullptr) observer_.snapshot(observer_.context, view);
    // Kept now, because TableAndRecharge overwrites groundwaterDistance and the recharge needs
    // both the old and the new table.
    const double tableBefore = state_.groundwaterDistance + c_.z[0];
    const PicardOutcome picard = Iterate(G, et.firstLayer, surface.offer.J, tableBefore);
    HeatAndCheck(view);
    const TableOfStep table = TableAndRecharge(G, picard, tableBefore);
    const SurfaceSplit split = SplitSurface(surface);
    // Substances move last, once the interflow and the direct runoff of the solved water are
    // known.
    if (substances_ != nullptr) {
      MoveSubstances(*substances_, SubstanceWater(c_, w_, G, dt_, split, table.interflow, surface.offer.Sr));
    }
    AddToSums(input, surface, et, picard, table, split);
  }

  // The demands and inputs of the inner step.
  InnerStepInput Demands() {
    // The inputs are amounts of the whole model step: 2 mm with 2 sub-steps and 4 inner steps
    // gives 0.25 mm here.
    const double perInner = S_ * W_;
    double* demand = w_.demand.data();
    double* stepT = w_.transpirationStep.data();
    for (int k = 1; k <= N_; ++k) {
      demand[k] = in_.landuse[k].potentialTranspiration / perInner;
      stepT[k] = 0.0;
    }
    stepT[0] = 0.0;
    InnerStepInput input;
    input.evaporationDemand = in_.potentialEvaporation / perInner;
    input.water = in_.waterInput / perInner;
    // The silting-up grids hold a model step's water, shared among the S W
    // inner steps; the surface storage that surface routing refills before
    // every sub-step is that sub-step's water, shared among its W.
    const bool perSubStep = s_.surfaceRoutingActive && in_.siltingUp == SiltingUpGrid::kSurfaceStorage;
    // With 4 mm, 2 sub-steps and 4 inner steps, a surface storage gives 1 mm per inner step, the
    // other grids 0.5 mm.
    input.siltingUp = in_.siltingUp == SiltingUpGrid::kNone ? 0.0 : in_.siltingUpRunoff / (perSubStep ? W_ : perInner);
    return input;
  }

  // Surface water and macropores.
  SurfaceOfStep Surface(const InnerStepInput& input) {
    SurfaceOfStep surface;
    cell_.clayLayer = ClayLayer(c_, in_.hasClay, in_.clayDepth);
    double pond = state_.pondingStorage;
    if (substances_ != nullptr) {
      // The substances get the pond as it stood before the offer below works on it.
      TakeUpSubstanceInput(*substances_, SubstanceInput(in_, input.water, input.siltingUp, pondActive_, pond));
    }
    surface.offer = OfferSurfaceWater(in_, input.water, input.siltingUp, dtm_, pondActive_, w_.demand.data(),
                                      w_.transpirationStep.data(), pond);
    if (pondActive_) state_.pondingStorage = pond;
    // The test uses the pond left by the offer. The macropores then lower offer.J, so the
    // iteration gets only the water that did not bypass the matrix.
    if (MacroporesOpen(s_, in_, state_.pondingStorage)) {
      surface.Fm =
          MacroporeInfiltration(c_, surface.offer.J, dtm_, theta_, w_.macroCapacity.data(), w_.macroInflow.data());
    }
    return surface;
  }

  // Transpiration and soil evaporation.
  EvapotranspirationTaken Evapotranspiration(const InnerStepInput& input) {
    // Taken from the level the last inner step left, since the bottom exchange that sets the new
    // one comes later.
    const int g = soil::GroundwaterLayerIndex(state_.groundwaterLevel, n_);
    return ExtractColumnEvapotranspiration(c_, in_, w_.demand.data(), input.evaporationDemand, dt_, dtm_, g, theta_,
                                           w_.ET.data(), w_.ES.data(), w_.transpirationStep.data(), w_);
  }

  // Exchange with the saturated zone below the table; returns the
  // groundwater layer G.
  int BottomExchange() {
    if (!s_.groundwaterActive && !s_.externalTableActive) {
      // Only a column without a groundwater model or an external table works out its own baseflow;
      // otherwise the grid value holds for the whole sub-step. The last argument is the factor
      // from m/s to mm over the full model step, 2 * 450000 * 4 = 3.6e6 in a 3600 s step.
      baseflow_ = OwnBaseflowRate(in_.Q0, in_.inverseKelsqlat, state_.groundwaterDistance, S_ * dtm_ * W_);
    }
    // The contents must be kept before the exchange and the pumping change theta.
    if (substances_ != nullptr) KeepContentBeforeExchange(*substances_, theta_, n_);
    const int G = ExchangeAtBottom(c_, baseflow_, dt_, theta_, w_.Bin.data(), w_.Bout.data());
    // From mm per model step to m/s: 3.6 mm over 8 inner steps of 450 s is 0.45 / 450000 = 1e-6.
    const double pumpDemand = in_.groundwaterIrrigation / (S_ * W_) / dtm_;
    pumped_ = PumpFromSaturatedLayers(c_, pumpDemand, dt_, theta_, w_.Bout.data());
    state_.groundwaterLevel = G;
    // The iteration must start from the contents after macropores, evapotranspiration, exchange
    // and pumping; the copies made at the reset would leave those changes out.
    for (int l = 0; l <= n_; ++l) w_.theta_o[l] = w_.theta_m[l] = w_.theta_p[l] = theta_[l];
    return G;
  }

  // Picard iteration.
  PicardOutcome Iterate(int G, int firstLayer, double q0, double tableBefore) {
    cell_.groundwaterLayer = G;
    cell_.firstLayer = firstLayer;
    river_.pondingStorage = state_.pondingStorage;
    river_.groundwaterDistance = state_.groundwaterDistance;
    // The share is a mean over the model step, but the river exchange wants the rate for this
    // inner step alone: 0.01 m3/s left over 3600 s may flow at 0.08 m3/s during 450 s. An
    // overdrawn share counts as zero.
    river_.remaining = std::max(0.0, riverShareLeft_) * stepSeconds_ / dt_;
    const PicardOutcome picard = SolvePicard(s_, c_, cell_, q0, dt_, tableBefore);
    w_.lastMeanSuction = picard.meanSuction;
    res_.largestIterationCount = std::max(res_.largestIterationCount, picard.iterations);
    if (picard.iterations > kLoggedIterations && observer_.report != nullptr) {
      observer_.report(observer_.context, picard.iterations, picard.lastChange);
    }
    return picard;
  }

  // Heat on the solved water, then the dump check.
  void HeatAndCheck(InnerStepView& view) {
    if (cellHeat_ != nullptr) {
      const std::size_t levels = static_cast<std::size_t>(n_) + 1;
      // Uses the solved fluxes together with the macropore inflow, which bypassed them.
      RunColumnHeatSteps(*cellHeat_, soil_, {theta_, levels}, {c_.q, levels}, {w_.macroInflow.data(), levels});
    }
    if (observer_.check != nullptr) {
      view.baseflow = baseflow_;
      observer_.check(observer_.context, view);
    }
  }

  // The river's share, the table after the iteration, and the recharge.
  TableOfStep TableAndRecharge(int G, const PicardOutcome& picard, double tableBefore) {
    TableOfStep t;
    if (s_.groundwaterActive) {
      t.qin = picard.totals.river.qin;
      t.qex = picard.totals.river.qex;
      // Turns the rate back into a mean over the model step, the inverse of the scaling in
      // Iterate: 1e-7 m/s on a 100 m cell for 450 of 3600 s is 1.25e-4 m3/s.
      const double discharge = t.qin * s_.cellSize * s_.cellSize * dt_ / stepSeconds_;
      res_.riverDischarge += discharge;
      riverShareLeft_ -= discharge;
    }
    // Interflow is the lateral flow above the table layer; that of layer G counts in its net
    // outflow instead.
    for (int l = 1; l <= G - 1; ++l) t.interflow += c_.L[l];
    // Balance of the table layer with losses positive. Upward flux is positive, so q[G - 1] leaves
    // through the top, while river infiltration is a gain.
    double netOutflow = c_.q[G - 1] + w_.ET[G] + w_.ES[G] + baseflow_ + pumped_ + c_.L[G] - c_.IN[G];
    if (s_.groundwaterActive) netOutflow += c_.EX[G];
    const double table = TrackGroundwaterTable(c_, G, netOutflow, dt_, theta_, state_.thetaInTableLayer);
    state_.groundwaterDistance = table - c_.z[0];
    RechargeInputs recharge;
    // Both layers are G, because the layer index is renewed only by the next bottom exchange.
    recharge.newLayer = G;
    recharge.oldLayer = G;
    recharge.oldTable = tableBefore;
    recharge.newTable = table;
    recharge.dt = dt_;
    recharge.mmPerRate = dtm_;
    recharge.baseflow = baseflow_ + pumped_;
    recharge.surfaceReturn = w_.Bin[0];
    recharge.riverInfiltration = t.qin;
    recharge.riverExfiltration = t.qex;
    recharge.groundwaterActive = s_.groundwaterActive;
    recharge.externalTable = s_.externalTableActive;
    t.R = GroundwaterRechargeStep(c_, recharge, theta_, w_.Bin.data());
    return t;
  }

  // Infiltration, excess, direct runoff and the pond.
  SurfaceSplit SplitSurface(const SurfaceOfStep& surface) {
    double pondAfter = state_.pondingStorage;
    const SurfaceSplit split = SplitSurfaceWater(surface.offer, c_.q[0], w_.Bin[0], surface.Fm, dtm_, pondActive_,
                                                 in_.maxPondingStorage, pondAfter);
    // Without an active pond the stored value is left alone, as in Surface.
    if (pondActive_) state_.pondingStorage = pondAfter;
    return split;
  }

  // Sums of the sub-step.
  void AddToSums(const InnerStepInput& input, const SurfaceOfStep& surface, const EvapotranspirationTaken& et,
                 const PicardOutcome& picard, const TableOfStep& t, const SurfaceSplit& split) {
    // Rates in m/s become mm through dtm_; the macropore, recharge, evaporation and surface split
    // terms are added as the amounts they already are.
    res_.drainage += picard.totals.drainage * dtm_;
    res_.riverExfiltration += t.qex * dtm_;
    res_.riverInfiltration += t.qin * dtm_;
    res_.directflow += split.directRate * dtm_;
    res_.interflow += t.interflow * dtm_;
    res_.macroporeInfiltration += surface.Fm;
    double* stepT = w_.transpirationStep.data();
    for (int k = 1; k <= N_; ++k) {
      // Index 0 gathers the total over the land-use layers present, and the soil evaporation joins
      // it after the loop.
      if (in_.landuse[k].present) stepT[0] += stepT[k];
      w_.transpiration[k] += stepT[k];
    }
    stepT[0] += et.soilEvaporation;
    w_.transpiration[0] += stepT[0];
    res_.recharge += t.R;
    // Splits the recharge by sign, so the two sums add up to it: R = -0.3 mm adds 0 to percolation
    // and -0.3 to capillaryRise.
    res_.percolation += std::max(t.R, 0.0);
    res_.capillaryRise += std::min(t.R, 0.0);
    res_.soilEvaporation += et.soilEvaporation;
    res_.infiltrationExcess += split.excess;
    res_.totalInfiltration += split.infiltration;
    res_.baseflow += baseflow_ * dtm_;
    res_.rootDepth = et.rootDepth;

    SoilColumnBalance& b = res_.balance;
    for (int l = 1; l <= n_; ++l) {
      b.fromBelow += w_.Bin[l] * dtm_;
      b.withdrawn += w_.Bout[l] * dtm_;
    }
    b.surfaceReturn += w_.Bin[0] * dtm_;
    b.pumped += pumped_ * dtm_;
    b.layerExtraction += et.fromLayers + et.soilEvaporation;
    b.pondTranspiration += surface.offer.pondTranspiration;
    b.surfaceInput += input.water;
    b.siltingUpInput += input.siltingUp;
    // Only upward flux through the surface counts here; infiltration makes q[0] negative.
    b.surfacePushedOut += std::max(c_.q[0], 0.0) * dtm_;
  }

  // The finish: root-zone and profile grids, the heat of the sub-step and
  // the storage coefficient of the table layer.
  void Finish() {
    // Still in metres, from the last inner step; the result is turned into mm only after the
    // integral has used it.
    const double R = res_.rootDepth;
    if (R > 0.0) {
      res_.meanRootZoneContent = DepthIntegral(c_, theta_, DepthIntegralMode::kIntegral, 0.0, R) / R;
    } else {
      // Without a root depth the top layer stands in, which avoids a division by zero; a column
      // without layers gives 0.
      res_.meanRootZoneContent = n_ >= 1 ? theta_[1] : 0.0;
    }
    // The retention curve of layer 1 is applied to the mean of the whole root zone.
    res_.meanRootZoneSuction = soil_.GetSuction(1, res_.meanRootZoneContent);
    res_.profileWater = kMmPerM * DepthIntegral(c_, theta_, DepthIntegralMode::kIntegral, 0.0, kWholeColumn);
    res_.rootDepth = kMmPerM * R;
    const int Gs = soil::GroundwaterLayerIndex(state_.groundwaterLevel, n_);
    if (cellHeat_ != nullptr) {
      FinishColumnHeat(*cellHeat_, soil_, {c_.z, static_cast<std::size_t>(n_) + 1}, Gs, s_.groundwaterActive);
    }
    // Pore space between field capacity and saturation: 0.43 - 0.30 gives 0.13, while 0.005 would
    // be raised to 0.01.
    res_.storageCoefficient = std::max(kMinStorageCoefficient, c_.theta_s[Gs] - FieldCapacity(c_, Gs));
  }

  const SoilColumnSettings& s_;
  const SoilTableEntry& soil_;
  const int n_;
  const SoilColumnInputs& in_;
  SoilColumnState& state_;
  SoilColumnScratch& w_;
  const IterationObserver observer_;
  ColumnSubstances* const substances_;
  // The same array as c_.theta_n, so contents changed through either name are seen by both.
  double* const theta_;
  LayerColumn c_;
  const int N_;
  const double S_;
  const double stepSeconds_;
  ColumnHeat* const cellHeat_;
  // cell_ holds a pointer to this member, so it is declared first, and a copied object would still
  // point at the river of the original.
  RiverCell river_;
  LayerFluxCell cell_;
  // Carried from one inner step to the next, so together they draw on one share of the river.
  double riverShareLeft_;  // [m3/s step mean]
  double baseflow_;        // [m/s]
  double pumped_ = 0.0;    // groundwater irrigation of the inner step [m/s]
  int W_ = 1;
  double dt_ = 0.0;
  double dtm_ = 0.0;
  bool pondActive_ = false;
  SoilColumnResult res_;
};

}  // namespace

SoilColumnResult ComputeSoilColumn(const SoilColumnSettings& s, const SoilTableEntry& soil, int n,
                                   const SoilColumnInputs& in, SoilColumnState& state, SoilColumnScratch& w,
                                   IterationObserver observer, ColumnSubstances* substances) {
  // The object lives for this call only; what lasts is in state, the scratch, the substances and
  // the returned result.
  return ColumnSubStep(s, soil, n, in, state, w, observer, substances).Run();
}

}  // namespace tavrin::soil_column
