#pragma once

#include <array>
#include <span>
#include <string>

#include "framework/diagnostic_log.h"
#include "meteo/interpolation_settings.h"
#include "meteo/regression_parameters.h"
#include "meteo/station_set.h"

// The elevation regression of an interpolator: a meteorological variable as
// three straight lines in elevation, joined at the boundary altitudes h1 and
// h2, optionally shifted by a plane in plain map coordinates that stands in
// for the lower intercept. A regression file supplies the set for every
// step, or ElevationRegression fits it to the current station values.
//
// N is the interpolator's nodata bound; -N - 1 marks a missing coefficient.

namespace tavrin {

// The settings of the fit, from the method line of the section.
struct ElevationRegressionSettings {
  double lowerInversion = 0.0;      // L [m]: splits the stations into a lower and an upper group
  double upperInversion = 0.0;      // U [m]
  double tolerance = 0.0;           // [m] around L and U within which the lines' crossing is accepted
  int overlap = 0;                  // > 0: both groups share their boundary stations
  double clusterRange = 0.0;        // [m] a group spanning less counts as one point
  double upperLapseRate = -9999.0;  // [value/m] above h2; used when > -9998
};

inline ElevationRegressionSettings RegressionSettingsOf(const InterpolationSettings& section) {
  return {section.lowerInversion, section.upperInversion, section.tolerance,
          section.overlap,        section.clusterRange,   section.upperLapseRate};
}

// A lower inversion above 0 m equal to the upper one leaves the middle layer
// without height (its gradient would divide by U - L = 0): logs the FATAL
// entry and throws 17. Called once when the interpolator is built.
void CheckRegressionBounds(DiagnosticLog* log, double lower, double upper, const std::string& variableName);

// The value of the set at plain map coordinates (x, y) and elevation z [m]:
//     a_k + b_k z                              without a valid plane,
//     c0 + cx x + cy y + (a_k - a1) + b_k z    with it,
// layer k = 3 above h2, 2 from h1 to h2, 1 below h1. The plane was fitted
// in plain coordinates, so the caller passes the cell's plain coordinates
// also when the distance weighting works in the rotated frame.
// -N - 1 when the set is invalid. Only reads the set: safe on every thread.
double RegressionValue(const ElevationRegressionSet& set, double nodataBound, double x, double y, double z);

// The least-squares fit of the set to the current values of the stations
// (station file 0), valid where v > -N: a lower line through the stations up
// to L and an upper line through those above, joined at their crossing or
// at L and U, and a plane through the residuals in the stations' plain X, Y.
// Preconditions: CheckRegressionBounds passed for L and U.
ElevationRegressionSet ElevationRegression(const StationSet& stations, const ElevationRegressionSettings& settings,
                                           double nodataBound);

// A column of three numbers of a 3x3 matrix.
using Column3 = std::array<double, 3>;
// The determinant of the matrix with the columns p, q and r.
double Determinant3(const Column3& p, const Column3& q, const Column3& r);

}  // namespace tavrin
