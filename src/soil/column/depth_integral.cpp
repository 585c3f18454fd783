/*
 * Sums layer quantities over depth and derives the recharge of an inner step from flows and the
 * storage swept by the moving table. The two functions are independent and leave the column
 * unchanged.
 */
#include "soil/column/depth_integral.h"

#include <algorithm>

namespace tavrin::soil_column {

double DepthIntegral(const LayerColumn& c, const double* x, DepthIntegralMode mode, double upper, double D) {
  constexpr double kDepthMargin = 1e-8;
  // Starting slightly below zero keeps a whole-column D just inside the last layer.
  double total = -kDepthMargin;
  for (int l = 1; l <= c.n; ++l) total += c.dz[l];
  if (D > total || D == kWholeColumn) D = total;
  if (D <= 0.0 || upper < -1e-4) return kNodata;
  if (D - upper <= kDepthMargin) return 1.0;
  double sum = 0.0;
  double top = 0.0;
  for (int l = 1; l <= c.n && top < D; ++l) {
    // Only the part of the layer above D counts: layers of 0.1 and 0.2 m with x 0.4 and 0.3 and D
    // = 0.2 give 0.04 + 0.03 = 0.07.
    const double overlap = std::min(top + c.dz[l], D) - top;
    sum += mode == DepthIntegralMode::kIntegral ? x[l] * overlap : (x[l] / c.theta_s[l]) * overlap / D;
    top += c.dz[l];
  }
  return sum;
}

double GroundwaterRechargeStep(const LayerColumn& c, const RechargeInputs& in, const double* theta,
                               const double* Bin) {
  const int P = in.newLayer;
  const int Q = in.oldLayer;
  // The flow through the top of the old table layer is the recharge; layer 1 has no layer above
  // it, hence 0.
  if (in.externalTable) return Q > 1 ? -in.mmPerRate * c.q[Q - 1] : 0.0;
  const double* z = c.z;
  double storage = 0.0;
  if (P == Q) {
    const bool falling = in.oldTable >= in.newTable;
    const double table = falling ? in.newTable : in.oldTable;
    const double content = falling ? theta[P] : c.theta_o[P];
    const double denominator = z[P - 1] - table;
    if (denominator != 0.0) {
      // Content of the part above the lower of the two tables. For a layer from 9.8 to 10.0 with
      // content 0.35, theta_s 0.45 and table 9.9 it is 0.25, so a rise of 0.01 m stores 2 mm.
      const double unsaturated = (c.dz[P] * content - (table - z[P]) * c.theta_s[P]) / denominator;
      storage = (in.newTable - in.oldTable) * (c.theta_s[P] - unsaturated) * kMmPerM;
    }
  } else if (P > Q) {
    for (int l = Q + 1; l <= P; ++l) storage += (theta[l] - c.theta_o[l]) * c.dz[l] * kMmPerM;
    // Water that entered from below is subtracted first, so it does not count as content of the
    // drained part.
    storage += (in.newTable - z[Q]) * (c.theta_s[Q] - (theta[Q] - in.dt * Bin[Q] / c.dz[Q])) * kMmPerM;
  } else {
    storage = (z[P] - in.oldTable) * (c.theta_s[P] - theta[P]) * kMmPerM;
    for (int l = P + 1; l <= Q - 1; ++l) storage += (theta[l] - c.theta_o[l]) * c.dz[l] * kMmPerM;
  }
  double flows = in.baseflow + in.surfaceReturn;
  if (in.groundwaterActive) flows += in.riverExfiltration - in.riverInfiltration;
  return in.mmPerRate * flows + storage;
}

}  // namespace tavrin::soil_column
