#pragma once

#include <string>
#include <string_view>

// Writes that the run can do without (the diagnostics file, the model log)
// must not fail without a word: the first failure of each file is told on
// standard error with the file's name, and the run goes on.

namespace tavrin {

// Tells standard error once per file name that writing to it failed.
void ReportLostWrite(std::string_view what, const std::string& fileName);

}  // namespace tavrin
