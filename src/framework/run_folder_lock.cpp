/*
 * Keeps a second run out of a folder by holding an flock on the model log through an open
 * descriptor. Acquire takes the lock and appends a line naming the holder; when it is refused, it
 * reads the last such line back for Holder(). The lock lasts until Release, the destructor or the
 * end of the process.
 */
#include "framework/run_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tavrin {

namespace {

constexpr std::string_view kHolderMark = " holds this folder";

// The last holder line of the model log, without its time stamp.
std::string LastHolderLine(const std::string& modelLogName) {
  std::ifstream in(modelLogName);
  std::string line;
  std::string holder;
  while (std::getline(in, line)) {
    if (line.find(kHolderMark) != std::string::npos) holder = line;
  }
  // The colons inside the time of day have no blank after them, so the first ": " is the one that
  // ends the stamp.
  const std::size_t stamp = holder.find(": ");
  return stamp == std::string::npos ? holder : holder.substr(stamp + 2);
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  char stamp[32];  // the standard 24-character form with its line end
  ctime_r(&now, stamp);
  std::string text(stamp);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

RunFolderLock::~RunFolderLock() { Release(); }

bool RunFolderLock::Acquire(const std::string& modelLogName, const std::string& description) {
  Release();
  holder_.clear();
  // Nothing is truncated here, since the log may belong to a running holder whose line is still
  // needed.
  const int fd = ::open(modelLogName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    holder_ = std::string("none: ") + modelLogName + " not opened (" + std::strerror(errno) + ")";
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once because close may change errno.
    const int error = errno;
    ::close(fd);
    holder_ = error == EWOULDBLOCK ? LastHolderLine(modelLogName) : std::string("none: ") + std::strerror(error);
    if (holder_.empty()) holder_ = "a run that wrote no holder line";
    return false;
  }
  descriptor_ = fd;
  std::ostringstream line;
  line << TimeStamp() << ": " << description << " (process " << ::getpid() << ")" << kHolderMark << "\n";
  const std::string text = line.str();
  // The line only names the holder; a failed write leaves the lock in force.
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  return true;
}

void RunFolderLock::Release() {
  if (descriptor_ < 0) return;
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace tavrin
