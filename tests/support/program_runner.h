#pragma once

#include <string>
#include <vector>

namespace tavrin::test {

struct ProgramResult {
  int exitStatus = -1;  // as the shell sees it (0..255)
  std::string console;  // standard output
};

// Runs the built program with the arguments in the directory.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace tavrin::test
