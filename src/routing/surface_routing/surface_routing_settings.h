#pragma once

#include <string>

// The values of [SurfaceRoutingModel]: those the cell kernels of surface
// routing work with, each with its unit, and the module's outputs and warm
// start. The module's reader fills them; the kernels only read them.

namespace tavrin {

namespace error_code {
inline constexpr int kSurfaceRoutingWithGlaciers = 2;   // glacier grids registered
inline constexpr int kSurfaceRoutingFlowTimes = 6;      // a cell's flow-time zone outside 0..maxzeit
inline constexpr int kSurfaceRoutingMethod = 10;        // flow-path method outside 1..5
inline constexpr int kSurfaceRoutingLanduse = 31;       // a computed cell without land use in any layer
inline constexpr int kSurfaceRoutingRunoffArrays = 57;  // Qg asked for before the tracers were linked
inline constexpr int kSurfaceRoutingStorage = 71;       // the storage-content section does not match the run
inline constexpr int kSurfaceRoutingZoneTables = 122;   // [zone_grid] and zonegrid_soilmodel number other subbasins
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

namespace tavrin {

// A statistic or stack named in the section, with its write code.
struct NamedOutput {
  std::string name;
  int writeCode = 0;
};

struct SurfaceRoutingSection {
  SurfaceRoutingSettings kernel;
  NamedOutput QDSR, QISR, QBSR, QGSR;  // per-subbasin runoff statistics [mm per step]
  NamedOutput velocityStack;           // SurfaceRoutingVelocity
  NamedOutput fluxesStack;             // SurfaceRoutingFluxes
  NamedOutput surfaceStorage;          // mean surface storage [mm]; no name: none
  int readControl = 0;                 // 1: read the storage-content section at the warm start
  std::string storageFileName;         // "<name read>_<instance>"
  double minimumRead = 0.0;            // the bounds as read [s]
  double maximumRead = 0.0;
};

}  // namespace tavrin
