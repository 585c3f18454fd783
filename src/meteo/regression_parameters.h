#pragma once

// The parameter set of the elevation regression: three straight lines in
// elevation joined at two boundary altitudes, and a plane in map
// coordinates that stands in for the intercept of the lower line. Values
// per m of elevation; intercepts are values at elevation 0. A set is valid
// when a1 >= -N, its plane when c0 >= -N (-N - 1 marks a missing value).

namespace tavrin {

struct RegressionParameters {
  double a1 = 0.0, b1 = 0.0;            // lower line: intercept, gradient
  double h1 = 0.0;                      // lower boundary altitude [m]
  double a2 = 0.0, b2 = 0.0;            // middle line
  double h2 = 0.0;                      // upper boundary altitude [m]
  double a3 = 0.0, b3 = 0.0;            // upper line
  double c0 = 0.0, cx = 0.0, cy = 0.0;  // plane c0 + cx * x + cy * y
};

// Number of parameters a regression record holds, in the order above.
inline constexpr int kRegressionParameterCount = 11;

}  // namespace tavrin
