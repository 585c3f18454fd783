/*
 * Starts the built program in a child process and collects its exit status and output. One way
 * reads the console through a pipe until it is closed; the other sends it to a file, which the
 * parent rereads while the program runs to decide when to signal. In both, a child whose chdir or
 * execv fails leaves with status 127.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavrin::test {

namespace {

// The entries point into the strings passed in, so these must stay alive and unchanged until
// execv. Two arguments give four entries, the last being the null pointer that ends the list.
std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

std::string FileText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An exit with 3 gives 3, an end by SIGKILL (9) gives 128 + 9 = 137.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProgramResult RunProgramAndSignal(const std::vector<std::string>& arguments, const std::string& directory,
                                  const std::string& input, const std::vector<std::string>& waitFor, int signalNumber,
                                  int timeoutSeconds) {
  const std::string inputFile = directory + "/.console_input";
  const std::string outputFile = directory + "/.console_output";
  // The temporary stream closes with this statement, so the input is written out before the child
  // opens the file.
  std::ofstream(inputFile, std::ios::binary) << input;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Opened before chdir, because a relative directory name holds from the parent's working
    // directory.
    const int in = open(inputFile.c_str(), O_RDONLY);
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    std::string program = TAVRIN_PROGRAM;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = ArgumentVector(program, copies);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  bool ended = false;
  std::size_t searchFrom = 0;
  for (const std::string& text : waitFor) {
    std::size_t at = std::string::npos;
    while (!ended && (at = FileText(outputFile).find(text, searchFrom)) == std::string::npos) {
      // Once waitpid has returned the child, its process number may be reused; ended keeps later
      // calls from waiting for it or signalling it.
      if (waitpid(child, &status, WNOHANG) == child) ended = true;
      // The kill does not leave the loop; a later turn collects the child and sets ended.
      if (!ended && std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended) break;
    // Found at 10, "day" moves the next search to 13, so a repeated text needs a new occurrence.
    searchFrom = at + text.size();
    kill(child, signalNumber);
  }
  if (!ended) waitpid(child, &status, 0);
  result.exitStatus = ExitStatus(status);
  result.console = FileText(outputFile);
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& directory) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  // Standard error goes to a file outside the run directory: the program
  // writes little there, and a file cannot block it.
  char errorName[] = "/tmp/tavrin_stderr_XXXXXX";
  const int errorFile = mkstemp(errorName);
  if (errorFile < 0) throw std::runtime_error("mkstemp failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(errorFile, STDERR_FILENO);
    close(errorFile);
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string program = TAVRIN_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent holds a write end, read would not report the end of the output.
  close(pipeEnds[1]);
  ProgramResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.console.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the reading, since a child blocked on a full pipe could not end.
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(errorFile);
  result.errors = FileText(errorName);
  unlink(errorName);
  return result;
}

}  // namespace tavrin::test
