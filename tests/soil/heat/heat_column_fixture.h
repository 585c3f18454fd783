#pragma once

#include <cmath>
#include <vector>

#include "soil/heat/soil_heat_properties.h"
#include "soil/heat/soil_heat_settings.h"
#include "soil/heat/soil_heat_step.h"
#include "tables/soil_table_entry.h"

// A soil column for the heat tests: n layers of one van Genuchten soil with
// given thicknesses, its liquid-fraction tables built with the settings'
// factor, the conductivity factors, and a water content per layer.

namespace tavrin::heat::testing {

struct HeatSoil {
  double porosity = 0.4;         // theta_sat [-]
  double residual = 0.0;         // theta_res [-]
  double solidConductivity = 0.58;
  double alpha = 14.5;           // [1/m]
  double n = 2.68;
};

class HeatColumnFixture {
 public:
  HeatColumnFixture(const HeatSoil& soil, const std::vector<double>& thicknesses, double theta,
                    const HeatSettings& settings = {})
      : settings_(settings), entry_(1), work_(static_cast<int>(thicknesses.size())) {
    const int layers = static_cast<int>(thicknesses.size());
    entry_.LayerCount = layers;
    const std::size_t size = thicknesses.size() + 1;
    entry_.thickness.assign(size, 0.0);
    entry_.theta_sat.assign(size, soil.porosity);
    entry_.theta_res.assign(size, soil.residual);
    entry_.alpha.assign(size, soil.alpha);
    entry_.Par_n.assign(size, soil.n);
    entry_.Par_m.assign(size, 1.0 - 1.0 / soil.n);
    entry_.DryHeatCapacity.assign(size, -1.0);
    entry_.DryDensity.assign(size, -1.0);
    entry_.DryThermalConduct.assign(size, soil.solidConductivity);
    dz_.assign(size, 0.0);
    z_.assign(size, 0.0);
    theta_.assign(size, theta);
    for (int j = 1; j <= layers; ++j) {
      entry_.thickness[j] = dz_[j] = thicknesses[j - 1];
      z_[j] = z_[j - 1] - dz_[j];
    }
    ApplyThermalDefaults(entry_, settings_);
    factors_ = MakeConductivityFactors(entry_, settings_);
  }

  int Layers() const { return entry_.LayerCount; }
  HeatColumn Column() const { return {entry_, factors_, dz_, theta_}; }
  const HeatSettings& Settings() const { return settings_; }
  HeatSettings& Settings() { return settings_; }
  SoilTableEntry& Soil() { return entry_; }
  const ConductivityFactors& Factors() const { return factors_; }
  HeatWorkArrays& Work() { return work_; }
  std::vector<double>& Theta() { return theta_; }
  const std::vector<double>& Dz() const { return dz_; }
  const std::vector<double>& Z() const { return z_; }
  // Depth of the middle of layer j below the surface [m].
  double MiddleDepth(int j) const { return -(z_[j - 1] + z_[j]) / 2.0; }
  // Temperature at a depth, linear between the layer middles.
  double TemperatureAt(const std::vector<double>& t, double depth) const {
    for (int j = 1; j < Layers(); ++j) {
      const double upper = MiddleDepth(j);
      const double lower = MiddleDepth(j + 1);
      if (depth >= upper && depth <= lower) return t[j] + (t[j + 1] - t[j]) * (depth - upper) / (lower - upper);
    }
    return std::nan("");
  }

 private:
  HeatSettings settings_;
  SoilTableEntry entry_;
  ConductivityFactors factors_;
  HeatWorkArrays work_;
  std::vector<double> dz_, z_, theta_;
};

inline std::vector<double> UniformLayers(int count, double thickness) {
  return std::vector<double>(static_cast<std::size_t>(count), thickness);
}

}  // namespace tavrin::heat::testing
