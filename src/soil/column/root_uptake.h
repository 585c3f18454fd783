#pragma once

#include "soil/column/soil_column_arrays.h"

// Transpiration of one land-use layer distributed over the rooted soil
// layers, reduced where the soil is too dry or too wet, with unmet demand
// passed down the root zone, then soil evaporation from the top layers.
// Root weights w(H) = (1 - H/R)(a H/R + 1) P/R over the rooted parts P of
// the layers at middle depth H, R the root depth and a the shape RootDist.

namespace tavrin::soil_column {

struct RootUptakeParameters {
  double rootDist = 0.0;      // shape a of the root distribution [-]
  double hReduDry = 0.0;      // suction below which uptake drops [m]
  double tReduWet = 1.0;      // relative saturation above which uptake drops [-]
  double limitReduWet = 1.0;  // uptake factor at saturation [-]
};

struct RootUptakeArrays {
  double* rootFraction;   // out
  double* transpiration;  // out [m/s]
  double* evaporation;    // out [m/s]
  double* rootWeights;    // scratch
  double* extraction;     // in/out: per layer sum, [0] the soil evaporation [m/s]
};

// Returns the number of rooted layers; R (root depth [m]) is raised to
// dz[1] at least. e is the soil-evaporation demand [m/s], V the vegetation
// cover, Tp the potential transpiration [m/s], theta the current contents,
// k the groundwater layer.
int ExtractTranspiration(const LayerColumn& c, const RootUptakeParameters& p, double e, double dt,
                         double evapMaxDepth, double& R, double V, double Tp, const double* theta, int k,
                         const RootUptakeArrays& out);

// The root profile for root depth R, into the profile's arrays; the dry
// limit of a layer is the content at HReduDry. No layer is rooted in a
// column without layers.
void BuildRootProfile(const LayerColumn& c, const RootUptakeParameters& p, double R, RootProfile& profile);

// ExtractTranspiration, bit for bit, with the profile built for R taking
// the place of the root weights and dry limits it computes.
int ExtractTranspiration(const LayerColumn& c, const RootUptakeParameters& p, const RootProfile& profile, double e,
                         double dt, double evapMaxDepth, double& R, double V, double Tp, const double* theta, int k,
                         const RootUptakeArrays& out);

}  // namespace tavrin::soil_column
