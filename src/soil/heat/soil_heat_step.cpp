#include "soil/heat/soil_heat_step.h"

#include <algorithm>
#include <cstring>

#include "soil/heat/soil_heat_step_count.h"

namespace tavrin::heat {

HeatWorkArrays::HeatWorkArrays(int layers) : layers_(layers) {
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  for (std::vector<double>* array :
       {&liquid_, &latent_, &capacity_, &conductivity_, &flux_, &change_, &oldTemperature_}) {
    array->assign(size, 0.0);
  }
  waterStep_.assign(size, WaterStepLayer{});
  dueLayers_.assign(size, 0);
  for (std::vector<double>* array : {&diagonal_, &upper_, &rhs_, &multiplier_, &surface_, &lower_, &mixing_}) {
    array->assign(size, 0.0);
  }
}

int ProbeHeatStepCount(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                       std::span<const double> temperature, double probeLength, HeatWorkArrays& work) {
  const int n = column.Layers();
  const ThermalPropertyArrays properties = work.Properties();
  ThermalProperties(column.soil, column.factors, settings, temperature, column.theta, properties);
  HeatFluxBetweenLayers(work.Flux(), properties.conductivity, column.dz, temperature, boundary.lowerTemperature,
                        boundary.airTemperature, boundary.nFactor, n);
  TemperatureChange(work.Change(), work.Flux(), column.dz, properties.capacity, probeLength, n);
  return HeatStepCount(work.Change()[1], boundary.airTemperature, temperature[1], probeLength, settings);
}

namespace {

// The boundary and the water of an implicit heat step at the old
// temperatures.
struct ImplicitStepInputs {
  ImplicitBoundary edges;
  HeatCarryingWater carrying;
  bool convection;
  // null for conduction alone
  const HeatCarryingWater* Water() const { return convection ? &carrying : nullptr; }
};

ImplicitStepInputs ImplicitStepEdges(const HeatColumn& column, const HeatSettings& settings,
                                     const HeatBoundary& boundary, const InnerStepWater& water,
                                     std::span<const double> old, const HeatWorkArrays& work) {
  const int n = column.Layers();
  return {{boundary.nFactor * boundary.airTemperature,
           ImplicitLowerTemperature(boundary, old[n], column.dz[n], work.Conductivity()[n])},
          {water.flux, water.macropore, InfiltrationTemperature(boundary)},
          settings.Scheme() == HeatScheme::kImplicitConvection};
}

// A step with its balance: the old temperatures, which the balance takes
// after the solve, kept in the work arrays. With sameMatrix the step
// follows one of the same water, length, conductivities and capacities,
// whose elimination the system holds, and reuses it.
void BalancedImplicitHeatStep(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                              const InnerStepWater& water, double stepLength, std::span<double> temperature,
                              HeatWorkArrays& work, HeatBalance* balance, bool sameMatrix) {
  const std::span<double> old = work.OldTemperature();
  std::copy_n(temperature.begin(), column.Layers() + 1, old.begin());
  const ImplicitStepInputs in = ImplicitStepEdges(column, settings, boundary, water, old, work);
  SolveHeatEquationImplicit(work.Conductivity(), work.Capacity(), column.dz, stepLength, in.edges, old, work.System(),
                            temperature, in.Water(), column.Layers(), balance, sameMatrix);
}

// Above 0 deg C a layer's liquid fraction is 1 and its latent term 0
// whatever its temperature, and its heat capacity takes the ice's at 0 deg C
// times a weight of 0: its properties depend on the water alone. The first
// layer of the run of layers above freezing that reaches the bottom (n + 1
// when the deepest layer is not).
int FirstOfThawedBottom(std::span<const double> temperature, int n) {
  int first = n + 1;
  while (first > 1 && temperature[first - 1] > 0.0) --first;
  return first;
}

// The properties of the next heat step of the same water, made layer by
// layer as the substitution leaves the new temperatures (from the deepest
// layer up): the same layers and the same bits as the property pass after
// the step, with the run of thawed layers found on the way.
struct NextStepProperties {
  const HeatColumn& column;
  const HeatSettings& settings;
  const WaterStepTerms& terms;
  const ThermalPropertyArrays& out;
  std::span<int> due;  // the layers whose conductivity is due, in the order found
  int thawedBefore;    // FirstOfThawedBottom of the temperatures the properties in out were made at
  int thawed;          // FirstOfThawedBottom of the new temperatures, n + 1 until a layer is seen
  int dueCount = 0;
  bool thawedRun = true;  // every layer seen so far is above freezing
  bool changed = false;   // a capacity or a conductivity changed its bits

  void operator()(int j, double t) {
    thawedRun = thawedRun && t > 0.0;
    if (thawedRun) thawed = j;
    // a layer above freezing now and at the properties before keeps them
    if (thawedRun && j >= thawedBefore) return;
    bool conductivityDue = false;
    changed =
        WaterStepLayerCapacity(column.soil, settings, t, terms.layers[j], out, true, j, conductivityDue) || changed;
    if (conductivityDue) due[dueCount++] = j;
  }

  // The conductivities after the substitution, in a loop of their own:
  // its layers do not wait for each other, so their exponentials overlap.
  void Conductivities() {
    for (int k = 0; k < dueCount; ++k) {
      const int j = due[k];
      changed = WaterStepLayerConductivity(column.factors, column.theta[j], terms.layers[j], out, j) || changed;
    }
  }
};

}  // namespace

void RunHeatSteps(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                  const InnerStepWater& water, int steps, double stepLength, std::span<double> temperature,
                  HeatWorkArrays& work, HeatBalance* balance) {
  const int n = column.Layers();
  const ThermalPropertyArrays properties = work.Properties();
  const WaterStepTerms terms = work.WaterStep();
  // The water contents stay the same through the heat steps of a water step.
  PrepareWaterStep(column.soil, column.factors, settings, column.theta, terms);
  // The layers above freezing in this step and the one before keep the
  // properties they have (the same bits); when every layer does, the step's
  // properties are those of the step before.
  int thawedBefore = n + 1;
  bool changed = false;
  bool made = false;  // the step's properties were made in the substitution of the step before
  // The balance takes the properties and the old temperatures of its step
  // after the substitution, so a run with one keeps the old temperatures
  // and makes the properties in a pass of their own.
  const bool implicit = settings.Scheme() != HeatScheme::kExplicit;
  const bool inSubstitution = implicit && balance == nullptr;
  for (int step = 0; step < steps; ++step) {
    if (!made) {
      const int thawed = FirstOfThawedBottom(temperature, n);
      const int kept = step > 0 ? std::max(thawed, thawedBefore) : n + 1;
      thawedBefore = thawed;
      changed = kept > 1 && WaterStepThermalProperties(column.soil, column.factors, settings, temperature, column.theta,
                                                       terms, properties, step > 0, kept - 1);
    }
    // Every step solves with the properties it leaves, so a step whose
    // properties keep their bits has the matrix of the step before.
    const bool sameMatrix = step > 0 && !changed;
    made = false;
    if (!implicit) {
      ExplicitHeatStep(temperature, properties.conductivity, properties.capacity, column.dz, boundary, stepLength, n,
                       work.Explicit(), balance);
    } else if (!inSubstitution) {
      BalancedImplicitHeatStep(column, settings, boundary, water, stepLength, temperature, work, balance, sameMatrix);
    } else {
      // the elimination reads the old temperatures before the substitution
      // replaces them
      const ImplicitStepInputs in = ImplicitStepEdges(column, settings, boundary, water, temperature, work);
      EliminateHeatSystem(work.Conductivity(), work.Capacity(), column.dz, stepLength, in.edges, temperature,
                          work.System(), in.Water(), n, sameMatrix);
      if (step + 1 == steps) {
        SubstituteHeatSystem(work.System(), temperature, n, [](int, double) {});
        continue;
      }
      NextStepProperties next{column, settings, terms, properties, work.DueLayers(), thawedBefore, n + 1};
      SubstituteHeatSystem(work.System(), temperature, n, next);
      next.Conductivities();
      thawedBefore = next.thawed;
      changed = next.changed;
      made = true;
      work.CountPropertiesInSubstitution();
    }
  }
}

}  // namespace tavrin::heat
