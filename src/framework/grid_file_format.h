#pragma once

#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Layout shared by the grid and stack files. A binary file starts with 12
// numbers (doubles or floats, little-endian), the ASCII grids with six
// "word value" lines; binary stacks use the binary header with the level
// count in the last position.

namespace tavrin {

static_assert(std::endian::native == std::endian::little, "grid files are little-endian");

enum class GridFormat { Ascii, Doubles, Floats, Gif };

// Positions (from 0) of the 12-number header.
namespace header {
inline constexpr int kColumns = 0;
inline constexpr int kRows = 1;
inline constexpr int kXllcorner = 2;
inline constexpr int kYllcorner = 3;
inline constexpr int kCellsize = 4;
inline constexpr int kNodata = 5;
inline constexpr int kWeightSum = 6;  // 6..11: the statistic of the written cells
inline constexpr int kLevels = 11;    // stacks: the level count
inline constexpr int kCount = 12;
inline constexpr int kAsciiCount = 6;
inline constexpr int kStatisticCount = 6;
}  // namespace header

// The sixth header value by which a binary file is recognised.
inline constexpr double kBinaryNodataMarker = -9999.0;

using FileHeader = std::array<double, header::kCount>;

// A model value as a file of floats holds it: geometry read from such a
// file is compared with the model's geometry rounded to float.
inline double AsStored(double modelValue, bool floats) {
  return floats ? static_cast<double>(static_cast<float>(modelValue)) : modelValue;
}

// Wait between two attempts to open a grid file for reading. Tests replace
// it so that the retry path runs without waiting; returns the previous one.
using OpenRetryWait = std::function<void(std::chrono::milliseconds)>;
OpenRetryWait SetOpenRetryWait(OpenRetryWait wait);
void WaitBeforeOpenRetry(std::chrono::milliseconds delay);

// The format of an open grid file by its first bytes: "ncol" is ASCII, a
// sixth value of -9999 among 12 doubles (or else among 6 floats) is binary,
// "GIF8" a picture; nothing when none fits. The stream is left at its start.
std::optional<GridFormat> SniffGridFormat(std::FILE* file);

// The rest of an open stream from its current position.
std::string ReadRestOfStream(std::FILE* file);

// The whole content of an open file, mapped into memory read-only when the
// file allows it (no copy), else read into a buffer of its own.
class FileContent {
 public:
  explicit FileContent(std::FILE* file);
  ~FileContent();
  FileContent(const FileContent&) = delete;
  FileContent& operator=(const FileContent&) = delete;

  std::string_view Text() const {
    return mapped_ != nullptr ? std::string_view(mapped_, size_) : std::string_view(copy_);
  }

 private:
  const char* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
};

// The name cut to its last n characters when longer.
std::string LastCharacters(const std::string& name, std::size_t n);

}  // namespace tavrin
