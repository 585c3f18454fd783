#pragma once

// A single linear reservoir of recession constant k steps, discretised
// exactly for an input I constant over the step. With the recession factor
// m = e^(-1/k), the share of the outflow that remains after one step,
//   Q_n = Q_(n-1) m + (1 - m) I_n,
// and its content is S = Q m / (1 - m), so that per step
//   I_n = Q_n + S_n - S_(n-1).
// Pure functions: no grids, no allocation.

namespace tavrin {

// e^(-step/k): the recession factor of a step, step and k in one unit.
double RecessionFactor(double step, double k);
// The outflow after one step with input I [mm per step] and recession factor m.
inline double LinearStorageStep(double Q, double input, double m) { return input * (1.0 - m) + m * Q; }
// The content [mm] that goes with an outflow Q and a recession factor m < 1.
inline double LinearStorageContentOf(double Q, double m) { return Q * m / (1.0 - m); }

// The same with the recession constant k in steps.
double LinearStorageOutflow(double Q, double input, double k);
double LinearStorageContent(double Q, double k);

}  // namespace tavrin
