#include "meteo/regression_line_correction.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kGradientTolerance = 1e-4;
constexpr double kStepsPerRange = 10.0;

struct Line {
  double intercept = 0.0;
  double gradient = 0.0;
};

// Least-squares line through the corrected samples of line (a, b) at
// z = start, start + step, ... while z <= end (z accumulated by adding the
// step, so rounding decides about the end). Fewer than two samples keep a
// constant line at the sample, none keeps the line as it was.
Line FitCorrectedSamples(double a, double b, double start, double step, double end,
                         const std::function<double(double, double)>& correctedAt) {
  double n = 0.0, sz = 0.0, sk = 0.0, szk = 0.0, szz = 0.0;
  for (double z = start; z <= end; z += step) {
    const double k = correctedAt(a + b * z, z);
    n += 1.0;
    sz += z;
    sk += k;
    szk += z * k;
    szz += z * z;
    if (!(step > 0.0)) break;  // a single elevation
  }
  if (n == 0.0) return Line{a, b};
  const double denominator = n * szz - sz * sz;
  if (n < 2.0 || denominator == 0.0) return Line{sk / n, 0.0};
  const double gradient = (n * szk - sz * sk) / denominator;
  return Line{(sk - gradient * sz) / n, gradient};
}

}  // namespace

ElevationRegressionSet CorrectRegressionLines(const ElevationRegressionSet& lines, double maxElevation,
                                              const std::function<double(double, double)>& correctedAt) {
  ElevationRegressionSet out = lines;
  if (lines.h1 > 0.0 && lines.b1 != 0.0) {
    const Line lower = FitCorrectedSamples(lines.a1, lines.b1, 0.0, lines.h1 / kStepsPerRange, lines.h1, correctedAt);
    out.a1 = lower.intercept;
    out.b1 = lower.gradient;
  } else {
    const Line middle = FitCorrectedSamples(lines.a2, lines.b2, 0.0, lines.h2 / kStepsPerRange, lines.h2, correctedAt);
    out.a2 = middle.intercept;
    out.b2 = middle.gradient;
  }
  double sampledTop = std::max(lines.h2, 0.0);
  if (maxElevation > lines.h2) {
    sampledTop = std::max(2.0 * lines.h2, maxElevation);
    const Line upper = FitCorrectedSamples(lines.a3, lines.b3, lines.h2, (maxElevation - lines.h2) / kStepsPerRange,
                                           sampledTop, correctedAt);
    out.a3 = upper.intercept;
    out.b3 = upper.gradient;
  }
  if (lines.h1 > 0.0) {
    out.b2 = ((out.b3 * out.h2 + out.a3) - (out.b1 * out.h1 + out.a1)) / (out.h2 - out.h1);
    out.a2 = (out.b1 - out.b2) * out.h1 + out.a1;
  } else if (std::fabs(out.b3 - out.b2) > kGradientTolerance) {
    out.h2 = std::clamp((out.a2 - out.a3) / (out.b3 - out.b2), 0.0, sampledTop);
  }
  return out;
}

}  // namespace tavrin
