#pragma once

#include <span>

// The parameter set of the elevation regression: three straight lines in
// elevation joined at two boundary altitudes, and a plane in plain map
// coordinates that stands in for the intercept of the lower line. Values
// per m of elevation; intercepts are values at elevation 0. A regression
// file supplies one set per step, or the fit computes it from the current
// station values.
//
// N is the interpolator's nodata bound; -N - 1 marks a missing coefficient.

namespace tavrin {

struct ElevationRegressionSet {
  double a1 = 0.0;  // intercept of the lower line (value at 0 m)
  double b1 = 0.0;  // gradient of the lower line [value/m]
  double h1 = 0.0;  // lower boundary altitude [m]
  double a2 = 0.0;  // middle line
  double b2 = 0.0;
  double h2 = 0.0;  // upper boundary altitude [m]
  double a3 = 0.0;  // upper line
  double b3 = 0.0;
  double c0 = 0.0;  // plane c0 + cx X + cy Y in plain map coordinates, replaces a1
  double cx = 0.0;  // [value/map unit]
  double cy = 0.0;

  bool IsValid(double nodataBound) const { return a1 >= -nodataBound; }
  bool PlaneIsValid(double nodataBound) const { return c0 >= -nodataBound; }

  // Every coefficient -N - 1: no value anywhere.
  static ElevationRegressionSet Missing(double nodataBound);
  // The eleven numbers in the order of a regression record:
  // a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy.
  static ElevationRegressionSet FromRecordOrder(std::span<const double, 11> values);
};

// Number of parameters a regression record holds, in the order above.
inline constexpr int kRegressionParameterCount = 11;

}  // namespace tavrin
