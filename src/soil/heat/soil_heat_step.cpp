#include "soil/heat/soil_heat_step.h"

#include <algorithm>

#include "soil/heat/soil_heat_step_count.h"

namespace tavrin::heat {

HeatWorkArrays::HeatWorkArrays(int layers) : layers_(layers) {
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  for (std::vector<double>* array :
       {&liquid_, &latent_, &capacity_, &conductivity_, &flux_, &change_, &oldTemperature_, &diagonal_, &upper_, &rhs_,
        &headShift_, &waterMass_, &latentFactor_, &lastLiquid_}) {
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

void ImplicitHeatStep(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                      const InnerStepWater& water, double stepLength, std::span<double> temperature,
                      HeatWorkArrays& work, HeatBalance* balance) {
  const int n = column.Layers();
  const std::span<const double> lambda = work.Conductivity();
  const std::span<double> old = work.OldTemperature();
  std::copy_n(temperature.begin(), n + 1, old.begin());
  const ImplicitBoundary edges{boundary.nFactor * boundary.airTemperature,
                               ImplicitLowerTemperature(boundary, old[n], column.dz[n], lambda[n])};
  const HeatCarryingWater carrying{water.flux, water.macropore, InfiltrationTemperature(boundary)};
  const bool convection = settings.Scheme() == HeatScheme::kImplicitConvection;
  SolveHeatEquationImplicit(lambda, work.Capacity(), column.dz, stepLength, edges, old, work.System(), temperature,
                            convection ? &carrying : nullptr, n, balance);
}

}  // namespace

void RunHeatSteps(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                  const InnerStepWater& water, int steps, double stepLength, std::span<double> temperature,
                  HeatWorkArrays& work, HeatBalance* balance) {
  const int n = column.Layers();
  const ThermalPropertyArrays properties = work.Properties();
  const WaterStepTerms terms = work.WaterStep();
  // The water contents stay the same through the heat steps of a water step.
  PrepareWaterStep(column.soil, settings, column.theta, terms);
  for (int step = 0; step < steps; ++step) {
    WaterStepThermalProperties(column.soil, column.factors, settings, temperature, column.theta, terms, properties,
                               step > 0);
    if (settings.Scheme() == HeatScheme::kExplicit) {
      ExplicitHeatStep(temperature, properties.conductivity, properties.capacity, column.dz, boundary, stepLength, n,
                       work.Explicit(), balance);
    } else {
      ImplicitHeatStep(column, settings, boundary, water, stepLength, temperature, work, balance);
    }
  }
}

}  // namespace tavrin::heat
