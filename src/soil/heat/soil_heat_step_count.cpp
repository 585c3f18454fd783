#include "soil/heat/soil_heat_step_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::heat {

namespace {

// The condition under which the count still grows; it holds for small M
// and fails from some M on, since both sides move one way as M grows.
struct CountCondition {
  double topChange;   // |dT_1|
  double quarterGap;  // |0.25 (T_air - T_1)|
  double probeLength;
  double shortestStep;
  double longestStep;

  bool Grows(double m) const {
    return (topChange > quarterGap * m && probeLength / m > shortestStep) || probeLength / m > longestStep;
  }
};

double CeilCount(double x) {
  constexpr double kLargest = std::numeric_limits<int>::max();
  return std::isfinite(x) ? std::clamp(std::ceil(x), 1.0, kLargest) : kLargest;
}

}  // namespace

int HeatStepCount(double topChange, double airTemperature, double topTemperature, double probeLength,
                  const HeatSettings& settings) {
  const CountCondition c{std::fabs(topChange), std::fabs(0.25 * (airTemperature - topTemperature)), probeLength,
                         settings.shortestStep, settings.longestStep};
  // The smallest count of each condition, then the exact comparison of the
  // condition near it, so that the count equals the one of counting up from 1.
  const double byLongest = CeilCount(probeLength / c.longestStep);
  double byChange = 1.0;  // no change of the top layer needs no more steps
  if (c.quarterGap > 0.0) {
    byChange = CeilCount(c.topChange / c.quarterGap);
  } else if (c.topChange > 0.0) {
    byChange = CeilCount(HUGE_VAL);
  }
  const double byShortest = CeilCount(probeLength / c.shortestStep);
  double m = std::max({1.0, byLongest, std::min(byChange, byShortest)});
  while (m > 1.0 && !c.Grows(m - 1.0)) m -= 1.0;
  while (c.Grows(m)) m += 1.0;
  return static_cast<int>(m);
}

InnerStepPlan CombineWaterAndHeatSteps(int waterSteps, int heatSteps, double subStepLength) {
  InnerStepPlan plan;
  if (heatSteps > 2 * waterSteps) {
    plan.waterSteps = waterSteps;
    plan.heatSteps = (heatSteps / waterSteps + 1) * waterSteps;
    plan.heatStepsPerWaterStep = plan.heatSteps / waterSteps;
  } else {
    plan.waterSteps = std::max(waterSteps, heatSteps);
    plan.heatSteps = plan.waterSteps;
    plan.heatStepsPerWaterStep = 1;
  }
  plan.waterStepLength = subStepLength / plan.waterSteps;
  plan.heatStepLength = subStepLength / plan.heatSteps;
  return plan;
}

}  // namespace tavrin::heat
