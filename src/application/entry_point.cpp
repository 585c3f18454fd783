#include "application/entry_point.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "application/banner.h"
#include "application/modell_application.h"
#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "framework/parallel_rows.h"
#include "framework/run_signals.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::string_view kDiagLevelOption = "-diaglevel:";
constexpr std::string_view kDiagFileOption = "-diagfile:";
constexpr std::string_view kDumpModeOption = "-dumpmode";

// The run of one control file: created, initialised, made current, run,
// cleared and deleted. Returns its exit value.
int RunControlFile(DiagnosticLog& log, int argc, char** argv, int position) {
  auto application = std::make_unique<ModellApplication>();
  application->init(log, argc, argv, position);
  SetApplicationCurrent(true);
  InstallRunSignalHandlers();
  const int exitValue = application->run();
  SetApplicationCurrent(false);
  application->ClearMemory();
  return exitValue;
}

// TAVRIN_THREADS_FROM_CELLS (a whole number of cells, 0 or more) moves the
// grid size from which the row loops use the threads; the tests run the
// small example grids through the threads with 0. Anything else is ignored.
void ApplyRowLoopThresholdOfEnvironment() {
  const char* text = std::getenv("TAVRIN_THREADS_FROM_CELLS");
  long long cells = 0;
  if (text != nullptr && text::ParseWholeInteger(text, cells) && cells >= 0) SetFewestCellsForThreads(cells);
}

}  // namespace

int DiagnosticsLevelFromWord(std::string word) {
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (word == "FATAL") return 0;
  if (word == "ERROR") return 1;
  if (word == "WARNING") return 2;
  if (word == "INFO") return 3;
  return 4;
}

CommandLineOptions ScanOptions(int argc, char** argv) {
  CommandLineOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kDiagLevelOption)) {
      options.diagnosticsLevel = DiagnosticsLevelFromWord(std::string(argument.substr(kDiagLevelOption.size())));
      options.diagnosticsLevelPosition = i;
    } else if (argument.starts_with(kDiagFileOption)) {
      options.diagnosticsFile = std::string(argument.substr(kDiagFileOption.size()));
      options.diagnosticsFilePosition = i;
    }
  }
  return options;
}

std::vector<int> ControlFilePositions(int argc, char** argv, const CommandLineOptions& options) {
  std::vector<int> positions;
  for (int i = 1; i < argc; ++i) {
    const bool option = i == options.diagnosticsFilePosition || i == options.diagnosticsLevelPosition ||
                        std::string_view(argv[i]) == kDumpModeOption;
    if (!option) positions.push_back(i);
  }
  return positions;
}

int RunEntryPoint(int argc, char** argv) {
  ApplyRowLoopThresholdOfEnvironment();
  const CommandLineOptions options = ScanOptions(argc, argv);
  std::optional<DiagnosticLog> log;
  try {
    log.emplace(options.diagnosticsFile, options.diagnosticsLevel);
  } catch (const ModelError& error) {
    return error.code;  // the logger has told the console why
  }

  int exitValue = 0;
  try {
    LogBanner(*log);
    for (int position : ControlFilePositions(argc, argv, options)) {
      exitValue = 0;
      exitValue = RunControlFile(*log, argc, argv, position);
    }
  } catch (const ModelError& error) {
    *log << "FATAL: Execption " << error.code << " caught at top level!" << kEndEntry;
    *log << "FATAL: Program aborted with exit code " << error.code << kEndEntry;
    log->CloseDiagnostics();
    return error.code;
  }

  *log << "exitcode " << exitValue << kEndEntry;
  *log << "o.k.\n\nthe end." << kEndEntry;
  log->CloseDiagnostics();
  return exitValue;
}

}  // namespace tavrin
