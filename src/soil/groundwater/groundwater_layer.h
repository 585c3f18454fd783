#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"
#include "soil/groundwater/groundwater_cell.h"

// The grids of one aquifer layer of the groundwater model and what its
// section gives for it.

namespace tavrin {

// What the section names for one layer.
struct GroundwaterLayerFiles {
  std::string heads;           // file of the heads
  std::string startHeads;      // file of the start heads: "_old" inserted into the heads file name
  std::string flowsX;          // file of the x flows ("x-transmissivities" in the section)
  std::string flowsY;          // file of the y flows
  std::string balances;        // file of the balances
  int headsWriteCode = 0;      // also of the start heads
  int flowsXWriteCode = 0;
  int flowsYWriteCode = 0;
  int balancesWriteCode = 0;
};

// The grids of layer n. Own grids are rows x columns matrices registered
// under the layer's internal names; inputs belong to the configuration.
struct GroundwaterLayer {
  // Own grids.
  Matrix head;               // h, current head [m]
  Matrix startHead;          // h°, head at the start of the sub-step [m]
  Matrix previousStartHead;  // start head of the previous sub-step [m]
  Matrix sweepHead;          // head before the previous sweep, for the adaptive factor [m]
  Matrix transmissivityX;    // Tx between (r, c) and (r, c+1) [m2/s]
  Matrix transmissivityY;    // Ty between (r, c) and (r+1, c) [m2/s]
  Matrix flowX;              // qx, specific discharge towards column c+1 [m/s]
  Matrix flowY;              // qy, specific discharge towards row r+1 [m/s]
  Matrix balance;            // water-balance residue of the sub-step [mm]
  Matrix leakage;            // lambda_n, flux from layer n+1 up into layer n [m/s]
  Matrix upperLimit;         // u, elevation of the top of the layer [m]
  Matrix ownThickness;       // layer 1 only: the soil profile depth where the layer exists [m]

  // Registry records of the own grids, in the order of registration.
  int headRecord = 0;
  int startHeadRecord = 0;
  int previousStartHeadRecord = 0;
  int sweepHeadRecord = 0;
  int transmissivityXRecord = 0;
  int transmissivityYRecord = 0;
  int flowXRecord = 0;
  int flowYRecord = 0;
  int balanceRecord = 0;
  int leakageRecord = 0;
  int upperLimitRecord = 0;

  // Inputs, not owned.
  const Matrix* thickness = nullptr;        // b [m] (layer 1: ownThickness)
  const Matrix* conductivityX = nullptr;    // kx [m/s]
  const Matrix* conductivityY = nullptr;    // ky [m/s]
  const Matrix* storage = nullptr;          // S [-]
  const Matrix* fixedHead = nullptr;        // [m]; nodata = free cell
  const Matrix* fixedFlux = nullptr;        // into the cell [m/s]; nodata = none
  const Matrix* leakageCoefficient = nullptr;  // to layer n+1 [1/s]; null in the lowest layer

  // Per sub-step: the solution of the layer.
  int sweeps = 0;
  double largestChange = 0.0;  // of the last sweep [m]
  groundwater::RelaxationFactorSum factorSum;  // of the adaptive factors of the sub-step's sweeps
  double factorCount = 0.0;
  long long oscillations = 0;
  double oscillationSum = 0.0;
  double oscillationMaximum = 0.0;
};

}  // namespace tavrin
