#pragma once

#include <string>
#include <vector>

namespace tavrin::test {

struct ProgramResult {
  int exitStatus = -1;  // as the shell sees it (0..255)
  std::string console;  // standard output
  std::string errors;   // standard error (RunProgram only)
};

// Runs the built program with the arguments in the directory.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& directory);

// Runs the program as RunProgram does, with standard input read from the
// text and standard output going to a file. Each time the console shows
// the next text of waitFor (searched after the previous one), the program
// receives the signal. Gives up (and kills the program) when a text does
// not show within the timeout.
ProgramResult RunProgramAndSignal(const std::vector<std::string>& arguments, const std::string& directory,
                                  const std::string& input, const std::vector<std::string>& waitFor, int signalNumber,
                                  int timeoutSeconds = 60);

}  // namespace tavrin::test
