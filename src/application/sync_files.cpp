/*
 * Synchronises the run with another program through files. WaitUntilReadable polls until a named
 * file can be opened and, between attempts, turns a pressed Ctrl-C into a console prompt that may
 * end the run with a ModelError. WriteInformFile goes the other way: it fills a temporary file and
 * renames it to the target, so that a waiting reader does not meet a half-written one.
 */
#include "application/sync_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "application/coupling_settings.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

// mkstemp needs the six X at the very end and replaces them with a unique suffix.
constexpr char kTemporaryName[] = "Tavrin_ZOL_temporary_semaphore.file.XXXXXX";
constexpr int kCancelAnswer = 2;
constexpr int kLargestAnswer = 3;

// The prompt's answer: the value of one non-blank digit, 0 for anything
// else and at the end of the input; answers above 3 become 0.
int ReadWaitAnswer(std::istream& console) {
  // One character is taken per prompt: "25" answers 2 and leaves the 5 in the stream, and 7 counts
  // as 0.
  char answer = 0;
  if (!(console >> answer) || answer < '0' || answer > '9') return ctrl_c::kNone;
  const int value = answer - '0';
  return value > kLargestAnswer ? ctrl_c::kNone : value;
}

void AskWhetherToCancel(DiagnosticLog* log, const std::string& name, std::istream& console) {
  SetCtrlCState(ctrl_c::kNone);
  if (log != nullptr) {
    *log << "SKIP: \n\nCtrl-C pressed while waiting for " << name
         << "\nCancel the model? \n0 = no (continue)\n2 = cancel now without saving buffers!\n\nchoose one of the "
            "above options: "
         << kEndEntry;
  }
  const int answer = ReadWaitAnswer(console);
  SetCtrlCState(answer);
  if (answer == kCancelAnswer) throw ModelError{error_code::kCancelledWhileWaiting};
  RearmCtrlC();
}

// Keeps the slash: "out/a" gives "out/", and a bare name gives an empty text, the current
// directory. The temporary file must lie beside the target because rename does not work across
// file systems.
std::string DirectoryOf(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool WriteAll(int fd, const std::string& content) {
  std::size_t written = 0;
  while (written < content.size()) {
    // write may take fewer bytes than asked, so the loop goes on behind the part written; an
    // interrupted call is repeated.
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The permissions a file created with fopen would get.
mode_t CreationMode() {
  // umask tells the mask only by replacing it, hence the second call to restore it. A mask of 022
  // gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

long PauseTicks(long ticks) {
  if (ticks > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(ticks));
  } else {
    std::this_thread::yield();
  }
  return static_cast<long>(std::clock());
}

bool FileCanBeRead(const std::string& name) {
  FileHandle file(name, "rb");
  return static_cast<bool>(file);
}

int WaitUntilReadable(DiagnosticLog* log, const std::string& name, long interval, std::istream& console,
                      const std::function<void(long)>& pause) {
  // The entry stays open: the message on success continues the line.
  if (log != nullptr) *log << "waiting for external synchronisation file " << name << "...";
  // There is no time limit, and a file that is already there is found without a pause.
  while (!FileCanBeRead(name)) {
    if (CtrlCState() != ctrl_c::kNone) AskWhetherToCancel(log, name, console);
    pause(interval);
    RearmCtrlC();
  }
  if (log != nullptr) *log << "found it! " << kEndEntry;
  return 1;
}

void WriteInformFile(DiagnosticLog* log, const std::string& target, const std::string& content) {
  struct stat info {};
  // lstat looks at a symbolic link itself, so a link is refused like a directory.
  if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    FailWith(log, error_code::kInformFile, "FATAL: inform file ", target, " exists and is not a regular file");
  }
  const std::string pattern = DirectoryOf(target) + kTemporaryName;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  const std::string temporary(name.data());
  if (fd < 0) FailWith(log, error_code::kInformFile, "FATAL: error creating temporary semaphore file ", temporary);
  // mkstemp creates the file for its owner only; fchmod opens it to other readers.
  const bool written = fchmod(fd, CreationMode()) == 0 && WriteAll(fd, content);
  // Closed even after a failed write, and checked because a write error may show only here.
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    std::remove(temporary.c_str());
    FailWith(log, error_code::kInformFile, "FATAL: error writing temporary semaphore file ", temporary);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    FailWith(log, error_code::kInformFile, "FATAL: error renaming temporary semaphore file ", temporary, " to ",
             target);
  }
}

}  // namespace tavrin
