#pragma once

#include <string>

#include "framework/diagnostic_log.h"
#include "framework/model_object.h"

namespace tavrin::bench {

// A model object of a square grid on a registry of the benchmark's own.
class BenchObject : public modelobject {
 public:
  BenchObject(DiagnosticLog& log, GridRegistry& registry, int side, bool writeAsciiGrids,
              const std::string& directory = "")
      : modelobject(&log, "bench.ctl", 0, writeAsciiGrids, true, directory, directory, nullptr, 0, nullptr) {
    moduleName_ = "bench";
    ncols_ = nrows_ = side;
    xllcorner_ = 3456789.5;
    yllcorner_ = 5262820.25;
    cellsize_ = 25.0;
    nodata_ = -9999.0;
    gridRegistry_ = &registry;
  }
};

}  // namespace tavrin::bench
