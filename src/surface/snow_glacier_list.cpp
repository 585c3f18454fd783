// The snow model's use of the glacier list of dynamic glaciers: built at
// construction, its extent updated once a year.

#include "surface/snow_model.h"

namespace tavrin {

void schneemodellklasse::SetUpGlacierList() {}

void schneemodellklasse::UpdateGlacierExtent() {}

void schneemodellklasse::ReleaseGlacierList() {}

}  // namespace tavrin
