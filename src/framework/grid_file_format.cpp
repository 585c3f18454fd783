/*
 * Tells the format of an open grid file from its first bytes and provides its content as text,
 * either mapped or copied. FileContent falls back on ReadRestOfStream when mapping is not
 * possible. SniffGridFormat rewinds between its attempts and so needs a stream that can seek. The
 * wait between open attempts is one function shared by the whole program, which SetOpenRetryWait
 * exchanges.
 */
#include "framework/grid_file_format.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <thread>
#include <utility>

namespace tavrin {

namespace {

OpenRetryWait& CurrentWait() {
  // Built on first use, so that a call during static initialisation elsewhere finds it ready.
  static OpenRetryWait wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
  return wait;
}

constexpr std::size_t kReadChunk = 1 << 20;

constexpr char kAsciiSignature[] = "ncol";
constexpr char kGifSignature[] = "GIF8";

bool StartsWith(const unsigned char* bytes, std::size_t count, std::string_view signature) {
  // The count is tested first, so that bytes a short read did not fill are never compared.
  return count >= signature.size() &&
         std::string_view(reinterpret_cast<const char*>(bytes), signature.size()) == signature;
}

}  // namespace

OpenRetryWait SetOpenRetryWait(OpenRetryWait wait) { return std::exchange(CurrentWait(), std::move(wait)); }

void WaitBeforeOpenRetry(std::chrono::milliseconds delay) { CurrentWait()(delay); }

std::optional<GridFormat> SniffGridFormat(std::FILE* file) {
  unsigned char first[4];
  const std::size_t got = std::fread(first, 1, sizeof first, file);
  std::rewind(file);
  if (StartsWith(first, got, kAsciiSignature)) return GridFormat::Ascii;
  double doubles[header::kCount];
  // More than five values read means the sixth is there; a file with fewer than twelve can still
  // match.
  const bool doublesFit = std::fread(doubles, sizeof(double), header::kCount, file) > header::kNodata &&
                          doubles[header::kNodata] == kBinaryNodataMarker;
  std::rewind(file);
  if (doublesFit) return GridFormat::Doubles;
  float floats[header::kAsciiCount];
  const bool floatsFit = std::fread(floats, sizeof(float), header::kAsciiCount, file) > header::kNodata &&
                         floats[header::kNodata] == static_cast<float>(kBinaryNodataMarker);
  std::rewind(file);
  if (floatsFit) return GridFormat::Floats;
  if (StartsWith(first, got, kGifSignature)) return GridFormat::Gif;
  return std::nullopt;
}

std::string ReadRestOfStream(std::FILE* file) {
  std::string text;
  const long start = std::ftell(file);
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    // The extra chunk covers the last resize of the loop below, so the buffer is not reallocated
    // while it grows. A stream that cannot seek just goes without the reservation.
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
  // An empty file cannot be mapped and takes the copying path, as do pipes.
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    void* map =
        mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
    if (map != MAP_FAILED) {
      // The mapping stays valid after the stream is closed; the destructor releases it.
      mapped_ = static_cast<const char*>(map);
      size_ = static_cast<std::size_t>(status.st_size);
      return;
    }
  }
  // The copy must start at the beginning, as the mapping does, wherever the stream stood.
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
