#pragma once

#include <span>

#include "framework/tracer_info.h"

// The inputs of the substance kernels of one soil column: how a substance
// is held, and the solved water of one inner water step in the column's
// convention. Arrays are indexed by level 0..n: level 0 is the surface
// store of a substance column, levels 1..n are the layers; for the water
// arrays index k is layer k (q[k] crosses the bottom of layer k, q[0] the
// surface, positive upward).
//
// Units: water contents [m3/m3], lengths [m], rates [m/s], the inner step
// dt [s]; c = 1000 dt turns a rate into litres per m2 of the step.
// Concentrations per litre; amounts per m2 (concentration times litres).

namespace tavrin::substance {

// A substance that leaves with evaporating water is held as a
// concentration; any other as an amount per m2, which stays in the soil
// when the water evaporates.
enum class SubstanceForm { kConcentration, kAmount };

inline SubstanceForm FormOf(const TracerInfo& tracer) {
  return tracer.evaporating == 1 ? SubstanceForm::kConcentration : SubstanceForm::kAmount;
}

struct SubstanceSpecies {
  SubstanceForm form = SubstanceForm::kConcentration;
  double maxConc = 0.0;     // largest concentration a flow carries in the amount form
  double innerDecay = 1.0;  // share left after one inner step (1: no decay)
};

// Share left after one inner step of a substance whose share left after
// one sub-step is subStepDecay (0: the substance does not decay), with
// innerSteps inner steps in the sub-step: subStepDecay^(1 / innerSteps).
double InnerStepDecay(double subStepDecay, int innerSteps);

// The water of one inner step after the iteration.
struct SoilWaterOfStep {
  int layers = 0;            // n
  int groundwaterLayer = 1;  // G
  double dt = 0.0;           // [s]
  std::span<const double> flux;          // q [0..n]
  std::span<const double> thetaOld;      // theta_o, content at the start of the iteration
  std::span<const double> thetaNew;      // theta_n, solved content
  std::span<const double> thetaSat;      // theta_s
  std::span<const double> dz;            // layer thickness
  std::span<const double> lateral;       // L, interflow and drainage
  std::span<const double> exfiltration;  // EX, to the river
  std::span<const double> infiltration;  // IN, from the river
  std::span<const double> fromBelow;     // Bin, water entering from below
  std::span<const double> baseflow;      // Bout, baseflow withdrawn
  double directRunoff = 0.0;             // QD [m/s]
  double interflow = 0.0;                // QI [m/s]

  double Litres() const { return 1000.0 * dt; }
};

// The groundwater below the column (groundwater model active).
struct GroundwaterBelow {
  bool active = false;
  // Saturated thickness below the profile: aquifer_thickness_1 of the cell
  // less the profile depth z[0] - z[n] [m] (0 where the aquifer is the profile).
  double thicknessBelowProfile = 0.0;
};

}  // namespace tavrin::substance
