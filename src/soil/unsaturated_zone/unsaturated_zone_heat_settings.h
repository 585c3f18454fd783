#pragma once

#include <string>

#include "soil/heat/soil_heat_settings.h"
#include "soil/unsaturated_zone/unsaturated_zone_settings.h"

// What the section [heat_transfer] holds behind its switch: the method and
// the thermal constants of the heat kernels, and the outputs of the heat
// transfer (the temperature single-point file, the thaw-depth statistics,
// the temperature stack and the thaw-depth grid).

namespace tavrin::soil {

struct HeatTransferSettings {
  heat::HeatSettings values;       // method and constants; the presets hold while the section is off
  std::string temperatureFile;     // single-point temperatures, with the output directory
  NamedOutput thawDepthStatistic;  // "soil thaw depth [m] "
  NamedOutput temperatureStack;    // Soil_Temperature_Stack; also its input with readgrid 1 or 3
  NamedOutput thawDepthGrid;       // ThawDepthTMod
};

}  // namespace tavrin::soil
