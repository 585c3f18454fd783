#pragma once

#include <optional>

#include "framework/model_date.h"

// The length of a step of the model clock: the time between two of its
// records, whatever the modules' own time steps.

namespace tavrin {

// Minutes from one date to the other (negative when `to` lies before).
long long MinutesBetween(const ModelDate& from, const ModelDate& to);

// The step of a record ends at its date, so its length is the time since
// the previous record; the first step of a run (or of a spin-up
// repetition) takes the time to the next record, and a run of one record
// a day. Records that do not follow each other in time give no length:
// the last one found holds.
int ClockStepMinutes(const std::optional<ModelDate>& previous, const ModelDate& current,
                     const std::optional<ModelDate>& next, int lastLength);

}  // namespace tavrin
