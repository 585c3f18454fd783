// The release of what the tracer link of the unsaturated zone set up.

#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

// The substances' stacks, grids, statistics and single-point buffers, the
// groundwater references, the runoff tables and the river records. The
// substances' buffered rows of the control cell are written first when the
// run got through its initialisation; after a failed one they are dropped.
// The module keeps no tracer record of the base, so the base's release has
// nothing to do here.
void unsatzonmodellklasse::ReleaseTracerArrays() {
  if (switch_ == 0) return;
  if (ready_ != 0) WriteSubstanceDetailBuffers();
  ReleaseSubstances();
  tracers_ = {};
  tracerCount_ = 0;
}

}  // namespace tavrin
