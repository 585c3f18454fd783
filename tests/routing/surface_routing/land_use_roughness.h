#pragma once

#include "routing/surface_routing/strickler_coefficient.h"

namespace tavrin::test {

// A land use that gives only its cultivation and k_St: the other surface
// routing values are the land-use table's defaults.
inline SurfaceRoughness DefaultRoughness(int cultivation, double kSt) {
  SurfaceRoughness s;
  s.cultivation = CultivationOfCode(cultivation);
  s.kSt = kSt;
  s.residueCover = 0.01;
  s.roughLow = {0.0198, 0.712, 0.142};
  s.roughHigh = {0.0198, 0.712, 0.142};
  s.stemDiameter = 0.01;
  s.stemSpacingX = 0.3;
  s.stemSpacingY = 0.3;
  s.dragHighReynolds = 1.5;
  return s;
}

}  // namespace tavrin::test
