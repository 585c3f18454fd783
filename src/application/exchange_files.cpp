/*
 * Deletes and renames single files on disk once lstat has shown that the name is a regular file.
 * The rename builds a dated base name and counts a suffix upward, trying each target without
 * replacing, until one rename succeeds or fails for a reason other than a taken name. Outcomes
 * come back as FileActionFailure, and the caller reports them; LogNotRegular covers only the
 * refused case.
 */
#include "application/exchange_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "framework/statistics_text.h"

namespace tavrin {

namespace {

// Enough for every partner that renames its files within one hour.
constexpr long kMaxSuffix = 1000000;

enum class PathKind { Missing, Regular, Other };

// lstat does not follow a symbolic link, so a link counts as Other even when it points to a
// regular file. Any lstat failure gives Missing.
PathKind KindOf(const std::string& name) {
  struct stat info {};
  if (lstat(name.c_str(), &info) != 0) return PathKind::Missing;
  return S_ISREG(info.st_mode) ? PathKind::Regular : PathKind::Other;
}

// Renames without replacing; EEXIST when the target exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: test first (the partner does not create
  // names of this form).
  if (KindOf(to) != PathKind::Missing) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

FileActionFailure DeleteRegularFile(const std::string& name) {
  if (KindOf(name) != PathKind::Regular) return FileActionFailure::NotRegular;
  return std::remove(name.c_str()) == 0 ? FileActionFailure::None : FileActionFailure::SystemError;
}

FileActionFailure RenameToDatedName(const std::string& name, std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t hour, std::string& newName) {
  std::string base = name;
  AppendFormatted(base, "_%.4ld_%.2ld_%.2ld_%.2ld_", static_cast<long>(year), static_cast<long>(month),
                  static_cast<long>(day), static_cast<long>(hour));
  // Set before the first check so that a refusal also leaves a name in newName for the caller's
  // message.
  newName = base + "1";
  if (KindOf(name) != PathKind::Regular) return FileActionFailure::NotRegular;
  for (long suffix = 1; suffix <= kMaxSuffix; ++suffix) {
    newName = base + std::to_string(suffix);
    const int error = RenameNoReplace(name, newName);
    if (error == 0) return FileActionFailure::None;
    // Only a taken name is worth another try: with suffixes 1 and 2 present, the third pass
    // succeeds with 3.
    if (error != EEXIST) return FileActionFailure::SystemError;
  }
  return FileActionFailure::SystemError;
}

void LogNotRegular(DiagnosticLog* log, const std::string& name, FileActionFailure failure) {
  if (log == nullptr || failure != FileActionFailure::NotRegular) return;
  *log << "ERROR: " << name << " is missing or not a regular file" << kEndEntry;
}

}  // namespace tavrin
