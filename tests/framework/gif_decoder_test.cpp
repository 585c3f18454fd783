/*
 * Decodes small GIF pictures, some built byte by byte and some read from fixtures, and checks the
 * colour indices that come out. Damaged variants of one valid picture must end with an exact error
 * text. Further tests take the two later steps alone, resampling a picture onto a model grid and
 * mapping its codes to values, and then run the whole chain through ReadGrid, where failures
 * become error code 22. Index 255 is read as nodata, -9999, and matrices count from 1.
 */
#include "framework/gif_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::Geometry;
using test::GridTestObject;

const std::string kGifData = TAVRIN_TEST_DATA_DIR "/gif/";

// The 3 x 5 example picture of the GIF format's common description: a
// 256-entry colour table, a graphic control extension and nine 9-bit codes
// (clear, 0x28, 0xFF, 0x103, 0x102, 0x103, 0x106, 0x107, end).
std::string SamplePicture() {
  // The pieces with zero bytes are given an explicit length, since a plain literal would end at
  // the first zero. The tests damage single bytes by offset, so the order and size of the pieces
  // must stay as they are.
  std::string bytes = "GIF89a";
  bytes += std::string("\x03\x00\x05\x00\xF7\x00\x00", 7);
  // 256 entries of three bytes each. Their colours may all be zero because the tests look at
  // indices, not colours.
  bytes += std::string(768, '\0');
  bytes += std::string("\x21\xF9\x04\x01\x00\x00\x10\x00", 8);
  bytes += std::string("\x2C\x00\x00\x00\x00\x03\x00\x05\x00\x00", 10);
  // Codes are packed from the lowest bit upwards. The data bytes 00 51 FC give first 0x100, the
  // clear code, from 00 and the low bit of 51; then the remaining seven bits of 51 and two zero
  // bits of FC give 0x28, which is index 40.
  bytes += std::string("\x08\x0B\x00\x51\xFC\x1B\x28\x70\xA0\xC1\x83\x01\x01\x00\x3B", 15);
  return bytes;
}

// Supplies a scratch folder, a captured console and a grid object that allocates the matrices.
class GifTest : public ::testing::Test {
 protected:
  GifTest() : log_(dir_.File("diag.xml"), 4, console_), object_(log_, registry_, Geometry{}) {}

  // Decodes the file and returns its picture; a decoding error fails the test.
  Matrix Decode(const std::string& file, int& width, int& height) {
    // The order counts: the screen size must be known before the matrix can be allocated, and the
    // pixels must be decoded before they are copied into it.
    GifReader reader(file);
    reader.ReadScreenSize(width, height);
    reader.DecodeGif();
    Matrix picture = object_.matrix(1, height, 1, width);
    reader.CopyPicture(picture);
    return picture;
  }

  // Returns an empty string when decoding succeeds, so a test that expects an error text then
  // fails. Other exception types pass through.
  std::string DecodeError(const std::string& bytes) {
    const std::string file = dir_.Write("bad.gif", bytes);
    try {
      int w = 0, h = 0;
      Decode(file, w, h);
    } catch (const GifError& error) {
      return error.text;
    }
    return "";
  }

  // Members are built in this order: the log needs the folder and the console, and the object
  // needs the log and the registry.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  GridTestObject object_;
};

TEST_F(GifTest, DecodesTheFormatsExamplePicture) {
  int width = 0, height = 0;
  const Matrix p = Decode(dir_.Write("sample.gif", SamplePicture()), width, height);
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 5);
  const double n = -9999;  // colour index 255
  // The first three pixel codes cover a special case of the format: 0x103 arrives before its entry
  // exists, so it means the previous string plus its own first index, 255 255. With 40 and 255
  // before it, that fills the first four pixels.
  const std::vector<std::vector<double>> expected = {{40, n, n}, {n, 40, n}, {n, n, n}, {n, n, n}, {n, n, n}};
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(p[i][j], expected[i - 1][j - 1]) << i << "," << j;
  }
}

TEST_F(GifTest, DecodesTwelveBitCodesAndTableRefillsOfAnIndependentEncoder) {
  int width = 0, height = 0;
  const Matrix p = Decode(kGifData + "noise_128x96.gif", width, height);
  ASSERT_EQ(width, 128);
  ASSERT_EQ(height, 96);
  // The encoder's colour indices (tools/gif_fixture.py).
  std::uint32_t x = 42;
  for (int i = 1; i <= height; ++i) {
    for (int j = 1; j <= width; ++j) {
      // Repeats the encoder's generator, one step per pixel in row order, relying on unsigned
      // wrap-around. The seed 42 leads to 1250496027 and so to index 137 for the first pixel.
      x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
      const int index = static_cast<int>((x >> 16) & 0xFF);
      // Stops at the first difference, because one wrong code can shift everything after it.
      ASSERT_EQ(p[i][j], index == 255 ? -9999.0 : index) << i << "," << j;
    }
  }
}

TEST_F(GifTest, ExtensionsAndIntroducersThatAreNotKnownRaiseTheirTexts) {
  const std::string sample = SamplePicture();
  // Signature, screen descriptor and colour table take 781 bytes, so this is the offset of the
  // byte that introduces the extension.
  const std::size_t extension = 6 + 7 + 768;
  std::string label = sample;
  label[extension + 1] = '\xF8';
  EXPECT_EQ(DecodeError(label), "invalid extension type ID \"0xF8\" found");
  // The ID is printed without a leading zero, as 0x7.
  label[extension + 1] = '\x07';
  EXPECT_EQ(DecodeError(label), "invalid extension type ID \"0x7\" found");
  std::string introducer = sample;
  introducer[extension] = '\x42';
  EXPECT_EQ(DecodeError(introducer), "invalid extension type ID \"0x42\" found");
  std::string terminator = sample;
  // Offset 7 is the last byte of the extension, its block terminator.
  terminator[extension + 7] = '\x01';
  EXPECT_EQ(DecodeError(terminator), "Graphics COntrol extension found, but block end not found as 0x00 after 4 bytes");
}

TEST_F(GifTest, DamagedDataEndsWithATextNeverOutsideThePicture) {
  const std::string sample = SamplePicture();
  // Offset of the minimum code size, the first of the 15 bytes that end the sample.
  const std::size_t data = sample.size() - 15;
  // Keeps the block length of 11 but only four of the bytes it promises.
  EXPECT_EQ(DecodeError(sample.substr(0, data + 6)), "unexpected end of file");
  EXPECT_EQ(DecodeError(sample.substr(0, 8)), "unexpected end of file");
  std::string badCode = sample;
  // The two low bits of this byte are the top bits of the code, so 0x28 becomes 0x28 + 0x180 =
  // 424.
  badCode[data + 4] = '\xFF';  // the first code after the clear becomes 0x1A8, beyond the roots
  EXPECT_EQ(DecodeError(badCode), "invalid LZW code 424");
  std::string rootSize = sample;
  rootSize[data] = '\x0C';
  EXPECT_EQ(DecodeError(rootSize), "invalid LZW minimum code size 12");
  std::string empty = sample;
  // Bytes 6 and 7 hold the screen width, low byte first.
  empty[6] = empty[7] = '\0';
  EXPECT_EQ(DecodeError(empty), "picture without pixels");

  // A screen smaller than the image: the extra pixels are dropped.
  std::string small = sample;
  // Byte 8 is the low byte of the screen height. The image still has five rows, so three of them
  // must be dropped.
  small[8] = '\x02';
  int width = 0, height = 0;
  const Matrix p = Decode(dir_.Write("small.gif", small), width, height);
  EXPECT_EQ(p[1][1], 40.0);
  EXPECT_EQ(p[1][2], -9999.0);
  EXPECT_EQ(p[2][1], -9999.0);
  EXPECT_EQ(p[2][2], 40.0);
  EXPECT_EQ(p.RowBound(), 2);
}

TEST_F(GifTest, ResamplingTakesTheMeanAroundEachLowerLeftCornerAndRepeatsEdges) {
  // Picture and model share corner (0, 0) and cell size 10, 3 rows x 4 columns.
  Matrix picture = object_.matrix(1, 3, 1, 4);
  const double codes[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) picture[i][j] = codes[i - 1][j - 1];
  }
  Matrix target = object_.matrix(1, 3, 1, 4);
  // With equal corners and cell sizes, each target corner lies midway between four picture
  // centres, which get a quarter of the weight each. Cell (1,2) is then (1 + 2 + 5 + 6) / 4 = 3.5.
  GifReader::ResampleToGrid(picture, 4, 3, 0, 0, 10, 0, 0, 10, target, 4, 3, nullptr);
  // Cell (1,2): corner between picture rows 1, 2 and columns 1, 2.
  EXPECT_DOUBLE_EQ(target[1][2], (1 + 2 + 5 + 6) / 4.0);
  EXPECT_DOUBLE_EQ(target[2][3], (6 + 7 + 10 + 11) / 4.0);
  // Western edge: the column repeats; southern edge: the row repeats.
  EXPECT_DOUBLE_EQ(target[1][1], (1 + 5) / 2.0);
  EXPECT_DOUBLE_EQ(target[3][2], (9 + 10) / 2.0);
  // Both edges meet here, so all four samples are the same pixel.
  EXPECT_DOUBLE_EQ(target[3][1], 9.0);

  // A nodata code among the four gives nodata; a mask value below it is kept.
  picture[2][2] = -9999;
  Matrix mask = object_.matrix(1, 3, 1, 4);
  // Without the mask this cell would be (11 + 12) / 2 = 11.5.
  mask[3][4] = -99999;
  GifReader::ResampleToGrid(picture, 4, 3, 0, 0, 10, 0, 0, 10, target, 4, 3, &mask);
  EXPECT_EQ(target[1][2], -9999.0);
  EXPECT_EQ(target[2][3], -9999.0);
  EXPECT_EQ(target[3][4], -99999.0);
  // Its four pixels do not include the nodata one, so the mean stays 5.5.
  EXPECT_DOUBLE_EQ(target[1][4], (3 + 4 + 7 + 8) / 4.0);
}

TEST_F(GifTest, PixelCodesMapThroughTheTwoExponentialBranches) {
  // Each code maps to factor * exp(exponent * code), with the first pair used up to and including
  // 127. Code 0 gives exactly 0 rather than the bare factor, and 251 becomes nodata.
  const double f1 = 8.916787e-5, x1 = 0.0767528404, f2 = 6.00e-006, x2 = 0.098;
  Matrix grid = object_.matrix(1, 1, 1, 6);
  const double codes[6] = {0, 100, 127, 200, 251, -9999};
  for (int j = 1; j <= 6; ++j) grid[1][j] = codes[j - 1];
  GifReader::ConvertPixelCodes(grid, 6, 1, f1, x1, f2, x2, 127);
  EXPECT_EQ(grid[1][1], 0.0);
  // The tolerance is relative because the results differ by several orders of magnitude.
  auto near = [](double value, double expected) { EXPECT_NEAR(value, expected, 1e-12 * std::fabs(expected)); };
  near(grid[1][2], 8.916787e-5 * std::exp(7.67528404));
  near(grid[1][3], 8.916787e-5 * std::exp(127 * 0.0767528404));
  near(grid[1][4], 6.0e-6 * std::exp(19.6));
  EXPECT_EQ(grid[1][5], -9999.0);
  EXPECT_EQ(grid[1][6], -9999.0);
}

TEST_F(GifTest, ReadGridResamplesAndMapsAPictureIntoTheModelGrid) {
  Geometry g{4, 3, 500, 1000, 10, -9999};
  GridTestObject object(log_, registry_, g);
  // Same corner and cell size as the model grid, so the means can be worked out as in the
  // resampling test.
  object.SetGifGeoreference(nullptr, 500, 1000, 10);
  object.SetGifMapping(1.0, 0.0, 127, 2.0, 0.0);  // codes 1..127 -> 1, 128..250 -> 2
  Matrix grid = object.matrix(1, 3, 1, 4);
  ASSERT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + "zeros_4x3.gif", grid, 0, false, false, 0, false); }), 0)
      << console_.str();
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(grid[i][j], 0.0);
  }
  ASSERT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + "nodata_4x3.gif", grid, 0, false, false, 0, false); }),
            0);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(grid[i][j], -9999.0);
  }
  // Ramp 0, 10, ... 110 row by row: cell (1,2) averages codes 0, 10, 40, 50.
  ASSERT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + "ramp_4x3.gif", grid, 0, false, false, 0, false); }), 0);
  // The codes are averaged before they are mapped. Mapping first would give (0 + 1 + 1 + 1) / 4 =
  // 0.75 instead of 1.
  EXPECT_EQ(grid[1][2], 1.0);  // code 25 maps through the first branch
  EXPECT_EQ(grid[3][1], 1.0);  // the south-western corner repeats code 80
}

TEST_F(GifTest, ReadGridReportsDecoderErrorsAndAMissingGeoreferenceWithCode22) {
  GridTestObject object(log_, registry_, Geometry{});
  Matrix grid = object.matrix(1, 3, 1, 4);
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + "zeros_4x3.gif", grid, 0, false, false, 0, false); }),
            22);
  EXPECT_NE(console_.str().find("zeros_4x3.gif (no georeference given for the picture)"), std::string::npos);

  std::string bad = SamplePicture();
  bad[6 + 7 + 768 + 1] = '\xF8';
  const std::string file = dir_.Write("bad.gif", bad);
  // With a georeference in place the call gets as far as the decoder, whose text then appears in
  // the message.
  object.SetGifGeoreference(nullptr, 0, 0, 100);
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(file, grid, 0, false, false, 0, false); }), 22);
  EXPECT_NE(console_.str().find("error reading GIF " + file + " (invalid extension type ID \"0xF8\" found)"),
            std::string::npos);
  // A matrix that was never allocated must be refused with the same code, even though this picture
  // is valid.
  Matrix none;
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + "zeros_4x3.gif", none, 0, false, false, 0, false); }),
            22);
}

// Broken pictures and georeferences end with code 22 and the reason, never
// with zeros for missing pixels, a screen-sized allocation or a crash.
TEST_F(GifTest, BrokenPicturesAndGeoreferencesEndWithCode22) {
  // One picture file with the georeference given for it, and the reason expected in brackets after
  // the file name.
  struct Case {
    std::string file;
    double xll, yll, cellsize;
    std::string reason;
  };
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const std::vector<Case> cases = {
      {"short_4x3.gif", 500, 1000, 10, "picture data end after 6 of 4 x 3 pixels"},
      {"huge_screen.gif", 500, 1000, 10, "picture data end after 2400 of 65535 x 65535 pixels"},
      {"ramp_4x3.gif", nan, 1000, 10, "georeference of the picture is not finite"},
      {"ramp_4x3.gif", 500, -inf, 10, "georeference of the picture is not finite"},
      {"ramp_4x3.gif", 500, 1000, inf, "georeference of the picture is not finite"},
  };
  for (const Case& c : cases) {
    Geometry g{4, 3, 500, 1000, 10, -9999};
    GridTestObject object(log_, registry_, g);
    object.SetGifGeoreference(nullptr, c.xll, c.yll, c.cellsize);
    object.SetGifMapping(1.0, 0.0, 127, 2.0, 0.0);
    Matrix grid = object.matrix(1, 3, 1, 4);
    EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid(kGifData + c.file, grid, 0, false, false, 0, false); }), 22)
        << c.file;
    EXPECT_NE(console_.str().find(c.file + " (" + c.reason + ")"), std::string::npos) << c.reason;
  }
}

TEST_F(GifTest, ResamplingWithANonFiniteCornerStaysInsideThePicture) {
  Matrix picture = object_.matrix(1, 3, 1, 4);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) picture[r][c] = 10.0 * r + c;
  }
  Matrix target = object_.matrix(1, 3, 1, 4);
  // Only one coordinate is NaN. It must not become an index outside the picture, and every target
  // must be NaN rather than a plausible number.
  GifReader::ResampleToGrid(picture, 4, 3, std::nan(""), 0, 10, 0, 0, 10, target, 4, 3, nullptr);
  // The picture cells read are the first column's; the weights are NaN.
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(std::isnan(target[r][c])) << r << " " << c;
  }
}

}  // namespace
}  // namespace tavrin
