#include "surface/evapotranspiration.h"

namespace tavrin {

// Snow evaporation at the potential rates belongs to the snow model's
// coupling; until it is built the potential rates pass on unchanged and
// "snow_evaporation" keeps the 0 of the potential step.
void verdunstungsmodellklasse::SnowEvaporation(const ModelDate& /*date*/) {}

}  // namespace tavrin
