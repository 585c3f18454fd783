/*
 * Ends a run in two passes over the modules: the first writes what is still buffered and releases
 * their memory, the second destroys the objects. ClearMemory() wraps ReleaseAll(), which flushes
 * only after a completed initialisation and otherwise clears the ready flags. Pending grid files
 * are finished between the two passes, before the registry goes. Modules may be absent, so the
 * helpers test each pointer before using it.
 */
#include "application/modell_application.h"
#include "framework/grid_write_behind.h"

namespace tavrin {

// A ModelError is logged and rethrown, so the caller still sees the failure; the clean-up steps
// after the one that threw do not run.
void ModellApplication::ClearMemory() {
  try {
    ReleaseAll();
  } catch (const ModelError&) {
    if (log_ != nullptr) *log_ << "FATAL: Exception in Modellapplication::ClearMemory() caught!" << kEndEntry;
    throw;
  }
}

void ModellApplication::ReleaseAll() {
  if (log_ != nullptr) *log_ << "reached end of simulation sucessfully" << kEndEntry;
  // Both branches go on to the same release calls below. The flags therefore have to be cleared
  // before those calls, while the modules still exist.
  if (ready_ != 0) {
    FlushAtEnd();
  } else {
    ClearReadyFlags();
  }
  // Last interpolator first, the same order in which DeleteModules() destroys them.
  for (auto it = interpolators_.rbegin(); it != interpolators_.rend(); ++it) (*it)->ReleaseMemory();
  ReleaseModules();
  // The run has ended well only once every grid file is complete.
  RaiseGridWriteFailure(log_, GridWriteBehind::Instance().Finish());
  registry_.reset();
  controlFileName_.clear();
  if (log_ != nullptr) {
    *log_ << "o.k.\n" << kEndEntry;
    *log_ << "deleting modules..." << kEndEntry;
  }
  DeleteModules();
}

void ModellApplication::FlushAtEnd() {
  // Flushing comes before any release, while the modules still hold their data.
  for (auto& interpolator : interpolators_) interpolator->FlushStatistics();
  if (superposition_) superposition_->FlushStatistics();
  if (evapotranspiration_) evapotranspiration_->FlushStatistics();
  if (snow_) snow_->FlushStatistics();
  if (interception_) interception_->FlushStatistics();
  if (irrigation_) irrigation_->FlushStatistics();
  if (siltingUp_) siltingUp_->FlushStatistics();
  if (unsaturatedZone_) unsaturatedZone_->FlushStatistics();
  if (surfaceRouting_) surfaceRouting_->FlushStatistics();
  if (groundwater_) groundwater_->FlushStatistics();
  if (routing_) routing_->FlushStatistics();
  if (pointOutput_) pointOutput_->FlushSpecialOutput();
  if (configuration_) configuration_->WriteGridStatistics();
}

// Without a completed initialisation no module may write end-of-run state.
void ModellApplication::ClearReadyFlags() {
  // Generic, because the members point to different classes; an empty pointer is skipped.
  auto clear = [](auto& object) {
    if (object) object->SetInitialized(0);
  };
  for (auto& interpolator : interpolators_) clear(interpolator);
  clear(superposition_);
  clear(evapotranspiration_);
  clear(snow_);
  clear(interception_);
  clear(irrigation_);
  clear(surfaceRouting_);
  clear(unsaturatedZone_);
  clear(siltingUp_);
  clear(groundwater_);
  clear(routing_);
  clear(radiationCorrection_);
  clear(precipitationCorrection_);
  clear(tracerConfiguration_);
  clear(pointOutput_);
  clear(configuration_);
}

// The order is the order of the sections in the storage-content file:
// routing creates it, the others append.
void ModellApplication::ReleaseModules() {
  // Tracer arrays go first, ahead of every ReleaseMemory() call on these modules.
  auto releaseTracers = [](auto& module) {
    if (module) module->ReleaseTracerArrays();
  };
  releaseTracers(snow_);
  releaseTracers(interception_);
  releaseTracers(siltingUp_);
  releaseTracers(irrigation_);
  releaseTracers(groundwater_);
  releaseTracers(superposition_);

  // The first module that writes a section creates the file: routing, else
  // the unsaturated zone, else surface routing.
  const bool routingActive = routing_ && routing_->IsActive() != 0;
  // Both activity flags are read before anything is released, so the choice of who creates the
  // file cannot depend on what a release changes in a module.
  const bool unsaturatedZoneActive = unsaturatedZone_ && unsaturatedZone_->IsActive() != 0;
  if (routing_) routing_->ReleaseMemory();
  // The argument is 1 when an earlier module has already started the file. With routing inactive
  // and the unsaturated zone active, this call gets 0 and surface routing gets 1; with both
  // inactive, surface routing gets 0 as well.
  if (unsaturatedZone_) unsaturatedZone_->ReleaseAtModelEnd(routingActive ? 1 : 0);
  if (siltingUp_) siltingUp_->ReleaseMemory();
  // The condition groups as (routingActive || unsaturatedZoneActive) ? 1 : 0.
  if (surfaceRouting_) surfaceRouting_->ReleaseAtModelEnd(routingActive || unsaturatedZoneActive ? 1 : 0);

  auto release = [](auto& object) {
    if (object) object->ReleaseMemory();
  };
  release(interception_);
  release(irrigation_);
  release(snow_);
  release(evapotranspiration_);
  release(radiationCorrection_);
  release(superposition_);
  release(precipitationCorrection_);
  release(groundwater_);
  release(tracerConfiguration_);
  release(pointOutput_);
  release(configuration_);
}

void ModellApplication::DeleteModules() {
  while (!interpolators_.empty()) interpolators_.pop_back();
  tracerConfiguration_.reset();
  // The plain pointer and its count are cleared together with the tracer configuration, so no
  // stale address or count stays behind.
  tracers_ = nullptr;
  tracerCount_ = 0;
  routing_.reset();
  groundwater_.reset();
  irrigation_.reset();
  siltingUp_.reset();
  surfaceRouting_.reset();
  unsaturatedZone_.reset();
  interception_.reset();
  snow_.reset();
  evapotranspiration_.reset();
  radiationCorrection_.reset();
  superposition_.reset();
  precipitationCorrection_.reset();
  pointOutput_.reset();
  configuration_.reset();
  // Reset after the modules, so the statistics outlive every module destroyed above.
  statistics_.reset();
  partition_ = PartitionTables{};
  hrus_.units.clear();
}

}  // namespace tavrin
