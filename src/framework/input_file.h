#pragma once

#include <cstddef>
#include <string>

#include "framework/file_handle.h"

// Opening the files the model reads from outside. Only a regular file (after
// following links) is data: a device or a pipe such as /dev/zero would feed
// a reader without end. A line of such a file longer than kMaxInputLineBytes
// is no data either; the bound lies far above any real record.

namespace tavrin {

inline constexpr std::size_t kMaxInputLineBytes = std::size_t{16} * 1024 * 1024;  // 16 MiB

// True when the name names a regular file, links followed.
bool IsRegularFile(const std::string& fileName);

// The file opened for reading in binary mode; an empty handle when it
// cannot be opened or is not a regular file.
FileHandle OpenInputFile(const std::string& fileName);

}  // namespace tavrin
