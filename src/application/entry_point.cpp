#include "application/entry_point.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "application/banner.h"
#include "application/modell_application.h"
#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "framework/run_folder_lock.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

constexpr std::string_view kDiagLevelOption = "-diaglevel:";
constexpr std::string_view kDiagFileOption = "-diagfile:";
constexpr std::string_view kDumpModeOption = "-dumpmode";

// The run of one control file: created, initialised, made current, run,
// cleared and deleted. Returns its exit value.
int RunControlFile(DiagnosticLog& log, int argc, char** argv, int position) {
  auto application = std::make_unique<ModellApplication>();
  InstallInitialisationCtrlC();
  application->init(log, argc, argv, position);
  EndRunIfInterrupted(&log);
  SetApplicationCurrent(true);
  InstallRunSignalHandlers();
  const int exitValue = application->run();
  SetApplicationCurrent(false);
  application->ClearMemory();
  return exitValue;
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

// The runs of the control files, in the order given, as the holder line of
// the folder lock names them.
std::string RunDescription(int argc, char** argv, const CommandLineOptions& options) {
  std::string text = "run of";
  for (int position : ControlFilePositions(argc, argv, options)) text += std::string(" ") + argv[position];
  return text;
}

int RunEntryPoint(int argc, char** argv) {
  const CommandLineOptions options = ScanOptions(argc, argv);
  // Taken before the diagnostics file is opened: a run refused here writes
  // no file of the folder, not even the diagnostics file it may share with
  // the holder, and tells the console why.
  RunFolderLock folderLock;
  if (!folderLock.Acquire(ModelLogFileName(0), RunDescription(argc, argv, options))) {
    std::cerr << "FATAL: another run writes into this folder: " << folderLock.Holder()
              << "; two runs at once would mix their output files. The run ends with code "
              << error_code::kFolderInUse << ".\n"
              << std::flush;
    return error_code::kFolderInUse;
  }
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
