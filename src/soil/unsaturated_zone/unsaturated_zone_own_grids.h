#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"

// The records the unsaturated zone keeps of what it owns: a grid or stack
// it registers, and the buffer of a single-point file of the control cell.

namespace tavrin::soil {

// An own grid with its registry record (0 while unregistered).
struct OwnGrid {
  Matrix grid;
  int record = 0;
};

// A stack [row][column][0..nlayers] with the grid the registry keeps with it.
struct OwnStack {
  Matrix3D stack;
  Matrix grid;
  int record = 0;
};

// The values of one single-point file: E entries of a date and v values.
struct SinglePointBuffer {
  std::string fileName;
  int valuesPerEntry = 0;
  int capacity = 0;  // E
  int used = 0;
  std::vector<ModelDate> dates;
  std::vector<double> values;  // E * v
};

}  // namespace tavrin::soil
