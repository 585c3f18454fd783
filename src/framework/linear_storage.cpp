/*
 * Adapts the reservoir formulas to a k given in steps; k = 10 gives m = e^(-0.1), about 0.905.
 */
#include "framework/linear_storage.h"

#include <cmath>

namespace tavrin {

double RecessionFactor(double step, double k) { return std::exp(-step / k); }

double LinearStorageOutflow(double Q, double input, double k) {
  return LinearStorageStep(Q, input, RecessionFactor(1.0, k));
}

double LinearStorageContent(double Q, double k) { return LinearStorageContentOf(Q, RecessionFactor(1.0, k)); }

}  // namespace tavrin
