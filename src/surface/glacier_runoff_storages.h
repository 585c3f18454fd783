#pragma once

#include "framework/model_date.h"

// The glacier runoff of a subbasin passes three linear storages (ice, firn,
// snow on glaciers), each a single linear reservoir of recession constant
// k steps (framework/linear_storage.h).

namespace tavrin::snow {

// The annual glacier update runs in the step whose end reaches the midnight
// that ends the evaluation day (GMBEvalDay.GMBEvalMonth). The step ends at
// the record date plus its hour and the step-end shift [h] and began
// stepMinutes before: hour 24 of the day, hour 23 with a shift of one hour,
// or hour 0 of the next day all end there.
bool StepEndsEvaluationDay(const ModelDate& date, double shiftHours, double stepMinutes, int evaluationDay,
                           int evaluationMonth);

}  // namespace tavrin::snow
