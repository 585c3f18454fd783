#include "soil/heat/soil_heat_step.h"

#include <algorithm>
#include <cstring>

#include "soil/heat/soil_heat_step_count.h"

namespace tavrin::heat {

HeatWorkArrays::HeatWorkArrays(int layers) : layers_(layers) {
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  for (std::vector<double>* array : {&liquid_, &latent_, &capacity_, &conductivity_, &flux_, &change_, &oldTemperature_,
                                     &headShift_, &waterMass_, &latentFactor_, &lastLiquid_}) {
    array->assign(size, 0.0);
  }
  for (std::vector<double>* array : {&diagonal_, &upper_, &rhs_, &multiplier_, &surface_, &lower_, &mixing_,
                                     &eliminatedConductivity_, &eliminatedCapacity_}) {
    array->assign(size, 0.0);
  }
}

// Bit patterns, not values: a matrix made of the same bits eliminates to the
// same bits.
bool HeatWorkArrays::HoldsEliminationOf(std::span<const double> lambda, std::span<const double> capacity, int n) const {
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
  return std::memcmp(&lambda[1], &eliminatedConductivity_[1], bytes) == 0 &&
         std::memcmp(&capacity[1], &eliminatedCapacity_[1], bytes) == 0;
}

void HeatWorkArrays::Eliminated(std::span<const double> lambda, std::span<const double> capacity, int n) {
  std::copy_n(&lambda[1], n, &eliminatedConductivity_[1]);
  std::copy_n(&capacity[1], n, &eliminatedCapacity_[1]);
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

// With sameWater the step follows one of the same water and length, whose
// elimination the system holds; its matrix is reused when the conductivities
// and capacities are the same as well (sameProperties: known to be).
void ImplicitHeatStep(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                      const InnerStepWater& water, double stepLength, std::span<double> temperature,
                      HeatWorkArrays& work, HeatBalance* balance, bool sameWater, bool sameProperties) {
  const int n = column.Layers();
  const std::span<const double> lambda = work.Conductivity();
  const std::span<double> old = work.OldTemperature();
  std::copy_n(temperature.begin(), n + 1, old.begin());
  const ImplicitBoundary edges{boundary.nFactor * boundary.airTemperature,
                               ImplicitLowerTemperature(boundary, old[n], column.dz[n], lambda[n])};
  const HeatCarryingWater carrying{water.flux, water.macropore, InfiltrationTemperature(boundary)};
  const bool convection = settings.Scheme() == HeatScheme::kImplicitConvection;
  const std::span<const double> capacity = work.Capacity();
  const bool sameMatrix = sameWater && (sameProperties || work.HoldsEliminationOf(lambda, capacity, n));
  SolveHeatEquationImplicit(lambda, capacity, column.dz, stepLength, edges, old, work.System(), temperature,
                            convection ? &carrying : nullptr, n, balance, sameMatrix);
  if (!sameMatrix) work.Eliminated(lambda, capacity, n);
}

// Above 0 deg C a layer's liquid fraction is 1 and its latent term 0
// whatever its temperature, and its heat capacity takes the ice's at 0 deg C
// times a weight of 0: its properties depend on the water alone.
bool AllLayersAboveFreezing(std::span<const double> temperature, int n) {
  for (int j = 1; j <= n; ++j) {
    if (!(temperature[j] > 0.0)) return false;
  }
  return true;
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
  // A step whose layers are all above freezing, after one whose layers were
  // too, keeps that step's properties: they are the same bits.
  bool thawedBefore = false;
  for (int step = 0; step < steps; ++step) {
    const bool thawed = AllLayersAboveFreezing(temperature, n);
    const bool sameProperties = step > 0 && thawed && thawedBefore;
    thawedBefore = thawed;
    if (!sameProperties) {
      WaterStepThermalProperties(column.soil, column.factors, settings, temperature, column.theta, terms, properties,
                                 step > 0);
    }
    if (settings.Scheme() == HeatScheme::kExplicit) {
      ExplicitHeatStep(temperature, properties.conductivity, properties.capacity, column.dz, boundary, stepLength, n,
                       work.Explicit(), balance);
    } else {
      ImplicitHeatStep(column, settings, boundary, water, stepLength, temperature, work, balance, step > 0,
                       sameProperties);
    }
  }
}

}  // namespace tavrin::heat
