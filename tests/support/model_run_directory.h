#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "application/modell_application.h"
#include "framework/diagnostic_log.h"
#include "support/temp_dir.h"

namespace tavrin::test {

// The place of one model run of a test: a fresh working directory for the
// control file "run.ctl" and everything the run writes, the console and
// diagnostics file of the run, and its command line. The Ctrl-C state is
// cleared before and after, and SIGINT given back its default action.
class ModelRunDirectory {
 public:
  ModelRunDirectory();
  ~ModelRunDirectory();
  ModelRunDirectory(const ModelRunDirectory&) = delete;
  ModelRunDirectory& operator=(const ModelRunDirectory&) = delete;

  // init of the application for "run.ctl".
  void Init(ModellApplication& application);

  const TempDir& Dir() const { return dir_; }
  std::string Console() const { return console_.str(); }

 private:
  TempDir dir_;
  ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  std::string program_ = "tavrinrx64";
  std::string controlFile_ = "run.ctl";
  std::vector<char*> argv_ = {program_.data(), controlFile_.data()};
};

// Runs and clears an initialised application; returns the result of run.
inline int RunAndClear(ModellApplication& application) {
  const int result = application.run();
  application.ClearMemory();
  return result;
}

}  // namespace tavrin::test
