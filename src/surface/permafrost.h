#pragma once

// Thaw depth of permafrost, one step of one cell (a square-root law of the
// snow-free time, after Stefan's solution of the thaw front):
//   d = alpha * sqrt(t_free),
// alpha the thaw coefficient "ThawCoeffPermaFrost" [m / d^0.5], t_free the
// snow-free days since the ground last froze [d]. A pack S above
// Max_SWE_SnowFree [mm] counts as snow cover; after Min_Snow_Age_Refreeze
// days of cover the ground has frozen again and the thaw starts anew.
// Pure: no grids, no allocation.

namespace tavrin::snow {

struct PermafrostParameters {
  double minSnowAgeRefreeze = 0.0;  // Min_Snow_Age_Refreeze [d]
  double maxSweSnowFree = 0.0;      // Max_SWE_SnowFree [mm]
};

struct PermafrostCell {
  double snowFreeDays = 0.0;   // SnowFreeDaysGrid [d]
  double snowCoverDays = 0.0;  // SnowCoverDaysGrid [d]
  double thawDepth = 0.0;      // PermafrostThawDepth, positive below the surface [m]
};

// Advances the day counts by one step (1 / spd days) under the pack S and
// returns the thaw depth d that limits the layer-1 root depth [m].
double AdvancePermafrost(const PermafrostParameters& p, double thawCoefficient, double pack, double stepsPerDay,
                         PermafrostCell& cell);

}  // namespace tavrin::snow
