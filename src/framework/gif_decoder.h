#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/file_handle.h"
#include "framework/matrix.h"

// Grids supplied as GIF pictures whose colour indices encode values: the
// picture is decoded into a matrix of pixel codes (GIF87a/GIF89a, LZW with
// codes of up to 12 bits), resampled onto the model grid and turned into
// values with a two-branch exponential mapping.

namespace tavrin {

// A picture that cannot be decoded; ReadGrid reports the text with code 22.
struct GifError {
  std::string text;
};

class GifReader {
 public:
  explicit GifReader(std::string fileName);

  // Width and height of the logical screen.
  void ReadScreenSize(int& width, int& height);
  // Decodes the picture's pixels: colour index 0..254 as a real, index 255
  // as -9999. The image is taken to cover the whole screen, written row by
  // row from the top left; pixels beyond the screen are dropped, and an
  // image whose data end before its last pixel is refused. The pixels are
  // held by the reader, so that the caller allocates the picture matrix
  // only for data that fill the declared screen.
  void DecodeGif();
  // Copies the decoded pixels into the matrix [1..height][1..width].
  void CopyPicture(Matrix& picture) const;

  // Bilinear interpolation of the picture codes at each model cell's
  // lower-left corner; beyond the picture's edges the edge values repeat. A
  // mask value of -9999 or less, or a nodata code among the four picture
  // cells, gives the target that value or -9999.
  static void ResampleToGrid(const Matrix& picture, int width, int height, double pictureXll, double pictureYll,
                             double pictureCellsize, double modelXll, double modelYll, double modelCellsize,
                             Matrix& target, int ncols, int nrows, const Matrix* mask);
  // Codes k into values: 0 -> 0, k <= threshold -> f1 exp(x1 k),
  // k <= 250 -> f2 exp(x2 k), above -> -9999; -9999 stays.
  static void ConvertPixelCodes(Matrix& grid, int ncols, int nrows, double f1, double x1, double f2, double x2,
                                int threshold);

 private:
  struct LzwEntry {
    int prefix = -1;  // -1 for a root code
    int pixel = 0;
  };

  int ReadByte();
  void ReadBytes(unsigned char* data, std::size_t count);
  void SkipSubBlocks();
  void SkipColourTable(int packedFlags);
  void ReadExtension();
  void DecodeImage();
  // Writes the pixel string of one LZW code at the cursor.
  void WriteCodeString(int code);
  void PutPixel(int index);
  std::size_t ScreenPixels() const;

  std::string fileName_;
  FileHandle file_;
  std::vector<unsigned char> block_;  // one data sub-block
  int width_ = 0;
  int height_ = 0;
  std::vector<LzwEntry> table_;
  std::vector<int> chain_;      // pixels of one code, last first
  std::vector<double> pixels_;  // the screen row by row from the top left
  std::size_t cursor_ = 0;      // next pixel of the current image
};

}  // namespace tavrin
