#pragma once

#include <cstdio>
#include <string>

// An owned C stream, closed when it goes out of scope. Writers that must
// know whether everything reached the disk call Close and test its result.

namespace tavrin {

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const std::string& name, const char* mode) : file_(std::fopen(name.c_str(), mode)) {}
  ~FileHandle() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileHandle(FileHandle&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (file_ != nullptr) std::fclose(file_);
      file_ = other.file_;
      other.file_ = nullptr;
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }

  // Closes the stream; false when an earlier write or the close failed.
  bool Close() {
    if (file_ == nullptr) return true;
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
  }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tavrin
