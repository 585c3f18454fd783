#pragma once

#include <functional>

#include "meteo/regression_parameters.h"

// The gauge correction of an elevation regression: the three lines of the
// regression (a1 + b1 z below h1, a2 + b2 z from h1 to h2, a3 + b3 z above
// h2) are fitted anew to corrected precipitation sampled along the
// elevation.

namespace tavrin {

// correctedAt(P, z): the precipitation P of elevation z corrected with the
// temperature and wind speed there. The lower line (h1 > 0, b1 not 0) is
// sampled on [0, h1], else the middle line on [0, h2], each in ten steps;
// the upper line from h2 in tenths of the rise to maxElevation up to 2 h2
// or maxElevation, whichever is higher, also when it is constant; then the
// middle line joins the lower and upper ones at h1 and h2, or h2 moves to
// where the middle and upper lines meet, held within the sampled range.
// h1 and the plane stay as they are.
ElevationRegressionSet CorrectRegressionLines(const ElevationRegressionSet& lines, double maxElevation,
                                              const std::function<double(double, double)>& correctedAt);

}  // namespace tavrin
