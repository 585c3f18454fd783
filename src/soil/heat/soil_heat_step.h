#pragma once

#include <span>
#include <vector>

#include "soil/heat/soil_heat_balance.h"
#include "soil/heat/soil_heat_boundary.h"
#include "soil/heat/soil_heat_explicit.h"
#include "soil/heat/soil_heat_implicit.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil/heat/soil_heat_settings.h"
#include "tables/soil_table_entry.h"

// The heat step of one soil column: the probe that chooses the number of
// heat steps of a model step, and the heat steps after the water iteration
// of an inner step (thermal properties, then the explicit or the implicit
// scheme of the settings). The column's temperatures T[1..n] change in
// place; index 0 is left as it is. No registry, no I/O; nothing allocated
// per call (the work arrays belong to the calling thread).

namespace tavrin::heat {

// Work arrays of one thread for columns of up to n layers (n + 1 values
// each), made once before the cell loop.
class HeatWorkArrays {
 public:
  explicit HeatWorkArrays(int layers);

  int Layers() const { return layers_; }
  ThermalPropertyArrays Properties() { return {liquid_, latent_, capacity_, conductivity_}; }
  ExplicitScratch Explicit() { return {flux_, change_, oldTemperature_}; }
  TridiagonalSystem System() { return {diagonal_, upper_, rhs_, multiplier_, surface_, lower_, mixing_}; }
  WaterStepTerms WaterStep() { return {waterStep_}; }
  std::span<int> DueLayers() { return dueLayers_; }
  std::span<double> OldTemperature() { return oldTemperature_; }
  std::span<double> Flux() { return flux_; }
  std::span<double> Change() { return change_; }
  std::span<const double> Liquid() const { return liquid_; }
  std::span<const double> Capacity() const { return capacity_; }
  std::span<const double> Conductivity() const { return conductivity_; }
  // Heat steps whose successor's properties were made in their back
  // substitution (RunHeatSteps without a balance), since construction.
  long long PropertiesInSubstitution() const { return propertiesInSubstitution_; }
  void CountPropertiesInSubstitution() { ++propertiesInSubstitution_; }

 private:
  int layers_;
  long long propertiesInSubstitution_ = 0;
  std::vector<double> liquid_, latent_, capacity_, conductivity_;
  std::vector<double> flux_, change_, oldTemperature_;
  std::vector<double> diagonal_, upper_, rhs_, multiplier_, surface_, lower_, mixing_;
  std::vector<WaterStepLayer> waterStep_;
  std::vector<int> dueLayers_;
};

// The soil of one column: its soil type, the conductivity factors of that
// type, the layer thicknesses and the current water contents (layers 1..n).
struct HeatColumn {
  const SoilTableEntry& soil;
  const ConductivityFactors& factors;
  std::span<const double> dz;     // [m]
  std::span<const double> theta;  // [m3/m3]
  int Layers() const { return soil.LayerCount; }
};

// The water of the inner step that carries heat (method 12 and above), in
// the column's convention: q[0..n] positive upward, w[1..n] macropore
// inflow of each layer, both m/s.
struct InnerStepWater {
  std::span<const double> flux;
  std::span<const double> macropore;
};

// Probe of the model step (probeLength = 60 times the model step in
// minutes): one explicit step of the whole length from T, without the
// limiter and without changing T, and the heat step count it asks for.
int ProbeHeatStepCount(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                       std::span<const double> temperature, double probeLength, HeatWorkArrays& work);

// `steps` heat steps of `stepLength` seconds each: properties from the
// current T and theta, then the scheme of the settings. The balance, when
// given, receives the terms of every step.
void RunHeatSteps(const HeatColumn& column, const HeatSettings& settings, const HeatBoundary& boundary,
                  const InnerStepWater& water, int steps, double stepLength, std::span<double> temperature,
                  HeatWorkArrays& work, HeatBalance* balance);

}  // namespace tavrin::heat
