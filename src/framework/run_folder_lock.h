#pragma once

#include <string>

// One run per folder: two runs that write into the same working folder at
// once would interleave their statistics rows and both end with 0. A run
// takes an advisory lock (flock) on its model log at the start and keeps it
// to the end; a second run finds the lock taken and refuses. The holder
// writes one line naming itself into the model log, which the refused run
// quotes.

namespace tavrin {

namespace error_code {
inline constexpr int kFolderInUse = 131;  // another run holds the lock on the model log of the folder
}  // namespace error_code

class RunFolderLock {
 public:
  RunFolderLock() = default;
  ~RunFolderLock();
  RunFolderLock(const RunFolderLock&) = delete;
  RunFolderLock& operator=(const RunFolderLock&) = delete;

  // Takes the lock on the model log (created when missing) and appends the
  // holder line with the description. False when another run holds it (or
  // the log cannot be opened); Holder() then tells which run, as far as its
  // line tells.
  bool Acquire(const std::string& modelLogName, const std::string& description);
  const std::string& Holder() const { return holder_; }
  void Release();

 private:
  int descriptor_ = -1;
  std::string holder_;
};

}  // namespace tavrin
