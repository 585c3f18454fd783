#pragma once

#include <string>

#include "framework/diagnostic_log.h"

namespace tavrin {

// "Richards <version> <date of last change>, compiled at <date> <time>".
std::string VersionText();

// The five banner entries that open every run of the program.
void LogBanner(DiagnosticLog& log);

}  // namespace tavrin
