#pragma once

#include "framework/model_date.h"

// The glacier runoff of a subbasin passes three linear storages (ice, firn,
// snow on glaciers), each a single linear reservoir of recession constant
// k steps, discretised exactly for an input I constant over the step:
//   Q_n = Q_(n-1) e^(-1/k) + (1 - e^(-1/k)) I_n.
// Its content is S = Q e^(-1/k) / (1 - e^(-1/k)), so that per step
//   I_n = Q_n + S_n - S_(n-1).
// Pure functions: no grids, no allocation.

namespace tavrin::snow {

// The outflow after one step with input I [mm per step]; k in steps.
double LinearStorageOutflow(double Q, double input, double k);
// The content that goes with an outflow Q [mm].
double LinearStorageContent(double Q, double k);

// The annual glacier update runs in the step whose end reaches the midnight
// that ends the evaluation day (GMBEvalDay.GMBEvalMonth). The step ends at
// the record date plus its hour and the step-end shift [h] and began
// stepMinutes before: hour 24 of the day, hour 23 with a shift of one hour,
// or hour 0 of the next day all end there.
bool StepEndsEvaluationDay(const ModelDate& date, double shiftHours, double stepMinutes, int evaluationDay,
                           int evaluationMonth);

}  // namespace tavrin::snow
