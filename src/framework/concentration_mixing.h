#pragma once

// Concentration of two mixed waters: (a c + b d) / (c + d) for the
// concentrations a, b and the volumes c, d; 0 without volume.

namespace tavrin {

inline double MixedConcentration(double concA, double concB, double volA, double volB) {
  const double volume = volA + volB;
  if (volume == 0.0) return 0.0;
  return (concA * volA + concB * volB) / volume;
}

}  // namespace tavrin
