#include "meteo/regression_line_correction.h"

#include <gtest/gtest.h>

#include <vector>

// The refit of the regression lines to corrected samples. With a factor
// that does not depend on the elevation the refit must scale every line by
// that factor exactly; the sampled elevations are recorded to check the
// ranges.

namespace tavrin {
namespace {

// The lines in the order intercepts, gradients, boundaries.
ElevationRegressionSet Lines(double a1, double a2, double a3, double b1, double b2, double b3, double h1, double h2) {
  ElevationRegressionSet set;
  set.a1 = a1;
  set.a2 = a2;
  set.a3 = a3;
  set.b1 = b1;
  set.b2 = b2;
  set.b3 = b3;
  set.h1 = h1;
  set.h2 = h2;
  return set;
}

struct Recorder {
  double factor = 1.1;
  std::vector<double> elevations;
  std::function<double(double, double)> Function() {
    return [this](double p, double z) {
      elevations.push_back(z);
      return p * factor;
    };
  }
};

TEST(RegressionLineCorrection, AConstantFactorScalesTheMiddleAndUpperLines) {
  Recorder recorder;
  const ElevationRegressionSet lines = Lines(2.0, 1.0, 5.0, 0.0, 0.004, 0.001, 0.0, 1000.0);
  const ElevationRegressionSet out = CorrectRegressionLines(lines, 3000.0, recorder.Function());
  EXPECT_NEAR(out.a2, 1.1, 1e-9);
  EXPECT_NEAR(out.b2, 0.0044, 1e-12);
  EXPECT_NEAR(out.a3, 5.5, 1e-9);
  EXPECT_NEAR(out.b3, 0.0011, 1e-12);
  // Both lines scaled alike still meet where they met: (1 - 5) / (0.001 - 0.004).
  EXPECT_NEAR(out.h2, 4000.0 / 3.0, 1e-6);
  // Middle line at 0, 100, ..., 1000; upper line from 1000 in steps of 200 up to 3000.
  ASSERT_GE(recorder.elevations.size(), 21u);
  EXPECT_EQ(recorder.elevations[0], 0.0);
  EXPECT_NEAR(recorder.elevations[10], 1000.0, 1e-9);
  EXPECT_EQ(recorder.elevations[11], 1000.0);
  EXPECT_NEAR(recorder.elevations[12], 1200.0, 1e-9);
  EXPECT_NEAR(recorder.elevations.back(), 3000.0, 1e-6);
}

TEST(RegressionLineCorrection, TheUpperRangeReachesTwiceTheBoundary) {
  Recorder recorder;
  const ElevationRegressionSet lines = Lines(0.0, 1.0, 2.0, 0.0, 0.001, 0.002, 0.0, 1500.0);
  CorrectRegressionLines(lines, 2000.0, recorder.Function());
  // Upper samples from 1500 in steps of 50 up to 3000.
  const std::vector<double> upper(recorder.elevations.begin() + 11, recorder.elevations.end());
  ASSERT_EQ(upper.size(), 31u);
  EXPECT_NEAR(upper[1], 1550.0, 1e-9);
  EXPECT_NEAR(upper.back(), 3000.0, 1e-6);
}

TEST(RegressionLineCorrection, AConstantUpperLineIsCorrectedAndTheBoundaryStaysInRange) {
  Recorder recorder;
  // Middle line rising, upper line constant at 5: corrected by 1.1 both.
  const ElevationRegressionSet lines = Lines(0.0, 1.0, 5.0, 0.0, 0.004, 0.0, 0.0, 1000.0);
  const ElevationRegressionSet out = CorrectRegressionLines(lines, 3000.0, recorder.Function());
  EXPECT_NEAR(out.a3, 5.5, 1e-9);
  EXPECT_NEAR(out.b3, 0.0, 1e-12);
  EXPECT_NEAR(out.h2, 1000.0, 1e-6) << "the corrected lines still meet at 1000 m";

  // Lines that would meet far above the domain: the boundary is held at the top of the samples.
  const ElevationRegressionSet far = Lines(0.0, 1.0, 100.0, 0.0, 0.004, 0.0039, 0.0, 1000.0);
  const ElevationRegressionSet held = CorrectRegressionLines(far, 3000.0, recorder.Function());
  EXPECT_EQ(held.h2, 3000.0) << "they would meet at 990000 m";
}

TEST(RegressionLineCorrection, WithALowerLineTheMiddleLineJoinsTheCorrectedEnds) {
  Recorder recorder;
  const ElevationRegressionSet lines = Lines(1.0, 0.0, 3.0, 0.002, 0.0, 0.001, 500.0, 1500.0);
  const ElevationRegressionSet out = CorrectRegressionLines(lines, 3000.0, recorder.Function());
  EXPECT_NEAR(out.a1, 1.1, 1e-9);
  EXPECT_NEAR(out.b1, 0.0022, 1e-12);
  // From 1.1 * 2 at 500 m to 1.1 * 4.5 at 1500 m.
  EXPECT_NEAR(out.b2, 1.1 * 2.5 / 1000.0, 1e-12);
  EXPECT_NEAR(out.a2 + out.b2 * 500.0, 2.2, 1e-9);
  EXPECT_EQ(out.h2, 1500.0);
  EXPECT_NEAR(recorder.elevations[10], 500.0, 1e-9) << "the lower line on [0, h1]";
}

TEST(RegressionLineCorrection, ABoundaryAtZeroSamplesOnceAndEnds) {
  Recorder recorder;
  const ElevationRegressionSet lines = Lines(0.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  const ElevationRegressionSet out = CorrectRegressionLines(lines, 0.0, recorder.Function());
  EXPECT_EQ(recorder.elevations.size(), 1u);
  EXPECT_NEAR(out.a2, 2.2, 1e-12);
  EXPECT_EQ(out.b2, 0.0);
}

}  // namespace
}  // namespace tavrin
