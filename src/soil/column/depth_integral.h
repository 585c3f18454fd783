#pragma once

#include "soil/column/soil_column_arrays.h"

// Integrals of a per-layer quantity over depth, and the groundwater
// recharge of one inner step from the outflows of the saturated zone and
// the storage change of the moving water table.

namespace tavrin::soil_column {

inline constexpr double kWholeColumn = 9999.0;  // lower depth that means the whole column

enum class DepthIntegralMode { kMeanRelative = 0, kIntegral = 1 };

// Mode kIntegral: sum of x_l times the overlap of layer l with [0, D] [x m];
// mode kMeanRelative: depth mean of x_l / theta_s_l over [0, D]. D beyond the
// column, or 9999, means the whole column. Nodata for D <= 0 or an upper
// depth below -1e-4; 1 when D - upper <= 1e-8.
double DepthIntegral(const LayerColumn& c, const double* x, DepthIntegralMode mode, double upper, double D);

struct RechargeInputs {
  int newLayer = 1;                // P
  int oldLayer = 1;                // Q
  double oldTable = 0.0;           // Z_old [m]
  double newTable = 0.0;           // Z_new [m]
  double dt = 0.0;                 // [s]
  double mmPerRate = 0.0;          // c = 1000 dt
  double baseflow = 0.0;           // withdrawal rate of the inner step [m/s]
  double surfaceReturn = 0.0;      // Bin[0] [m/s]
  double riverInfiltration = 0.0;  // QIN [m/s]
  double riverExfiltration = 0.0;  // QEX [m/s]
  bool groundwaterActive = false;
  bool externalTable = false;      // an external table has been applied
};

// Recharge of the inner step [mm], positive downward; theta the solved
// contents, Bin the water that entered each layer from below [m/s].
double GroundwaterRechargeStep(const LayerColumn& c, const RechargeInputs& in, const double* theta,
                               const double* Bin);

}  // namespace tavrin::soil_column
