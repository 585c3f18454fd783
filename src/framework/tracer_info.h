#pragma once

#include <string>
#include <string_view>

// One dissolved substance (tracer) that the water carries through the
// storages, as defined in [substance_transport]. The records are shared
// read-only by every module that carries tracers; anything that depends on
// a module's own time step (the decay factor) is computed by that module
// from the record, never written back into it.

namespace tavrin {

// Tracers of [substance_transport] are numbered 1..kMaxTracers.
inline constexpr int kMaxTracers = 9;

struct TracerInfo {
  static constexpr double kNoHalfTime = -9999.0;  // half_time of a tracer that does not decay

  std::string name;     // exactly 3 characters, lower case, padded with '_'
  int radioactive = 0;  // 1 when the tracer decays
  int evaporating = 0;  // 1 when the tracer leaves with evaporation
  double min_conc = 0.0;
  double max_conc = 0.0;           // its measure is checked on reading, the value is kept as written
  double half_time = kNoHalfTime;  // [d]
  double gwini = 0.0;              // initial concentration in groundwater
  double soilini = 0.0;            // initial concentration in the soil
  std::string path;                // prefix (directory) of the tracer's output files
  std::string statext;             // extension of its statistics files (first 3 characters used)
  std::string gridext;             // extension of its grid files (first 3 characters used)
  int statcode = 0;                // statistics code of its zonal statistics
  int gridcode = 0;                // write code of its concentration grids
};

// Fraction of a radioactive tracer that remains after one time step:
//   f = exp(-(dt / 60 / 24) / (1.442695041111 * T½)),
// dt the module's time step [min], T½ the half-life [d]; 1.442695041111
// stands for 1 / ln 2, so f = 0.5 ^ (dt [d] / T½). A tracer that does not
// decay has no factor: 0.
double RadioactiveDecayFactor(const TracerInfo& tracer, double timeStepMinutes);
// The same factor over the given minutes for a half-life [d]; 0 for a
// half-life that is not above 0 (no decay).
double RadioactiveDecayFactor(double halfLife, double minutes);

// Name of a module's tracer file: path + name (3 characters) + the first 5
// characters of the module name + "." + the first 3 characters of the
// extension (statext or gridext); e.g. out/, chl, snow_model, grd give
// out/chlsnow_.grd. The path has no length limit.
std::string TracerFileName(const TracerInfo& tracer, std::string_view moduleName, std::string_view extension);

}  // namespace tavrin
