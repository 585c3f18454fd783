#include "soil/heat/soil_heat_step.h"

#include <algorithm>
#include <cstring>

#include "soil/heat/soil_heat_step_count.h"

namespace tavrin::heat {

HeatWorkArrays::HeatWorkArrays(int layers) : layers_(layers) {
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  for (std::vector<double>* array : {&liquid_, &latent_, &capacity_, &conductivity_, &flux_, &change_, &oldTemperature_}) {
    array->assign(size, 0.0);
  }
  waterStep_.assign(size, WaterStepLayer{});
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

// With sameMatrix the step follows one of the same water, length,
// conductivities and capacities, whose elimination the system holds, and
// reuses it.
void ImplicitHeatStep(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                      const InnerStepWater& water, double stepLength, std::span<double> temperature,
                      HeatWorkArrays& work, HeatBalance* balance, bool sameMatrix) {
  const int n = column.Layers();
  const std::span<const double> lambda = work.Conductivity();
  const std::span<double> old = work.OldTemperature();
  std::copy_n(temperature.begin(), n + 1, old.begin());
  const ImplicitBoundary edges{boundary.nFactor * boundary.airTemperature,
                               ImplicitLowerTemperature(boundary, old[n], column.dz[n], lambda[n])};
  const HeatCarryingWater carrying{water.flux, water.macropore, InfiltrationTemperature(boundary)};
  const bool convection = settings.Scheme() == HeatScheme::kImplicitConvection;
  SolveHeatEquationImplicit(lambda, work.Capacity(), column.dz, stepLength, edges, old, work.System(), temperature,
                            convection ? &carrying : nullptr, n, balance, sameMatrix);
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
  for (int step = 0; step < steps; ++step) {
    const int thawed = FirstOfThawedBottom(temperature, n);
    const int kept = step > 0 ? std::max(thawed, thawedBefore) : n + 1;
    thawedBefore = thawed;
    // Every step solves with the properties it leaves, so a step whose
    // properties keep their bits has the matrix of the step before.
    bool changed = false;
    if (kept > 1) {
      changed = WaterStepThermalProperties(column.soil, column.factors, settings, temperature, column.theta, terms,
                                           properties, step > 0, kept - 1);
    }
    if (settings.Scheme() == HeatScheme::kExplicit) {
      ExplicitHeatStep(temperature, properties.conductivity, properties.capacity, column.dz, boundary, stepLength, n,
                       work.Explicit(), balance);
    } else {
      ImplicitHeatStep(column, settings, boundary, water, stepLength, temperature, work, balance, step > 0 && !changed);
    }
  }
}

}  // namespace tavrin::heat
