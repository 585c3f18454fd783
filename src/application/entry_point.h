#pragma once

#include <string>
#include <vector>

// The command line of the program and its entry point.
//
//   tavrinrx64 <control file> [<control file> ...] [-diagfile:<file>]
//              [-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>] [-dumpmode]

namespace tavrin {

struct CommandLineOptions {
  std::string diagnosticsFile;       // empty: the default file
  int diagnosticsLevel = 4;          // highest level written to the diagnostics file
  int diagnosticsFilePosition = 0;   // argument of the last -diagfile:, 0 when absent
  int diagnosticsLevelPosition = 0;  // argument of the last -diaglevel:, 0 when absent
};

// "FATAL" 0, "ERROR" 1, "WARNING" 2, "INFO" 3 after upper-casing; any other
// word, an empty one included, selects 4.
int DiagnosticsLevelFromWord(std::string word);

CommandLineOptions ScanOptions(int argc, char** argv);

// Positions of the control files: every argument but the last -diagfile:,
// the last -diaglevel: and "-dumpmode".
std::vector<int> ControlFilePositions(int argc, char** argv, const CommandLineOptions& options);

// Runs every control file of the command line and returns the exit value
// of the last run, or the error code that ended the process.
int RunEntryPoint(int argc, char** argv);

}  // namespace tavrin
