#pragma once

#include <cstdint>
#include <string>

#include "framework/diagnostic_log.h"

// The file operations of an external coupling on the files that the
// partner and the control file name: each acts only on a regular file
// (never on a directory, a device or a symbolic link), never replaces a
// file it did not mean to, and is logged.

namespace tavrin {

// Why an operation did not happen.
enum class FileActionFailure { None, NotRegular, SystemError };

// Deletes the regular file.
FileActionFailure DeleteRegularFile(const std::string& name);

// Renames the regular file to "<name>_YYYY_MM_DD_HH_<n>", taking the
// smallest n >= 1 for which no file of that name exists, so an earlier
// file is never overwritten. newName receives the name (also the last one
// tried on failure).
FileActionFailure RenameToDatedName(const std::string& name, std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t hour, std::string& newName);

// The ERROR entry that explains a refused operation on a file that is not
// a regular one (logged before the FATAL entry of the caller).
void LogNotRegular(DiagnosticLog* log, const std::string& name, FileActionFailure failure);

}  // namespace tavrin
