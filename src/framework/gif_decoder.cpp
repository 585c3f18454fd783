/*
 * Turns a GIF picture into grid values in separate steps. DecodeGif opens the file, walks its
 * blocks up to the trailer and gathers the pixel codes in pixels_, with cursor_ marking the next
 * pixel of the current image. CopyPicture hands these codes to a matrix, so it has to follow
 * DecodeGif. ResampleToGrid and ConvertPixelCodes are static and work on matrices alone, first
 * interpolating codes at the model cells and then mapping them to values. Failures in reading or
 * copying the picture leave as GifError.
 */
#include "framework/gif_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/input_file.h"

namespace tavrin {

namespace {

// Has to hold the largest single read into block_: a colour table of 256 entries takes 768 bytes,
// a data sub-block at most 255.
constexpr std::size_t kDataBufferBytes = 3000;
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;
constexpr int kMaxRootBits = 8;
constexpr int kNodataIndex = 255;
constexpr double kNodata = -9999.0;
constexpr double kHighestValueCode = 250.0;

constexpr int kTrailer = 0x3B;
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kPlainTextLabel = 0x01;
constexpr int kGraphicControlLabel = 0xF9;
constexpr int kCommentLabel = 0xFE;
constexpr int kApplicationLabel = 0xFF;
constexpr int kColourTableFlag = 0x80;

constexpr std::size_t kSignatureBytes = 6;
constexpr std::size_t kScreenDescriptorBytes = 7;
constexpr std::size_t kImageDescriptorBytes = 9;

[[noreturn]] void InvalidIntroducer(int byte) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(byte));
  throw GifError{std::string("invalid extension type ID \"0x") + hex + "\" found"};
}

// The low byte comes first: the bytes 0x40 0x01 give 64 + 256 = 320.
int Little16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8); }

// Written so that a NaN index (from a georeference that is not finite)
// gives the first picture cell instead of an undefined conversion.
int ClampIndex(double index, int last) {
  if (!(index >= 1.0)) return 1;
  // The limit is applied while the index is still a double, because converting a value beyond the
  // range of int is undefined.
  return static_cast<int>(std::min(index, static_cast<double>(last)));
}

}  // namespace

GifReader::GifReader(std::string fileName)
    : fileName_(std::move(fileName)), block_(kDataBufferBytes), table_(kTableSize) {
  // WriteCodeString never lets the chain grow beyond this size, so its push_back calls do not
  // reallocate.
  chain_.reserve(kTableSize);
}

int GifReader::ReadByte() {
  const int c = std::fgetc(file_.get());
  if (c == EOF) throw GifError{"unexpected end of file"};
  return c;
}

void GifReader::ReadBytes(unsigned char* data, std::size_t count) {
  if (count > 0 && std::fread(data, 1, count, file_.get()) != count) throw GifError{"unexpected end of file"};
}

void GifReader::SkipSubBlocks() {
  // Each sub-block is a length byte and that many bytes; a length of zero ends the series and is
  // consumed here too.
  for (int size = ReadByte(); size != 0; size = ReadByte()) ReadBytes(block_.data(), static_cast<std::size_t>(size));
}

void GifReader::SkipColourTable(int packedFlags) {
  if ((packedFlags & kColourTableFlag) == 0) return;
  // The low three bits n stand for 2^(n+1) entries of three bytes: n = 7 gives 256 entries, 768
  // bytes.
  const std::size_t entries = std::size_t{1} << ((packedFlags & 0x07) + 1);
  ReadBytes(block_.data(), 3 * entries);
}

void GifReader::ReadScreenSize(int& width, int& height) {
  file_ = OpenInputFile(fileName_);
  if (!file_) throw GifError{"file not opened"};
  unsigned char head[kSignatureBytes + kScreenDescriptorBytes];
  ReadBytes(head, sizeof head);
  // Four characters are compared, so that both GIF87a and GIF89a pass.
  if (std::string_view(reinterpret_cast<const char*>(head), 4) != "GIF8") throw GifError{"no GIF signature"};
  width_ = Little16(head + kSignatureBytes);
  height_ = Little16(head + kSignatureBytes + 2);
  file_ = FileHandle();
  // The caller's width and height are set only after this check and stay untouched when it throws.
  if (width_ == 0 || height_ == 0) throw GifError{"picture without pixels"};
  width = width_;
  height = height_;
}

void GifReader::DecodeGif() {
  file_ = OpenInputFile(fileName_);
  if (!file_) throw GifError{"file not opened"};
  unsigned char head[kSignatureBytes + kScreenDescriptorBytes];
  ReadBytes(head, sizeof head);
  width_ = Little16(head + kSignatureBytes);
  height_ = Little16(head + kSignatureBytes + 2);
  if (width_ == 0 || height_ == 0) throw GifError{"picture without pixels"};
  // The colours are passed over because the indices themselves carry the values.
  SkipColourTable(head[kSignatureBytes + 4]);
  // The pixels are gathered as the data deliver them; the picture matrix is
  // allocated only once the data have shown that they fill the screen, so
  // that a large screen declared over a few bytes allocates nothing.
  pixels_.clear();
  bool imageRead = false;

  for (;;) {
    const int introducer = ReadByte();
    if (introducer == kTrailer) break;
    if (introducer == kExtensionIntroducer) {
      ReadExtension();
    } else if (introducer == kImageSeparator) {
      unsigned char descriptor[kImageDescriptorBytes];
      ReadBytes(descriptor, sizeof descriptor);
      // Only the flags byte of the descriptor is used; the image's own position and size are
      // ignored.
      SkipColourTable(descriptor[8]);
      // Every image starts again at the top left while pixels_ keeps its content, so a later image
      // overwrites an earlier one.
      cursor_ = 0;
      DecodeImage();
      if (cursor_ < ScreenPixels()) {
        throw GifError{"picture data end after " + std::to_string(cursor_) + " of " + std::to_string(width_) + " x " +
                       std::to_string(height_) + " pixels"};
      }
      imageRead = true;
    } else {
      InvalidIntroducer(introducer);
    }
  }
  file_ = FileHandle();
  if (!imageRead) throw GifError{"picture without image data"};
}

void GifReader::CopyPicture(Matrix& picture) const {
  // After ReadScreenSize alone the size is known but pixels_ is still empty; the first test
  // refuses that case.
  if (pixels_.size() < ScreenPixels() || picture.Empty() || picture.RowBound() < height_ ||
      picture.ColumnBound() < width_) {
    throw GifError{"picture matrix smaller than the picture"};
  }
  std::size_t k = 0;
  for (int r = 1; r <= height_; ++r) {
    for (int c = 1; c <= width_; ++c) picture[r][c] = pixels_[k++];
  }
}

std::size_t GifReader::ScreenPixels() const {
  // Both factors are widened before multiplying: 65535 x 65535 does not fit a 32-bit int.
  return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
}

void GifReader::ReadExtension() {
  const int label = ReadByte();
  switch (label) {
    case kPlainTextLabel:
    case kCommentLabel:
    case kApplicationLabel:
      SkipSubBlocks();
      return;
    case kGraphicControlLabel: {
      // This extension is read as a single block that a zero byte must follow, not as a series of
      // sub-blocks.
      const int size = ReadByte();
      ReadBytes(block_.data(), static_cast<std::size_t>(size));
      if (ReadByte() != 0) {
        throw GifError{"Graphics COntrol extension found, but block end not found as 0x00 after " +
                       std::to_string(size) + " bytes"};
      }
      return;
    }
    default:
      InvalidIntroducer(label);
  }
}

// Variable-length LZW: codes are read least significant bit first from the
// concatenated data sub-blocks; the code size grows with the table up to 12
// bits, and a clear code starts the table again.
void GifReader::DecodeImage() {
  const int rootBits = ReadByte();
  if (rootBits < 1 || rootBits > kMaxRootBits) {
    throw GifError{"invalid LZW minimum code size " + std::to_string(rootBits)};
  }
  // With 8 root bits the roots are 0..255, clear is 256, end is 257, the first free entry is 258
  // and codes start at 9 bits.
  const int clearCode = 1 << rootBits;
  const int endCode = clearCode + 1;
  // Only the roots are set. Entries left from an earlier image stay unreachable, since a code
  // above next is refused and entry next is filled before it is used.
  for (int code = 0; code < clearCode; ++code) table_[static_cast<std::size_t>(code)] = LzwEntry{-1, code};

  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t blockSize = 0;
  std::size_t blockPos = 0;
  bool dataEnded = false;
  // The next code, or -1 when the sub-blocks end.
  auto readCode = [&](int codeBits) -> int {
    while (bitCount < codeBits) {
      if (blockPos == blockSize) {
        blockSize = static_cast<std::size_t>(ReadByte());
        blockPos = 0;
        if (blockSize == 0) {
          // The terminating zero length has now been consumed, so the skip after the code loop
          // must not look for it again.
          dataEnded = true;
          return -1;
        }
        ReadBytes(block_.data(), blockSize);
      }
      // At most 11 bits are waiting when a byte is added, so no more than 19 of the 32 are ever in
      // use.
      bits |= static_cast<std::uint32_t>(block_[blockPos++]) << bitCount;
      bitCount += 8;
    }
    // With 3-bit codes and bits = 10110 binary, the code is 110 = 6 and 10 stays for the next
    // code.
    const int code = static_cast<int>(bits & ((1u << codeBits) - 1));
    bits >>= codeBits;
    bitCount -= codeBits;
    return code;
  };
  auto firstPixel = [&](int code) {
    // The step limit ends the walk whatever the prefixes hold.
    for (int steps = 0; table_[static_cast<std::size_t>(code)].prefix >= 0 && steps < kTableSize; ++steps) {
      code = table_[static_cast<std::size_t>(code)].prefix;
    }
    return table_[static_cast<std::size_t>(code)].pixel;
  };

  int codeBits = rootBits + 1;
  int next = clearCode + 2;
  int previous = -1;
  for (;;) {
    const int code = readCode(codeBits);
    if (code < 0) break;
    if (code == clearCode) {
      codeBits = rootBits + 1;
      next = clearCode + 2;
      previous = -1;
      continue;
    }
    if (code == endCode) break;
    if (previous < 0) {
      // The first code after a clear has no predecessor to build on, so it must be a root; the
      // clear and end codes were dealt with above.
      if (code > clearCode) throw GifError{"invalid LZW code " + std::to_string(code)};
      WriteCodeString(code);
      previous = code;
      continue;
    }
    if (code < next) {
      WriteCodeString(code);
      // A full table takes no more entries, but its codes stay valid until the next clear.
      if (next < kTableSize) table_[static_cast<std::size_t>(next++)] = LzwEntry{previous, firstPixel(code)};
    } else if (code == next) {
      // The code names the entry about to be made, so the entry must exist before it is written.
      // With 2 root bits the codes 4, 1, 6 clear the table, write pixel 1, then make entry 6 from
      // 1 plus its own first pixel and write 1 1. Codes stay below 4096, so next is inside the
      // table here.
      table_[static_cast<std::size_t>(next++)] = LzwEntry{previous, firstPixel(previous)};
      WriteCodeString(code);
    } else {
      throw GifError{"invalid LZW code " + std::to_string(code)};
    }
    previous = code;
    // Codes widen as soon as the next free entry needs another bit: at next = 512 they go from 9
    // to 10 bits. At 12 bits the width stays.
    if (next == (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
  }
  // After an end code the remaining sub-blocks and their terminator are passed over, so that
  // DecodeGif finds the next introducer.
  if (!dataEnded) SkipSubBlocks();
}

void GifReader::WriteCodeString(int code) {
  chain_.clear();
  // The prefixes lead from the last pixel back to the root, hence the reversed output below.
  while (code >= 0) {
    if (chain_.size() == static_cast<std::size_t>(kTableSize)) throw GifError{"LZW prefix chain too long"};
    const LzwEntry& entry = table_[static_cast<std::size_t>(code)];
    chain_.push_back(entry.pixel);
    code = entry.prefix;
  }
  for (auto pixel = chain_.rbegin(); pixel != chain_.rend(); ++pixel) PutPixel(*pixel);
}

void GifReader::PutPixel(int index) {
  if (cursor_ >= ScreenPixels()) return;  // pixels beyond the screen are dropped
  const double value = index == kNodataIndex ? kNodata : static_cast<double>(index);
  // The cursor never passes the end of pixels_: the first image appends, a later one replaces.
  if (cursor_ == pixels_.size()) {
    pixels_.push_back(value);
  } else {
    pixels_[cursor_] = value;
  }
  ++cursor_;
}

void GifReader::ResampleToGrid(const Matrix& picture, int width, int height, double pictureXll, double pictureYll,
                               double pictureCellsize, double modelXll, double modelYll, double modelCellsize,
                               Matrix& target, int ncols, int nrows, const Matrix* mask) {
  const double s = pictureCellsize;
  for (int r = nrows; r >= 1; --r) {
    for (int c = 1; c <= ncols; ++c) {
      if (mask != nullptr && (*mask)[r][c] <= kNodata) {
        target[r][c] = (*mask)[r][c];
        continue;
      }
      // The cell's lower-left corner.
      const double x = modelXll + (c - 1) * modelCellsize;
      const double y = modelYll + (nrows - r) * modelCellsize;
      // Picture rows count from the top, columns from the west.
      const double lowerRow = height - std::floor((y - (pictureYll + 0.5 * s)) / s);
      const int rl = ClampIndex(lowerRow, height);
      const int ru = ClampIndex(lowerRow - 1.0, height);
      // Taken from the clamped row. Beyond an edge dy may leave 0..1, but both rows are then the
      // same and the weights still add up to one.
      const double yl = pictureYll + (height - rl + 0.5) * s;
      const double leftColumn = 1.0 + std::floor((x - (pictureXll + 0.5 * s)) / s);
      const int cl = ClampIndex(leftColumn, width);
      const int cr = ClampIndex(leftColumn + 1.0, width);
      const double xl = pictureXll + (cl - 1 + 0.5) * s;

      const double lowerLeft = picture[rl][cl];
      const double lowerRight = picture[rl][cr];
      const double upperLeft = picture[ru][cl];
      const double upperRight = picture[ru][cr];
      // Blending a nodata code would give a number that no longer counts as nodata: half of -9999
      // and half of 100 make -4949.5.
      if (lowerLeft <= kNodata || lowerRight <= kNodata || upperLeft <= kNodata || upperRight <= kNodata) {
        target[r][c] = kNodata;
        continue;
      }
      const double dx = (x - xl) / s;
      const double dy = (y - yl) / s;
      target[r][c] = (1 - dx) * (1 - dy) * lowerLeft + dx * (1 - dy) * lowerRight + (1 - dx) * dy * upperLeft +
                     dx * dy * upperRight;
    }
  }
}

void GifReader::ConvertPixelCodes(Matrix& grid, int ncols, int nrows, double f1, double x1, double f2, double x2,
                                  int threshold) {
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      const double k = grid[r][c];
      if (k <= kNodata) continue;
      // Zero needs its own case, because the exponential would give f1 for it.
      if (k == 0.0) {
        grid[r][c] = 0.0;
      } else if (k <= threshold) {
        grid[r][c] = f1 * std::exp(x1 * k);
      } else if (k <= kHighestValueCode) {
        grid[r][c] = f2 * std::exp(x2 * k);
      } else {
        // Codes above 250, interpolated ones included, carry no value.
        grid[r][c] = kNodata;
      }
    }
  }
}

}  // namespace tavrin
