/*
 * Prepares a test's model run and hands its log and arguments to init.
 */
#include "support/model_run_directory.h"

#include "framework/run_signals.h"

namespace tavrin::test {

// Members initialise in declaration order, so dir_ exists before here_ and log_ use it.
ModelRunDirectory::ModelRunDirectory() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) {
  SetCtrlCState(ctrl_c::kNone);
}

ModelRunDirectory::~ModelRunDirectory() {
  SetCtrlCState(ctrl_c::kNone);
  DefaultCtrlC();
}

void ModelRunDirectory::Init(ModellApplication& application) {
  application.init(log_, static_cast<int>(argv_.size()), argv_.data(), 1);
}

}  // namespace tavrin::test
