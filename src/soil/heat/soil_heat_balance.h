#pragma once

#include <algorithm>
#include <cmath>

// The terms of the heat balance of one column over one or more heat steps,
// each in J/m2 (positive: heat gained by the column). The stored change
// counts the latent heat through the apparent heat capacity, so that
//   stored = surface + bottom + convected + limiter
// to round-off when the kernels are right.

namespace tavrin::heat {

struct HeatBalance {
  double stored = 0.0;     // sum of Cv dz (T_new - T_old) over the layers
  double surface = 0.0;    // conducted in through the soil surface
  double bottom = 0.0;     // conducted in through the bottom of the column
  double convected = 0.0;  // carried in by the water fluxes and the macropores
  double limiter = 0.0;    // added by the limiter of the explicit scheme (negative: taken)

  double Residual() const { return stored - surface - bottom - convected - limiter; }
  // The largest term, the scale a residual is measured against.
  double Scale() const;
  void Add(const HeatBalance& step);
};

inline double HeatBalance::Scale() const {
  double scale = 0.0;
  for (double term : {stored, surface, bottom, convected, limiter}) scale = std::max(scale, std::fabs(term));
  return scale;
}

inline void HeatBalance::Add(const HeatBalance& step) {
  stored += step.stored;
  surface += step.surface;
  bottom += step.bottom;
  convected += step.convected;
  limiter += step.limiter;
}

}  // namespace tavrin::heat
