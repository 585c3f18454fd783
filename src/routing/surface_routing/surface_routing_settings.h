#pragma once

// The values of [SurfaceRoutingModel] that the cell kernels of surface
// routing work with, each with its unit. The module's reader fills them;
// the kernels only read them.

namespace tavrin {

namespace error_code {
inline constexpr int kSurfaceRoutingMethod = 10;  // flow-path method outside 1..5
}  // namespace error_code

// Flow-path methods: 1 and 3 spread a cell's water over several
// neighbours, 2, 4 and 5 send it to one; 3, 4 and 5 count the water depths
// in the gradients; 5 takes the simplified velocity.
inline constexpr int kFirstFlowPathMethod = 1;
inline constexpr int kLastFlowPathMethod = 5;
inline constexpr int kSimplifiedVelocityMethod = 5;

inline bool IsFlowPathMethod(int method) { return method >= kFirstFlowPathMethod && method <= kLastFlowPathMethod; }
inline bool SpreadsOverNeighbours(int method) { return method == 1 || method == 3; }
inline bool CountsWaterDepths(int method) { return method >= 3; }

struct SurfaceRoutingSettings {
  int method = 1;                     // flow-path method [1..5]
  double anlTolerance = 0.0;          // wake-length iteration tolerance [m]
  int anlIterationLimit = 0;          // wake-length and blockage iterations at most [-]
  double velocityTolerance = 0.0;     // velocity iteration tolerance [m/s]
  int velocityIterationLimit = 0;     // velocity iterations at most [-] (the kernel makes at least one)
  double minimumSubTimeStep = 0.0;    // shortest sub time step [s], T divided by a whole number
  double maximumSubTimeStep = 0.0;    // longest sub time step [s], T divided by a whole number
  double minimumCropFlowDepth = 0.0;  // flow depth below which plant stems add no resistance [m]
  double concentrationFactor = 1.0;   // width share 1/cf the flow concentrates into beyond the critical shear [-]
};

}  // namespace tavrin
