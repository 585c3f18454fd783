#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "soil/groundwater/groundwater_layer.h"

// What the section [groundwater_flow] gives, after the switch and the time
// step of the module base:
//     <method>                 method in                    (not used)
//     <sweeps>                 maxiter in
//     <m>                      maxerror_allowed in
//     <0..1>                   alpha in
//     <omega>                  sor-parameter in             (<= 0: adaptive)
//     <0|1>                    grid read parameter in       (1: heads from files)
//     <L>                      number of layers in
//     <row> <column>           control_row/column for control point fluxes in
//     <file>                   name of the control point file
//     [<0|1> ...]              pond flag, decided by the line's first character
//     eight lines per layer: heads file and write code, x-flow file and
//     write code, y-flow file and write code, balances file and write code.

namespace tavrin {

struct GroundwaterSettings {
  int method = 0;               // read, not used
  int maxiter = 0;              // most sweeps per layer and sub-step
  double maxerrorAllowed = 0.0; // bound of the largest head change of a sweep [m]
  double alpha = 1.0;           // time weight of the new heads [-]
  double sorParameter = 1.0;    // relaxation factor omega [-]
  bool adaptive = false;        // sorParameter <= 0
  int gridReadParameter = 0;    // 1: heads and substances read from files
  int layers = 0;               // L
  int controlRow = 0;           // <= 0: no control point
  int controlColumn = 0;
  std::string controlPointFile;  // with the default output directory
  int pondFlag = 0;
  std::vector<GroundwaterLayerFiles> files;  // 1..L (element 0 unused)
};

// The start-head file of a heads file: "_old" before the last '.' of the
// file name part (after the last '/'), appended when that part has no '.'.
std::string StartHeadFileName(std::string_view headsFile);

}  // namespace tavrin
