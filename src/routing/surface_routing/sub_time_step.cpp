#include "routing/surface_routing/sub_time_step.h"

#include <cmath>

namespace tavrin {

namespace {
constexpr double kSecondsPerMinute = 60.0;
}  // namespace

double CallTimeSpan(double stepMinutes, int subSteps) { return stepMinutes / subSteps * kSecondsPerMinute; }

SubTimeStepBound FittedSubTimeStepBound(double callSpan, double bound) {
  // T / bound >= 1 once the bound lies in (0, T]; outside it q would be 0
  // (bound above T) or not finite (bound 0) or negative.
  double fitted = callSpan;
  if (bound > 0.0 && bound <= callSpan) fitted = callSpan / std::trunc(callSpan / bound);
  return SubTimeStepBound{fitted, fitted != bound};
}

double SubTimeStepOfCall(double callSpan, double shortestTravelTime, double minimum, double maximum) {
  if (!(shortestTravelTime > 0.0)) return minimum;
  const double candidate = callSpan / (std::trunc(callSpan / shortestTravelTime) + 1.0);
  if (candidate < minimum) return minimum;
  return std::fmin(maximum, candidate);
}

double SubTimeStepsPlusOne(double callSpan, double subTimeStep) { return std::trunc(callSpan / subTimeStep) + 1.0; }

double NextRefreshNumber(double refresh, double subTimeStepsPlusOne, double callSpan, double maximum) {
  return std::trunc(refresh + subTimeStepsPlusOne / (callSpan / maximum));
}

}  // namespace tavrin
