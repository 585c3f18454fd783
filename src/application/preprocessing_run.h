#pragma once

#include <string>

#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"

namespace tavrin {

// One run of the program for one control file, as far as the model exists
// today: initialisation preprocesses the control file into its copy; the
// run itself has no time steps yet.
class ControlFilePreprocessingRun : public memory_handling {
 public:
  // Preprocesses argv[position]; raises the codes of CompileSymbols.
  void init(DiagnosticLog& log, int argc, char** argv, int position);
  // The exit value of the run: 0.
  int run();
  void ClearMemory();

  const std::string& PreprocessedControlFile() const { return preprocessedControlFile_; }

 private:
  std::string controlFileName_;
  std::string preprocessedControlFile_;
};

}  // namespace tavrin
