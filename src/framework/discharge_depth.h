#pragma once

#include "framework/unit_conversions.h"

// Routed water travels as a depth per model step over the area it drains
// (mm per step over A km2); discharges enter and leave as m3/s. With the
// step dt in minutes:
//   Q [m3/s] = q [mm] * A [km2] * 1e6 [m2/km2] / 1000 [mm/m] / (dt * 60 [s])
//            = q * A * 16.6666667 / dt,
//   q [mm]   = Q * 0.06 * dt / A.
// A specific discharge of 1 l/s/km2 is 0.0036 mm per hour. The routing
// model, its channels and its reservoirs all convert through these.

namespace tavrin {

// m3/s per (mm per minute over 1 km2).
inline constexpr double kDischargePerDepth = 16.6666667;
// mm per minute over 1 km2 per m3/s.
inline constexpr double kDepthPerDischarge = 0.06;
// mm per hour of a specific discharge of 1 l/s/km2.
inline constexpr double kDepthPerSpecificDischarge = 0.0036;
// l/s/km2 per (mm per minute): the inverse of kDepthPerSpecificDischarge / 60.
inline constexpr double kSpecificDischargePerDepth = 16666.668;

// Q [m3/s] over A [km2] to a depth [mm per step of dt minutes].
inline double DischargeToDepth(double discharge, double areaKm2, double dtMinutes) {
  return discharge * kDepthPerDischarge * dtMinutes / areaKm2;
}
// A depth [mm per step of dt minutes] over A [km2] to Q [m3/s].
inline double DepthToDischarge(double depth, double areaKm2, double dtMinutes) {
  return depth * areaKm2 * kDischargePerDepth / dtMinutes;
}
// A specific discharge [l/s/km2] to a depth [mm per step of dt minutes].
inline double SpecificDischargeToDepth(double specificDischarge, double dtMinutes) {
  return specificDischarge * kDepthPerSpecificDischarge * dtMinutes / kMinutesPerHour;
}
// A depth [mm per step of dt minutes] to a specific discharge [l/s/km2].
inline double DepthToSpecificDischarge(double depth, double dtMinutes) {
  return kSpecificDischargePerDepth * depth / dtMinutes;
}

}  // namespace tavrin
