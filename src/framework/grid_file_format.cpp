#include "framework/grid_file_format.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <thread>
#include <utility>

namespace tavrin {

namespace {

OpenRetryWait& CurrentWait() {
  static OpenRetryWait wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
  return wait;
}

constexpr std::size_t kReadChunk = 1 << 20;

}  // namespace

OpenRetryWait SetOpenRetryWait(OpenRetryWait wait) { return std::exchange(CurrentWait(), std::move(wait)); }

void WaitBeforeOpenRetry(std::chrono::milliseconds delay) { CurrentWait()(delay); }

std::string ReadRestOfStream(std::FILE* file) {
  std::string text;
  const long start = std::ftell(file);
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > start) text.reserve(static_cast<std::size_t>(end - start) + kReadChunk);
    std::fseek(file, start, SEEK_SET);
  }
  std::size_t size = 0;
  for (;;) {
    text.resize(size + kReadChunk);
    const std::size_t got = std::fread(text.data() + size, 1, kReadChunk, file);
    size += got;
    if (got < kReadChunk) break;
  }
  text.resize(size);
  return text;
}

FileContent::FileContent(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    void* map =
        mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
    if (map != MAP_FAILED) {
      mapped_ = static_cast<const char*>(map);
      size_ = static_cast<std::size_t>(status.st_size);
      return;
    }
  }
  std::rewind(file);
  copy_ = ReadRestOfStream(file);
}

FileContent::~FileContent() {
  if (mapped_ != nullptr) munmap(const_cast<char*>(mapped_), size_);
}

std::string LastCharacters(const std::string& name, std::size_t n) {
  return name.size() > n ? name.substr(name.size() - n) : name;
}

}  // namespace tavrin
