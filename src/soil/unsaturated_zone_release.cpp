// The release of what the tracer link of the unsaturated zone set up.

#include "soil/unsaturated_zone.h"

namespace tavrin {

// The tracers' concentration grids with their registry records and
// statistics (the records of the base).
void unsatzonmodellklasse::ReleaseTracerArrays() {
  if (switch_ == 0) return;
  teilmodellklasse::ReleaseTracerArrays();
}

}  // namespace tavrin
