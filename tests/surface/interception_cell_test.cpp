/*
 * Checks the interception of one cell with numbers that can be followed by hand, from the capacity
 * of a layer up to a cell of several layers and the tracers in its water. InterceptLayer changes
 * the storage and the potential transpiration it is given and returns the fluxes of that layer;
 * the single- and multi-layer functions add layer 0, which stands for the whole cell. The tracer
 * tests run InterceptLayer first, because TracerThroughInterception takes its fluxes as input.
 */
#include "surface/interception_cell.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace tavrin {
namespace {

constexpr double kTolerance = 1e-12;

InterceptionLayerInput Layer(double capacity, double cover, double pie = 0.0) {
  return InterceptionLayerInput{true, capacity, cover, pie};
}

// Per-layer grids of one cell, 0..n.
struct Cell {
  // Each vector has n + 1 elements so that the index is the layer number and 0 the whole cell.
  explicit Cell(int n) : storage(n + 1, 0.0), evaporation(n + 1, 0.0), throughfall(n + 1, 0.0), pt(n + 1, 0.0) {}
  // The tests read the results from the vectors after the call, so the state has to refer to them,
  // and the Cell has to outlive it.
  InterceptionCellState State() { return {storage, evaporation, throughfall, pt}; }
  std::vector<double> storage, evaporation, throughfall, pt;
};

TEST(InterceptionCapacityTest, TableValueTimesLaiElseSidicke) {
  EXPECT_NEAR(InterceptionCapacity(0.3, 2.0, 0.25), 0.6, kTolerance);
  EXPECT_NEAR(InterceptionCapacity(-1.0, 2.0, 0.25), 0.5, kTolerance);
  // Zero counts as a table value: the capacity is 0, not the 0.25 * 2 = 0.5 that a negative entry
  // gives.
  EXPECT_EQ(InterceptionCapacity(0.0, 2.0, 0.25), 0.0);
}

TEST(InterceptionMethodTest, OnlyOneAndTwoEvaporate) {
  EXPECT_EQ(InterceptionMethodOf(1), InterceptionMethod::kTranspirationRate);
  EXPECT_EQ(InterceptionMethodOf(2), InterceptionMethod::kInterceptionEvapRate);
  for (int other : {0, 3, -1, 7}) EXPECT_EQ(InterceptionMethodOf(other), InterceptionMethod::kNone);
}

// LAI 2, IntercepCap 0.3 (capacity 0.6 mm), V 0.8, P 2 mm on an empty store.
struct HandCase {
  std::string name;
  int method;
  double pt;
  double pie;
  // The water columns do not depend on the method: 2 * (1 - 0.8) = 0.4 mm passes beside the
  // leaves, 1.6 mm reaches the store, 0.6 mm stays and 1.0 mm spills, so 1.4 mm falls through.
  double throughfall;
  double overflow;
  double evaporation;
  double storage;
  // What is left of pt after the evaporation is taken off, held at 0: with method 2, 0.2 - 0.5
  // gives 0 and 0.8 - 0.5 gives 0.3.
  double ptAfter;
};

TEST(InterceptLayerTest, CasesComputedByHand) {
  // Evaporation comes after the filling and cannot exceed the store of 0.6. Method 1 asks for PT,
  // so 0.9 takes 0.6 and leaves PT 0.3; method 2 asks for PIE, so 0.9 is cut to 0.6 too, whatever
  // PT is.
  const std::vector<HandCase> cases = {
      {"no evaporation (method 3)", 3, 0.2, 0.5, 1.4, 1.0, 0.0, 0.6, 0.2},
      {"method 1, PT below the store", 1, 0.2, 0.5, 1.4, 1.0, 0.2, 0.4, 0.0},
      {"method 1, PT above the store", 1, 0.9, 0.5, 1.4, 1.0, 0.6, 0.0, 0.3},
      {"method 2, PIE 0.5 and PT 0.2", 2, 0.2, 0.5, 1.4, 1.0, 0.5, 0.1, 0.0},
      {"method 2, PT stays positive", 2, 0.8, 0.5, 1.4, 1.0, 0.5, 0.1, 0.3},
      {"method 2, PIE above the store", 2, 0.2, 0.9, 1.4, 1.0, 0.6, 0.0, 0.0},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are set anew for each case, as InterceptLayer writes to them.
    double storage = 0.0;
    double pt = c.pt;
    const InterceptionLayerFlux flux =
        InterceptLayer(InterceptionMethodOf(c.method), Layer(InterceptionCapacity(0.3, 2.0, 0.25), 0.8, c.pie), 2.0,
                       storage, pt);
    EXPECT_NEAR(flux.direct, 0.4, kTolerance);
    EXPECT_NEAR(flux.overflow, c.overflow, kTolerance);
    EXPECT_NEAR(flux.throughfall, c.throughfall, kTolerance);
    EXPECT_NEAR(flux.evaporation, c.evaporation, kTolerance);
    EXPECT_NEAR(storage, c.storage, kTolerance);
    EXPECT_NEAR(pt, c.ptAfter, kTolerance);
  }
}

TEST(InterceptLayerTest, CoverZeroPassesEverythingAndCoverOneOnlySpills) {
  // With cover 0 the old 0.3 mm must neither grow nor spill. With cover 1 nothing passes directly,
  // and 2.0 - 0.6 = 1.4 mm is overflow alone.
  double storage = 0.3;
  double pt = 0.0;
  InterceptionLayerFlux flux = InterceptLayer(InterceptionMethod::kNone, Layer(0.6, 0.0), 2.0, storage, pt);
  EXPECT_EQ(flux.throughfall, 2.0);
  EXPECT_EQ(storage, 0.3);
  storage = 0.0;
  flux = InterceptLayer(InterceptionMethod::kNone, Layer(0.6, 1.0), 2.0, storage, pt);
  EXPECT_NEAR(flux.throughfall, 1.4, kTolerance);
  EXPECT_EQ(flux.direct, 0.0);
  EXPECT_NEAR(storage, 0.6, kTolerance);
}

TEST(InterceptLayerTest, NoRainOnAFullStoreOnlyEvaporates) {
  // A store exactly at its capacity must not spill: the only change is the 0.25 mm of PT, which
  // leaves 0.35.
  double storage = 0.6;
  double pt = 0.25;
  const InterceptionLayerFlux flux =
      InterceptLayer(InterceptionMethod::kTranspirationRate, Layer(0.6, 0.8), 0.0, storage, pt);
  EXPECT_EQ(flux.throughfall, 0.0);
  EXPECT_NEAR(storage, 0.35, kTolerance);
  EXPECT_EQ(pt, 0.0);
}

TEST(InterceptSingleLayerTest, CopiesLayerOneToLayerZero) {
  Cell cell(1);
  // Only layer 1 gets a PT; the values of layer 0 below come from the call.
  cell.pt[1] = 0.2;
  InterceptSingleLayer(InterceptionMethod::kTranspirationRate, Layer(0.6, 0.8), 2.0, cell.State());
  EXPECT_NEAR(cell.storage[0], 0.4, kTolerance);
  EXPECT_NEAR(cell.evaporation[0], 0.2, kTolerance);
  EXPECT_NEAR(cell.throughfall[0], 1.4, kTolerance);
  EXPECT_EQ(cell.pt[0], 0.0);
}

// A land use without a table entry intercepts nothing: the rain falls
// through as it came, instead of being scaled by a nodata cover.
TEST(InterceptSingleLayerTest, NoLanduseEntryLetsEverythingThrough) {
  Cell cell(1);
  cell.pt[1] = 0.2;
  InterceptSingleLayer(InterceptionMethod::kTranspirationRate, InterceptionLayerInput{}, 2.0, cell.State());
  EXPECT_EQ(cell.throughfall[0], 2.0);
  EXPECT_EQ(cell.storage[0], 0.0);
  EXPECT_EQ(cell.evaporation[0], 0.0);
  // pt[0] started at 0, so 0.2 shows that layer 1 is copied to layer 0 even where nothing is
  // intercepted.
  EXPECT_EQ(cell.pt[0], 0.2);
}

// The arriving water equals the change of the storages, the evaporation and
// the throughfall of layer 0, over one step and over a run of steps.
struct BalanceCase {
  std::string name;
  int method;
  std::vector<InterceptionLayerInput> layers;  // 1..n (element 0 unused)
};

TEST(InterceptionBalanceTest, ArrivingWaterIsStorageChangePlusEvaporationPlusThroughfall) {
  // A default input stands for a layer without a land-use entry; it also fills the unused element
  // 0.
  const InterceptionLayerInput gap{};
  const std::vector<BalanceCase> cases = {
      {"single layer, method 1", 1, {gap, Layer(0.6, 0.8, 0.3)}},
      {"single layer, method 2", 2, {gap, Layer(0.6, 0.8, 0.3)}},
      {"single layer, method 3", 3, {gap, Layer(0.6, 0.8, 0.3)}},
      {"three layers, method 1", 1, {gap, Layer(1.2, 0.7, 0.2), Layer(0.5, 0.5, 0.4), Layer(0.3, 0.9, 0.1)}},
      {"three layers, method 2", 2, {gap, Layer(1.2, 0.7, 0.2), Layer(0.5, 0.5, 0.4), Layer(0.3, 0.9, 0.1)}},
      {"three layers, method 3", 3, {gap, Layer(1.2, 0.7, 0.2), Layer(0.5, 0.5, 0.4), Layer(0.3, 0.9, 0.1)}},
      {"three layers with a gap", 2, {gap, Layer(1.2, 0.7, 0.2), gap, Layer(0.3, 0.9, 0.1)}},
      {"gap on top", 1, {gap, gap, Layer(0.5, 0.5, 0.4), Layer(0.3, 0.9, 0.1)}},
      {"no layer vegetated", 1, {gap, gap, gap, gap}},
  };
  // Dry steps follow wet ones, so stores are drawn down and refilled, and some steps start with
  // water left from the step before.
  const std::vector<double> rain = {2.0, 0.0, 0.7, 5.0, 0.0, 0.0, 0.1, 3.3};
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.layers.size()) - 1;
    Cell cell(n);
    double totalIn = 0.0, totalOut = 0.0;
    for (double p : rain) {
      // Set again in every step because the call reduces it. Layers 1 to 3 get 0.25, 0.4 and 0.55,
      // so each layer has its own demand.
      for (int k = 0; k <= n; ++k) cell.pt[static_cast<std::size_t>(k)] = 0.15 * k + 0.1;
      // The old storage is summed from the layers, the new one read from layer 0, so a layer 0
      // that is not the sum of its layers breaks the balance too.
      const double before = n == 1 ? cell.storage[1] : std::accumulate(cell.storage.begin() + 1, cell.storage.end(), 0.0);
      if (n == 1) {
        InterceptSingleLayer(InterceptionMethodOf(c.method), c.layers[1], p, cell.State());
      } else {
        InterceptMultiLayer(InterceptionMethodOf(c.method), c.layers, p, cell.State());
      }
      const double out = cell.storage[0] - before + cell.evaporation[0] + cell.throughfall[0];
      EXPECT_NEAR(out, p, kTolerance);
      totalIn += p;
      totalOut += cell.evaporation[0] + cell.throughfall[0];
    }
    // The run starts with empty stores, so what has not left is the final storage. The bound is
    // wider than for one step: eight steps, each off by up to 1e-12, can add up to 8e-12.
    EXPECT_NEAR(totalIn, totalOut + cell.storage[0], 1e-11);
  }
}

// A meadow under an absent shrub layer still receives the rain that the
// tree layer lets through.
TEST(InterceptMultiLayerTest, WaterSkipsALayerWithoutLanduse) {
  Cell cell(3);
  const std::vector<InterceptionLayerInput> layers = {InterceptionLayerInput{}, Layer(0.5, 0.5),
                                                      InterceptionLayerInput{}, Layer(0.2, 1.0)};
  InterceptMultiLayer(InterceptionMethod::kNone, layers, 2.0, cell.State());
  // Layer 1: direct 1.0, store 1.0 -> 0.5, throughfall 1.5; layer 3: V 1, store 0.2, throughfall 1.3.
  EXPECT_NEAR(cell.throughfall[1], 1.5, kTolerance);
  // The absent layer keeps 0 in its own grid, so the rain for layer 3 has to be carried past it
  // and cannot be read from throughfall[2].
  EXPECT_EQ(cell.throughfall[2], 0.0);
  EXPECT_EQ(cell.storage[2], 0.0);
  EXPECT_NEAR(cell.storage[3], 0.2, kTolerance);
  EXPECT_NEAR(cell.throughfall[3], 1.3, kTolerance);
  // Layer 0 takes the throughfall of the lowest layer with land use, not a sum, while its storage
  // is the sum 0.5 + 0.2 = 0.7.
  EXPECT_NEAR(cell.throughfall[0], 1.3, kTolerance);
  EXPECT_NEAR(cell.storage[0], 0.7, kTolerance);
}

TEST(InterceptMultiLayerTest, TranspirationTakenFromEveryLayerAlsoLeavesTheTotal) {
  Cell cell(2);
  // Element 0 is the PT of the whole cell, the sum of both layers. Layer 1 evaporates its full
  // 0.4; layer 2 wants 0.6 but holds only 0.5. The total drops by both: 1.0 - 0.4 - 0.5 = 0.1. The
  // PIE of 0.3 plays no part in method 1.
  cell.pt = {1.0, 0.4, 0.6};
  const std::vector<InterceptionLayerInput> layers = {InterceptionLayerInput{}, Layer(0.5, 1.0, 0.3),
                                                      Layer(0.5, 1.0, 0.3)};
  InterceptMultiLayer(InterceptionMethod::kTranspirationRate, layers, 2.0, cell.State());
  EXPECT_NEAR(cell.evaporation[1], 0.4, kTolerance);
  EXPECT_NEAR(cell.evaporation[2], 0.5, kTolerance);
  EXPECT_NEAR(cell.pt[0], 0.1, kTolerance);
  EXPECT_NEAR(cell.evaporation[0], 0.9, kTolerance);
}

TEST(GlacierShareTest, LimitedToZeroOne) {
  EXPECT_EQ(LimitedGlacierShare(-0.5), 0.0);
  EXPECT_EQ(LimitedGlacierShare(0.5), 0.5);
  EXPECT_EQ(LimitedGlacierShare(1.7), 1.0);
}

// Tracer cases: P 2 mm at concentration Ci onto a store of capacity 0.6 with
// V 0.8; the store spills 1.0 mm.
struct TracerCase {
  std::string name;
  int evaporating;
  double maxConc;
  double storageBefore;
  double storedBefore;
  // An amount (mm times concentration) for a non-evaporating tracer, but a concentration for an
  // evaporating one; storedBefore follows the same rule. The flux is a concentration for both.
  double stored;
  double flux;
};

TEST(TracerThroughInterceptionTest, StoreAndThroughfall) {
  const double ci = 2.0;
  // Non-evaporating: amount in 2 * 2 = 4; the store keeps 0.6 mm at
  // concentration 2 (1.2), the throughfall 1.4 mm carries 2.8 (conc 2).
  // Limited to max_conc 1: the overflow moves 1.0 instead of 2.0.
  // Evaporating: 0.5 mm at conc 1 mixed with 1.6 mm at 3 -> 5.3 / 2.1; the
  // spill of 1.5 mm at that concentration joins the 0.4 mm direct at 3.
  const double mixed = (0.5 * 1.0 + 1.6 * 3.0) / 2.1;
  // With max_conc 1 the store receives 1.6 * 2 = 3.2 and loses 1.0 * 1, which leaves 2.2; the
  // throughfall carries 0.4 * 2 + 1.0 = 1.8 in 1.4 mm.
  const std::vector<TracerCase> cases = {
      {"non-evaporating", 0, 100.0, 0.0, 0.0, 1.2, 2.0},
      {"non-evaporating, max_conc 1", 0, 1.0, 0.0, 0.0, 2.2, 1.8 / 1.4},
      {"evaporating", 1, 100.0, 0.5, 1.0, mixed, (mixed * 1.5 + 3.0 * 0.4) / 1.9},
  };
  for (const TracerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TracerInfo tracer;
    tracer.evaporating = c.evaporating;
    tracer.max_conc = c.maxConc;
    double storage = c.storageBefore;
    double pt = 0.0;
    const InterceptionLayerInput layer = Layer(0.6, 0.8);
    // Has to come before the tracer call, which needs the overflow and throughfall of this step;
    // storage already holds the new value by then.
    const InterceptionLayerFlux flux = InterceptLayer(InterceptionMethod::kNone, layer, 2.0, storage, pt);
    TracerInStorage state{c.storedBefore, 0.0};
    TracerThroughInterception(tracer, 0.0, c.evaporating == 1 ? 3.0 : ci, 2.0, layer, flux, state);
    EXPECT_NEAR(state.stored, c.stored, 1e-12);
    EXPECT_NEAR(state.flux, c.flux, 1e-12);
  }
}

TEST(TracerThroughInterceptionTest, EvaporationLeavesANonEvaporatingTracerInTheStore) {
  TracerInfo tracer;
  tracer.max_conc = 100.0;
  double storage = 0.0;
  double pt = 0.3;
  const InterceptionLayerInput layer = Layer(0.6, 0.5);
  // No overflow: 0.5 mm stored, 0.3 evaporates.
  const InterceptionLayerFlux flux = InterceptLayer(InterceptionMethod::kTranspirationRate, layer, 1.0, storage, pt);
  // The water shrinks from 0.5 to 0.2 mm but the amount stays 2.0, so the store becomes more
  // concentrated. The throughfall is only direct rain and keeps the concentration 4.
  TracerInStorage state{0.0, 0.0};
  TracerThroughInterception(tracer, 0.0, 4.0, 1.0, layer, flux, state);
  EXPECT_NEAR(storage, 0.2, kTolerance);
  EXPECT_NEAR(state.stored, 2.0, kTolerance);  // 0.5 mm at 4
  EXPECT_NEAR(state.flux, 4.0, kTolerance);
}

TEST(TracerThroughInterceptionTest, RadioactiveTracerDecaysFirst) {
  TracerInfo tracer;
  tracer.radioactive = 1;
  tracer.max_conc = 100.0;
  double storage = 0.0;
  double pt = 0.0;
  const InterceptionLayerInput layer = Layer(0.6, 0.5);
  const InterceptionLayerFlux flux = InterceptLayer(InterceptionMethod::kNone, layer, 0.0, storage, pt);
  // Without rain the stored amount changes by decay alone, from 8 to 4. The throughfall is 0 mm,
  // and its concentration is expected as 0 instead of the result of a division by zero.
  TracerInStorage state{8.0, 0.0};
  TracerThroughInterception(tracer, 0.5, 1.0, 0.0, layer, flux, state);
  EXPECT_EQ(state.stored, 4.0);
  EXPECT_EQ(state.flux, 0.0);
}

}  // namespace
}  // namespace tavrin
