#pragma once

// The arithmetic of the adaptive sub time step of surface routing. A call
// of the time step covers T = (dt / nsub) * 60 s; both bounds of the sub
// time step and the sub time step itself are T divided by a whole number,
// so that a call makes exactly T / f sub time steps of equal length. Whole
// numbers are held in doubles: a bound near 0 or a travel time near 0
// would overflow an int.

namespace tavrin {

// T [s] of one call: the model step dt [min] shared among nsub calls.
double CallTimeSpan(double stepMinutes, int subSteps);

struct SubTimeStepBound {
  double value = 0.0;    // [s]
  bool changed = false;  // differs from the value read (the module logs it)
};

// A bound read [s] made T / q with q = trunc(T / bound); a bound <= 0 or
// above T becomes T. 700 s of T = 3600 s become 720 s.
SubTimeStepBound FittedSubTimeStepBound(double callSpan, double bound);

// The sub time step f [s] of a call from the shortest travel time tmin [s]
// of its first sub time step: the candidate T / (trunc(T / tmin) + 1), but
// at least the minimum and at most the maximum. No water moving (tmin
// 1e36) gives the maximum, a tmin of 0 the minimum.
double SubTimeStepOfCall(double callSpan, double shortestTravelTime, double minimum, double maximum);

// e = trunc(T / f) + 1.
double SubTimeStepsPlusOne(double callSpan, double subTimeStep);

// The next refresh number after r: trunc(r + e / (T / maximum)). With T =
// 3600 s, a maximum of 600 s and e = 61 the cells recompute at the sub
// time steps 0, 10, 20, ...
double NextRefreshNumber(double refresh, double subTimeStepsPlusOne, double callSpan, double maximum);

}  // namespace tavrin
