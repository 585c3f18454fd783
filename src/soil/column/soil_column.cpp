#include "soil/column/soil_column.h"

#include <algorithm>
#include <cmath>

#include "soil/column/bottom_exchange.h"
#include "soil/column/soil_column_heat.h"
#include "soil/heat/soil_heat_step_count.h"
#include "soil/column/column_evapotranspiration.h"
#include "soil/column/depth_integral.h"
#include "soil/column/macropores.h"
#include "soil/column/groundwater_level.h"
#include "soil/column/soil_column_substances.h"
#include "soil/column/soil_layer_operations.h"
#include "soil/column/surface_water_input.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

constexpr double kSecondsPerMinute = 60.0;
constexpr int kStorageSweeps = 10;
constexpr int kRelaxedToleranceIteration = 21;
constexpr double kRelaxedToleranceFactor = 5.0;
constexpr int kLoggedIterations = 100;
constexpr double kLakePondLimit = 1.0;  // [mm]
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
  for (int j = 1; j <= c.n && (j == 1 || table > j); ++j) {
    const double liquid = c.f != nullptr ? std::max(kHalfLiquid, c.f[j]) : 1.0;
    const double kr = in.waterInput != 0.0 ? 1.0 : c.soil->GetKRel(j, state.theta[j], liquid);
    if (kr <= 0.0) continue;
    shortest = std::min(shortest, c.dz[j] / (kr * ksat[static_cast<std::size_t>(j)]));
  }
  return static_cast<int>(std::ceil(subStep / std::max(s.minDynamicStep, shortest)));
}

bool MacroporesOpen(const SoilColumnSettings& s, const SoilColumnInputs& in, double pond) {
  if (s.lakeSwitch == 0) return true;
  return s.lakeSwitch == 1 && (!in.lakeCell || pond < kLakePondLimit);
}

void ResetInnerStep(SoilColumnScratch& w, LayerColumn& c, const double* theta) {
  for (int l = 0; l <= c.n; ++l) {
    c.q[l] = 0.0;
    w.ET[l] = w.ES[l] = w.Bin[l] = w.Bout[l] = w.EX[l] = w.IN[l] = w.L[l] = 0.0;
    w.extraction[l] = w.macroInflow[l] = w.macroCapacity[l] = 0.0;
    w.theta_o[l] = w.theta_m[l] = w.theta_p[l] = theta[l];
  }
}

struct PicardOutcome {
  int iterations = 0;
  double lastChange = 0.0;
  double meanSuction = 0.0;  // of the last head computation
  LayerFluxTotals totals;
};

PicardOutcome SolvePicard(const SoilColumnSettings& s, LayerColumn& c, const LayerFluxCell& cell, double q0,
                          double dt, double groundwaterTable) {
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
    double input = q0;
    ComputeLayerFluxes(c, cell, input, dt, out.totals);
    CorrectFluxesForStorage(c, kStorageSweeps, k, cell.firstLayer, riverIn, riverOut, dt, out.totals.river);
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
  water.directRunoff = split.excess / (kMmPerM * dt) + w.Bin[0];
  water.interflow = interflow;
  step.siltingUpRunoff = siltingUp;
  step.pondKeepsWater = split.pondKeepsWater;
  return step;
}

}  // namespace

SoilColumnResult ComputeSoilColumn(const SoilColumnSettings& s, const SoilTableEntry& soil, int n,
                                   const SoilColumnInputs& in, SoilColumnState& state, SoilColumnScratch& w,
                                   IterationObserver observer, ColumnSubstances* substances) {
  SoilColumnResult res;
  double* theta = state.theta;
  LayerColumn c;
  c.n = n;
  c.soil = &soil;
  c.dz = soil.thickness.data();
  c.theta_s = soil.theta_sat.data();
  c.theta_r = soil.theta_res.data();
  c.z = state.z;
  c.v = soil.GetLayerKsat().data();
  c.theta_o = w.theta_o.data();
  c.theta_n = theta;
  c.theta_m = w.theta_m.data();
  c.theta_p = w.theta_p.data();
  c.psi_o = w.psi_o.data();
  c.h = state.h;
  c.q = state.q;
  c.L = w.L.data();
  c.EX = w.EX.data();
  c.IN = w.IN.data();
  c.ksatWork = w.ksatWork.data();
  for (int l = 1; l <= n; ++l) w.fieldCapacity[l] = soil.GetTheta(l, kFieldCapacitySuction);
  c.fieldCapacity = w.fieldCapacity.data();

  const int N = in.landuseLayers;
  const double S = s.subSteps;
  const double stepSeconds = kSecondsPerMinute * s.stepMinutes;
  const double subStep = stepSeconds / S;
  ColumnHeat* const cellHeat = state.heat;
  const int M = cellHeat != nullptr ? ProbeColumnHeat(*cellHeat, soil, {theta, static_cast<std::size_t>(n) + 1}, stepSeconds) : 1;
  if (cellHeat != nullptr) c.f = LiquidFraction(*cellHeat);
  const heat::InnerStepPlan plan = heat::CombineWaterAndHeatSteps(InnerSteps(s, c, in, state, subStep), M, subStep);
  const int W = plan.waterSteps;
  if (cellHeat != nullptr) {
    cellHeat->stepsPerInnerStep = plan.heatStepsPerWaterStep;
    cellHeat->stepLength = plan.heatStepLength;
  }
  const double dt = subStep / W;
  const double dtm = kMmPerM * dt;
  res.innerSteps = W;
  const bool pondActive = in.hasPond && in.maxPondingStorage > 0.0;
  const double profileBefore = ProfileWater(c, theta);
  const double pondBefore = state.pondingStorage;
  for (int k = 0; k <= N; ++k) w.transpiration[k] = 0.0;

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
  double riverShareLeft = in.riverShare;  // [m3/s step mean]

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
  cell.river = &river;

  double baseflow = in.baseflowGrid;
  const double perInner = S * W;
  if (substances != nullptr) BeginSubstanceSubStep(*substances, W);
  for (int inner = 1; inner <= W; ++inner) {
    double* demand = w.demand.data();
    double* stepT = w.transpirationStep.data();
    for (int k = 1; k <= N; ++k) {
      demand[k] = in.landuse[k].potentialTranspiration / perInner;
      stepT[k] = 0.0;
    }
    stepT[0] = 0.0;
    const double evaporationDemand = in.potentialEvaporation / perInner;
    const double input = in.waterInput / perInner;
    const double siltingUp = in.siltingUp == SiltingUpGrid::kNone ? 0.0 : in.siltingUpRunoff / perInner;
    ResetInnerStep(w, c, theta);
    if (substances != nullptr) {
      TakeGroundwaterBelowTable(*substances, c, soil::GroundwaterLayerIndex(state.groundwaterLevel, n));
    }

    // Surface water and macropores.
    cell.clayLayer = ClayLayer(c, in.hasClay, in.clayDepth);
    double pond = state.pondingStorage;
    if (substances != nullptr) TakeUpSubstanceInput(*substances, SubstanceInput(in, input, siltingUp, pondActive, pond));
    SurfaceOffer offer = OfferSurfaceWater(in, input, siltingUp, dtm, pondActive, demand, stepT, pond);
    if (pondActive) state.pondingStorage = pond;
    double Fm = 0.0;
    if (MacroporesOpen(s, in, state.pondingStorage)) {
      Fm = MacroporeInfiltration(c, offer.J, dtm, theta, w.macroCapacity.data(), w.macroInflow.data());
    }

    // Transpiration and soil evaporation.
    const int g = soil::GroundwaterLayerIndex(state.groundwaterLevel, n);
    const EvapotranspirationTaken et = ExtractColumnEvapotranspiration(
        c, in, demand, evaporationDemand, dt, dtm, g, theta, w.ET.data(), w.ES.data(), stepT, w);

    // Exchange with the saturated zone below the table.
    if (!s.groundwaterActive && !s.externalTableActive) {
      baseflow = OwnBaseflowRate(in.Q0, in.inverseKelsqlat, state.groundwaterDistance, S * dtm * W);
    }
    if (substances != nullptr) KeepContentBeforeExchange(*substances, theta, n);
    const int G = ExchangeAtBottom(c, baseflow, dt, theta, w.Bin.data(), w.Bout.data());
    state.groundwaterLevel = G;
    for (int l = 0; l <= n; ++l) w.theta_o[l] = w.theta_m[l] = w.theta_p[l] = theta[l];

    InnerStepView view{&c, cellHeat, inner, W, dt, offer.J, baseflow, et.rootedLayers, w.lastMeanSuction};
    if (observer.snapshot != nullptr) observer.snapshot(observer.context, view);

    // Picard iteration.
    cell.groundwaterLayer = G;
    cell.firstLayer = et.firstLayer;
    river.pondingStorage = state.pondingStorage;
    river.groundwaterDistance = state.groundwaterDistance;
    river.remaining = std::max(0.0, riverShareLeft) * stepSeconds / dt;
    const double tableBefore = state.groundwaterDistance + c.z[0];
    const PicardOutcome picard = SolvePicard(s, c, cell, offer.J, dt, tableBefore);
    w.lastMeanSuction = picard.meanSuction;
    res.largestIterationCount = std::max(res.largestIterationCount, picard.iterations);
    if (picard.iterations > kLoggedIterations && observer.report != nullptr) {
      observer.report(observer.context, picard.iterations, picard.lastChange);
    }

    // Heat on the solved water, then the dump check.
    if (cellHeat != nullptr) {
      const std::size_t levels = static_cast<std::size_t>(n) + 1;
      RunColumnHeatSteps(*cellHeat, soil, {theta, levels}, {c.q, levels}, {w.macroInflow.data(), levels});
    }
    if (observer.check != nullptr) {
      view.baseflow = baseflow;
      observer.check(observer.context, view);
    }
    double qin = 0.0;
    double qex = 0.0;
    if (s.groundwaterActive) {
      qin = picard.totals.river.qin;
      qex = picard.totals.river.qex;
      const double discharge = qin * s.cellSize * s.cellSize * dt / stepSeconds;
      res.riverDischarge += discharge;
      riverShareLeft -= discharge;
    }

    // The table after the iteration, and the recharge.
    double interflow = 0.0;
    for (int l = 1; l <= G - 1; ++l) interflow += c.L[l];
    double netOutflow = c.q[G - 1] + w.ET[G] + w.ES[G] + baseflow + c.L[G] - c.IN[G];
    if (s.groundwaterActive) netOutflow += c.EX[G];
    const double table = TrackGroundwaterTable(c, G, netOutflow, dt, theta, state.thetaInTableLayer);
    state.groundwaterDistance = table - c.z[0];
    RechargeInputs recharge;
    recharge.newLayer = G;
    recharge.oldLayer = G;
    recharge.oldTable = tableBefore;
    recharge.newTable = table;
    recharge.dt = dt;
    recharge.mmPerRate = dtm;
    recharge.baseflow = baseflow;
    recharge.surfaceReturn = w.Bin[0];
    recharge.riverInfiltration = qin;
    recharge.riverExfiltration = qex;
    recharge.groundwaterActive = s.groundwaterActive;
    recharge.externalTable = s.externalTableActive;
    const double R = GroundwaterRechargeStep(c, recharge, theta, w.Bin.data());

    // Infiltration, excess, direct runoff and the pond.
    double pondAfter = state.pondingStorage;
    const SurfaceSplit split = SplitSurfaceWater(offer, c.q[0], w.Bin[0], Fm, dtm, pondActive,
                                                 in.maxPondingStorage, pondAfter);
    if (pondActive) state.pondingStorage = pondAfter;
    if (substances != nullptr) {
      MoveSubstances(*substances, SubstanceWater(c, w, G, dt, split, interflow, offer.Sr));
    }

    // Sums of the sub-step.
    res.drainage += picard.totals.drainage * dtm;
    res.riverExfiltration += qex * dtm;
    res.riverInfiltration += qin * dtm;
    res.directflow += split.directRate * dtm;
    res.interflow += interflow * dtm;
    res.macroporeInfiltration += Fm;
    for (int k = 1; k <= N; ++k) {
      if (in.landuse[k].present) stepT[0] += stepT[k];
      w.transpiration[k] += stepT[k];
    }
    stepT[0] += et.soilEvaporation;
    w.transpiration[0] += stepT[0];
    res.recharge += R;
    res.percolation += std::max(R, 0.0);
    res.capillaryRise += std::min(R, 0.0);
    res.soilEvaporation += et.soilEvaporation;
    res.infiltrationExcess += split.excess;
    res.totalInfiltration += split.infiltration;
    res.baseflow += baseflow * dtm;
    res.rootDepth = et.rootDepth;

    SoilColumnBalance& b = res.balance;
    for (int l = 1; l <= n; ++l) {
      b.fromBelow += w.Bin[l] * dtm;
      b.withdrawn += w.Bout[l] * dtm;
    }
    b.surfaceReturn += w.Bin[0] * dtm;
    b.layerExtraction += et.fromLayers + et.soilEvaporation;
    b.pondTranspiration += offer.pondTranspiration;
    b.surfaceInput += input;
    b.siltingUpInput += siltingUp;
    b.surfacePushedOut += std::max(c.q[0], 0.0) * dtm;
  }
  res.balance.profileChange = ProfileWater(c, theta) - profileBefore;
  res.balance.pondChange = state.pondingStorage - pondBefore;

  // Root-zone and profile grids.
  const double R = res.rootDepth;
  if (R > 0.0) {
    res.meanRootZoneContent = DepthIntegral(c, theta, DepthIntegralMode::kIntegral, 0.0, R) / R;
  } else {
    res.meanRootZoneContent = n >= 1 ? theta[1] : 0.0;
  }
  res.meanRootZoneSuction = soil.GetSuction(1, res.meanRootZoneContent);
  res.profileWater = kMmPerM * DepthIntegral(c, theta, DepthIntegralMode::kIntegral, 0.0, kWholeColumn);
  res.rootDepth = kMmPerM * R;
  const int Gs = soil::GroundwaterLayerIndex(state.groundwaterLevel, n);
  if (cellHeat != nullptr) FinishColumnHeat(*cellHeat, soil, {c.z, static_cast<std::size_t>(n) + 1}, Gs, s.groundwaterActive);
  res.storageCoefficient =
      std::max(kMinStorageCoefficient, c.theta_s[Gs] - FieldCapacity(c, Gs));
  return res;
}

}  // namespace tavrin::soil_column
