#pragma once

#include <filesystem>
#include <string>

namespace tavrin::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes the text to the named file and returns its full name.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, "" when it cannot be read.
std::string ReadFile(const std::string& name);

// Runs the test body in the directory and returns to the previous one.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
  ~ScopedWorkingDirectory();

 private:
  std::filesystem::path previous_;
};

}  // namespace tavrin::test
