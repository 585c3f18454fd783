/*
 * Takes the module's values from the control file strictly in sequence and prepares the sub time
 * step bounds for the time loop. ReadSection fills section_: the kernel's numbers go to
 * section_.kernel, the outputs and warm-start settings beside it. The two bounds are first kept as
 * read; FitSubTimeStepBounds then fits them to the span of one call, so it has to run after
 * ReadSection and before the first RunTimeStep.
 */
#include "routing/surface_routing/surface_routing_settings.h"

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "routing/surface_routing/sub_time_step.h"
#include "routing/surface_routing/surface_routing.h"

namespace tavrin {

namespace {
// This heading turns up in place of the file name when the block is a value short and reading runs
// on past its end.
constexpr std::string_view kMissingStorageFileName = "[unsatzon_model]";
}  // namespace

// The keys after the switch and the time step, one value per line.
void surfaceroutingclass::ReadSection() {
  std::string rest;
  SurfaceRoutingSettings& k = section_.kernel;
  ReadValue(controlFile_, k.method, "method for flowpath-calculation ", rest);
  // The method predicates do not reject bad numbers themselves: 6 would pass CountsWaterDepths,
  // and 0 would act as a single-neighbour method without depths.
  if (!IsFlowPathMethod(k.method)) {
    FailWith(log_, error_code::kSurfaceRoutingMethod, "FATAL: \n-----------------error------------\nwrong method (",
             k.method, ") read for ", moduleName_, "\n");
  }
  // Takes name and write code in one read, unlike the stacks below, which use two.
  auto statistic = [&](NamedOutput& output, const char* label) {
    ReadTwoValues(controlFile_, output.name, output.writeCode, label, rest);
  };
  statistic(section_.QDSR, "name of the statistics for direct runoff from surface routing (QDSR) ");
  statistic(section_.QISR, "name of the statistics for interflow from surface routing (QISR) ");
  statistic(section_.QBSR, "name of the statistics for baseflow from surface routing (QBSR) ");
  statistic(section_.QGSR, "name of the statistics for total runoff from surface routing (QGSR) ");
  ReadValue(controlFile_, section_.velocityStack.name, "name of the surface-routing-velocity-stack, ", rest);
  ReadValue(controlFile_, section_.velocityStack.writeCode, "Writegrid for surface-routing-velocity-stack, ", rest);
  ReadValue(controlFile_, section_.fluxesStack.name, "name of the surface-routing-fluxes-stack, ", rest);
  ReadValue(controlFile_, section_.fluxesStack.writeCode, "Writegrid for surface-routing-fluxes-stack, ", rest);
  ReadValue(controlFile_, k.anlTolerance, "maximum iteration error for A_NL [m] in ", rest);
  ReadValue(controlFile_, k.anlIterationLimit, "maximum iteration steps for A_NL in ", rest);
  ReadValue(controlFile_, k.velocityTolerance, "maximum iteration error [m/s] for velocity in ", rest);
  ReadValue(controlFile_, k.velocityIterationLimit, "maximum iteration steps for velocity in ", rest);
  // Without one velocity iteration the shear stress of the flux has no
  // Strickler coefficient to start from.
  if (k.velocityIterationLimit < 1) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, maximum iteration steps for velocity in ",
             moduleName_, ": ", k.velocityIterationLimit, "; the velocity needs at least one iteration");
  }
  // Kept out of the kernel settings, because the bounds still have to be fitted to the call's
  // span.
  ReadValue(controlFile_, section_.minimumRead, "minimum sub time step [s] in ", rest);
  ReadValue(controlFile_, section_.maximumRead, "maximum sub time step [s] in ", rest);
  ReadValue(controlFile_, k.minimumCropFlowDepth,
            "minimum flow depth to take into account the roughness of the crops [m] in ", rest);
  ReadValue(controlFile_, k.concentrationFactor, "Concentration factor [1/1] in ", rest);
  ReadValue(controlFile_, section_.readControl, "read control parameter for storage grids for ", rest);
  // The surface storage statistic has no label: a word and a number, or none.
  std::string name;
  int code = 0;
  // Both reads must succeed; otherwise surfaceStorage keeps its empty name, which means no
  // statistic.
  if (controlFile_.Read(name) == 1 && controlFile_.Read(code) == 1) section_.surfaceStorage = NamedOutput{name, code};
  std::string fileName;
  ReadValue(controlFile_, fileName, "name of the storage content file ", rest);
  if (fileName == kMissingStorageFileName) {
    if (log_ != nullptr) {
      *log_ << "WARNING: \n-----------------error------------\nerror reading storage file name for " << moduleName_
            << "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block"
            << kEndEntry;
    }
  }
  // The instance number keeps the files of several instances apart: "storage" in instance 2
  // becomes "storage_2". Warm start and final write both use this name.
  section_.storageFileName = fileName + "_" + std::to_string(instanceNumber_);
}

// RunTimeStep covers this same span, so the fitted bounds divide exactly the time it has to fill.
double surfaceroutingclass::CallSpan() const { return CallTimeSpan(timeStep_, subSteps_); }

// Both bounds become T divided by a whole number, so that a call makes a
// whole number of equal sub time steps.
void surfaceroutingclass::FitSubTimeStepBounds() {
  // RunTimeStep adds up equal steps until the sum reaches T minus half the minimum. With T = 1800
  // s, steps of 600 s and a minimum of 60 s, it stops after the third step, as 1800 is not below
  // 1770; the half step absorbs rounding in the sum.
  const double T = CallSpan();
  SurfaceRoutingSettings& k = section_.kernel;
  const SubTimeStepBound maximum = FittedSubTimeStepBound(T, section_.maximumRead);
  k.maximumSubTimeStep = maximum.value;
  // The fitted value applies even without a log; maximumRead keeps the original for the message.
  if (maximum.changed && log_ != nullptr) {
    *log_ << "INFO: longest allowed subtimestep changed from " << section_.maximumRead << " to " << maximum.value
          << ". Must be integer fraction of time step in seconds." << kEndEntry;
  }
  const SubTimeStepBound minimum = FittedSubTimeStepBound(T, section_.minimumRead);
  k.minimumSubTimeStep = minimum.value;
  if (minimum.changed && log_ != nullptr) {
    *log_ << "WARNING: shortest allowed subtimestep changed from " << section_.minimumRead << " to " << minimum.value
          << ". Must be integer fraction of time step in seconds." << kEndEntry;
  }
}

}  // namespace tavrin
