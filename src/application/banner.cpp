/*
 * Builds the version text from a fixed stamp and the compile time, and writes it with the other
 * banner entries to the log.
 */
#include "application/banner.h"

#include <algorithm>

namespace tavrin {

namespace {
// The date of the last change stands between two '$', which are removed.
constexpr char kVersionStamp[] = "Richards 0.1.0 $2026-12-15$";
}  // namespace

std::string VersionText() {
  std::string text = kVersionStamp;
  std::erase(text, '$');
  // Date and time are those of compiling this source file, so a build that does not recompile it
  // keeps the old ones.
  return text + ", compiled at " + __DATE__ + " " + __TIME__;
}

void LogBanner(DiagnosticLog& log) {
  log << std::string(76, '-') << kEndEntry;
  log << "Tavrin-ZOL (OpenMP) " << kEndEntry;
  log << "64-bit Version on Linux " << kEndEntry;
  log << "Version: " << VersionText() << kEndEntry;
  log << "Tavrin: a distributed, process-based hydrological model of river basins\n"
         "written and maintained by the Tavrin developers; free for research and practice\n"
      << std::string(75, '-') << kEndEntry;
}

}  // namespace tavrin
