/*
 * Passes argv[position] to CompileSymbols and keeps the returned string; argc is ignored, so
 * callers must supply a valid position. run returns 0 without further work.
 */
#include "application/preprocessing_run.h"

#include "application/control_file_preprocessing.h"

namespace tavrin {

void ControlFilePreprocessingRun::init(DiagnosticLog& log, int, char** argv, int position) {
  log_ = &log;
  controlFileName_ = argv[position];
  preprocessedControlFile_ = CompileSymbols(log, controlFileName_);
  ready_ = 1;
}

int ControlFilePreprocessingRun::run() { return 0; }

void ControlFilePreprocessingRun::ClearMemory() {
  controlFileName_.clear();
  preprocessedControlFile_.clear();
}

}  // namespace tavrin
