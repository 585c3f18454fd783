#include "framework/input_file.h"

#include <sys/stat.h>

#include <cstdio>

namespace tavrin {

bool IsRegularFile(const std::string& fileName) {
  struct stat status {};
  return ::stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

FileHandle OpenInputFile(const std::string& fileName) {
  // Tested before opening too: opening a pipe would wait for its writer.
  if (!IsRegularFile(fileName)) return FileHandle();
  FileHandle file(fileName, "rb");
  if (!file) return file;
  // Checked on the open stream, so that the file tested is the file read.
  struct stat status {};
  if (::fstat(::fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return FileHandle();
  return file;
}

}  // namespace tavrin
