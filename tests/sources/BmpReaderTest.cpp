/*
 * Checks decoding of BMP files into rasters, from bytes built here and from sample files on disk.
 * A BmpSpec describes a file, BuildBmp and PackRows turn it into bytes, DecodeBmp reads them, and
 * Colours gives the result as rows of 0xRRGGBB values, top row first, to compare with the expected
 * picture. Most malformed input is a valid file that is then patched or cut, so that one defect
 * remains for the error code to name. Offsets for this count from the start of the file, whose
 * info header begins at byte 14.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BmpBuilder.h"
#include "RasterRows.h"
#include "TempDir.h"
#include "sources/BmpReader.h"
#include "sources/FrameFile.h"

namespace tavrin {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using test::Colours;
using test::PackRows;
using test::ReadPpm;
using test::Rows;

const std::filesystem::path kBmpData = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "bmp";

Rows Decode(const BmpSpec& spec) { return Colours(DecodeBmp(BuildBmp(spec), "test.bmp")); }

// The return at the end only satisfies the compiler: ADD_FAILURE has already failed the test, even
// for a case that expects NotABitmap. An exception of another type is not caught here and fails
// the test by itself.
BmpErrorCode FailureOf(const std::vector<std::byte>& bytes) {
  try {
    DecodeBmp(bytes, "bad.bmp");
  } catch (const BmpError& e) {
    return e.bmpCode();
  }
  ADD_FAILURE() << "decoded without error";
  return BmpErrorCode::NotABitmap;
}

// Writes a 32-bit little-endian value into a built file.
std::vector<std::byte> Patched(std::vector<std::byte> bytes, std::size_t at, std::uint32_t value, int size = 4) {
  // bytes is the caller's copy, so one good file can serve many cases. 16-bit fields need a size
  // of 2: writing the plane count at 26 with four bytes would also overwrite the bit count at 28.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
  return bytes;
}

// Meant for a size below the current one; a larger one would append zero bytes instead.
std::vector<std::byte> Cut(std::vector<std::byte> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Compares channel by channel, because the numeric distance misleads: 0x010000 and 0x00FFFF differ
// by 1 as numbers but by 255 in green and blue.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

TEST(BmpReader, ThirdPartyFilesDecodeToTheColoursTheirEncoderReadsBack) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kBmpData / "good")) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const Rows expected = ReadPpm(std::filesystem::path(entry.path()).replace_extension(".ppm"));
    const Rows actual = Colours(LoadStillFrame(entry.path()));
    // Channels narrower than 8 bits are scaled by rounding v * 255 / max; ImageMagick
    // repeats the high bits and Pillow truncates instead, which can differ by one.
    const int tolerance = name.find("16bit") != std::string::npos ? 1 : 0;
    // The loops below index expected with the bounds of actual, so a difference in size has to end
    // the test before them.
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_EQ(actual[0].size(), expected[0].size());
    for (std::size_t y = 0; y < actual.size(); ++y) {
      for (std::size_t x = 0; x < actual[y].size(); ++x) {
        ASSERT_TRUE(Near(actual[y][x], expected[y][x], tolerance))
            << "pixel " << x << "," << y << ": " << std::hex << actual[y][x] << " vs " << expected[y][x];
      }
    }
    ++checked;
  }
  // Guards against a folder with too few samples, which would pass with little or nothing checked.
  EXPECT_GE(checked, 20);
}

TEST(BmpReader, EveryHeaderVersionReadsTheSamePalettePicture) {
  const Rows indices = {{0, 1, 2}, {3, 2, 1}};
  const Rows colours = {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0x708090, 0x405060}};
  for (std::uint32_t infoSize : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    SCOPED_TRACE(infoSize);
    // With 12 and 16 bytes the header ends before the colour count, so BuildBmp stores none, and
    // the reader has to find the end of the four entries from where the pixels begin. From 40
    // bytes on, the count of 4 is in the file.
    BmpSpec spec{.infoSize = infoSize, .width = 3, .height = 2, .bitCount = 8};
    spec.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    spec.colorsUsed = 4;
    spec.pixels = PackRows(8, indices);
    // OS/2 1.x has no colour count: its palette of 3-byte entries ends where the pixels begin.
    EXPECT_EQ(Decode(spec), colours);
  }
}

TEST(BmpReader, PaletteDepthsPackPixelsFromTheHighBits) {
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (std::uint16_t bits : {1, 2, 4, 8}) {
    SCOPED_TRACE(bits);
    // The highest index used: 1 is all that one bit can hold, and 3 is the last entry of the
    // palette.
    const std::uint32_t top = bits == 1 ? 1 : 3;
    // Nine pixels leave a partly used byte at 1, 2 and 4 bits. At 1 bit the top row is 10101101
    // and then a single 1 in the high bit, stored as AD 80 and two bytes of padding.
    const Rows indices = {{top, 0, 1, 0, top, 1, 0, 1, top}, {1, 1, 0, 0, 1, 0, 0, 0, 1}};
    BmpSpec spec{.width = 9, .height = 2, .bitCount = bits, .palette = palette, .pixels = PackRows(bits, indices)};
    Rows expected = indices;
    for (auto& row : expected) {
      for (auto& v : row) v = palette[v];
    }
    EXPECT_EQ(Decode(spec), expected);
  }
}

TEST(BmpReader, IndexBeyondAShortPaletteShowsBlack) {
  BmpSpec spec{.width = 4, .height = 1, .bitCount = 8, .colorsUsed = 2, .palette = {0x112233, 0x445566}};
  spec.pixels = PackRows(8, {{1, 2, 255, 0}});
  EXPECT_EQ(Decode(spec), (Rows{{0x445566, 0, 0, 0x112233}}));

  // A palette that claims more entries than fit before the pixels is cut there.
  spec.colorsUsed = 0;
  // A count of 0 stands for the full 256 entries at 8 bits, 1024 bytes, but the pixels begin after
  // 8. Index 2 must still show black and not a colour made of pixel bytes.
  EXPECT_EQ(Decode(spec), (Rows{{0x445566, 0, 0, 0x112233}}));
}

TEST(BmpReader, RowsAreStoredBottomUpUnlessTheHeightIsNegative) {
  // No two rows or pixels are alike, so a picture flipped either way would not compare equal.
  const Rows picture = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0x789ABC, 0xDEF012}};
  BmpSpec bottomUp{.width = 3, .height = 2, .bitCount = 24, .pixels = PackRows(24, picture)};
  EXPECT_EQ(Decode(bottomUp), picture);
  // The negative height and the true passed to PackRows belong together; either one alone would
  // turn the picture upside down.
  BmpSpec topDown{.width = 3, .height = -2, .bitCount = 24, .pixels = PackRows(24, picture, true)};
  EXPECT_EQ(Decode(topDown), picture);
  BmpSpec topDown8{.width = 3, .height = -2, .bitCount = 8, .palette = {0x111111, 0x222222}};
  topDown8.pixels = PackRows(8, {{0, 1, 1}, {1, 0, 0}}, true);
  EXPECT_EQ(Decode(topDown8), (Rows{{0x111111, 0x222222, 0x222222}, {0x222222, 0x111111, 0x111111}}));
}

TEST(BmpReader, MaskedPixelsAreScaledToEightBitsByRounding) {
  struct Case {
    std::string_view name;
    std::uint32_t infoSize;
    std::uint16_t bits;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> expected;
  };
  // In the header with alpha fields, 0x1F8A splits into alpha 1, red F, green 8 and blue A, and
  // each 4-bit value v becomes v * 17: FF, 88, AA. In the last case 0x7C00 is full red as 5-5-5;
  // if the unused 5-6-5 masks were applied, it would come out as 0x7B8200.
  const Case cases[] = {
      // 5-5-5: 3 -> 24.68 rounds to 25, 16 -> 131.6 to 132.
      {"16 bits default", 40, 16, 0, {}, {0x7C00, 0x03E0 | 3, 16 << 10 | 1 << 5}, {0xFF0000, 0x00FF19, 0x840800}},
      // 5-6-5 masks after the 40-byte header; 6-bit green 1 -> 4.05 -> 4, 32 -> 129.5 -> 130.
      {"16 bits 565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, {0xFFFF, 1 << 5, 32 << 5}, {0xFFFFFF, 0x000400, 0x008200}},
      {"32 bits default", 40, 32, 0, {}, {0xFF123456, 0x00ABCDEF}, {0x123456, 0xABCDEF}},
      // 10-10-10 in a 52-byte header: 512 -> 127.6 -> 128.
      {"32 bits 10-10-10",
       52,
       32,
       3,
       {0x3FF00000, 0x000FFC00, 0x000003FF},
       {0x3FFFFFFF, 512u << 20 | 1023u << 10},
       {0xFFFFFF, 0x80FF00}},
      // Alpha masks are read past and ignored, wherever they are stored.
      {"alpha bit fields after header", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x80102030}, {0x102030}},
      {"alpha bit fields in header", 56, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x1F8A}, {0xFF88AA}},
      // A missing channel reads as 0; V5 headers with plain RGB ignore their masks.
      {"no blue mask", 124, 16, 3, {0xFF00, 0x00FF, 0}, {0x80FF}, {0x80FF00}},
      {"V5 without bit fields", 124, 16, 0, {0xF800, 0x07E0, 0x001F}, {0x7C00}, {0xFF0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a single row as wide as its list of pixels. BuildBmp chooses the place of the
    // masks by infoSize: inside the header from 52 bytes on, after it at 40.
    BmpSpec spec{.infoSize = c.infoSize,
                 .width = static_cast<std::int32_t>(c.pixels.size()),
                 .height = 1,
                 .bitCount = c.bits,
                 .compression = c.compression,
                 .masks = c.masks,
                 .pixels = PackRows(c.bits, {c.pixels})};
    EXPECT_EQ(Decode(spec), Rows{c.expected});
  }
}

// 8-bit palette where index i is grey i * 0x111111, so RLE output reads easily.
BmpSpec RleSpec(std::uint16_t bits, int width, int height, std::vector<std::uint8_t> stream) {
  // Compression 1 is RLE8 and 2 is RLE4. The stream is stored as given, without PackRows, because
  // its commands set the rows themselves. The count of 16 has to match the palette, since 0 would
  // claim 256 entries at 8 bits.
  BmpSpec spec{.width = width, .height = height, .bitCount = bits, .compression = bits == 8 ? 1u : 2u};
  for (std::uint32_t i = 0; i < 16; ++i) spec.palette.push_back(i * 0x111111);
  spec.colorsUsed = 16;
  spec.pixels = std::move(stream);
  return spec;
}

TEST(BmpReader, Rle8RunsLiteralsMovesAndSkippedPixels) {
  const std::uint32_t _ = 0, a = 0xAAAAAA, b = 0xBBBBBB, c = 0xCCCCCC, five = 0x555555;
  // Bottom row: run of 2 x 10, literal 11 12 5 (odd count, padded); then end of row.
  // Move 1 right, 1 up into the top row; run 2 x 11; end of bitmap.
  const BmpSpec spec = RleSpec(8, 5, 3, {2, 10, 0, 3, 11, 12, 5, 0, 0, 0, 0, 2, 1, 1, 2, 11, 0, 1});
  // After the end of row the position is column 0 of the middle row. The move by 1 and 1 leads to
  // column 1 of the top row, where the run paints columns 1 and 2. Nothing paints the middle row,
  // so it stays black.
  EXPECT_EQ(Decode(spec), (Rows{{_, b, b, _, _}, {_, _, _, _, _}, {a, a, b, c, five}}));

  // A stream that stops without its end-of-bitmap marker leaves the rest black.
  const BmpSpec unfinished = RleSpec(8, 3, 2, {3, 1});
  EXPECT_EQ(Decode(unfinished), (Rows{{_, _, _}, {0x111111, 0x111111, 0x111111}}));
}

TEST(BmpReader, RleStreamWithoutEndMarkerStopsAtAnEmbeddedColourProfile) {
  // V5 header: the profile's type is at 14 + 56, its offset from the info header at 14 + 112.
  // Its bytes (end of row, run of 3 x 2) would paint the top row if read as pixels.
  BmpSpec spec = RleSpec(8, 3, 2, {3, 1, 0, 0, 3, 2});
  spec.infoSize = 124;
  // The file header, the info header and 16 palette entries of 4 bytes put the first stream byte
  // at 202.
  const std::size_t pixelOffset = 14 + 124 + 16 * 4;
  // The profile begins right after the first run of two bytes, at 204. Its field counts from the
  // info header, so 204 - 14 = 190 is stored.
  const std::uint32_t profileStart = pixelOffset + 2;
  const auto bytes = Patched(Patched(BuildBmp(spec), 70, 0x4D424544), 126, profileStart - 14);
  const std::uint32_t g1 = 0x111111, g2 = 0x222222;
  EXPECT_EQ(Colours(DecodeBmp(bytes, "x.bmp")), (Rows{{0, 0, 0}, {g1, g1, g1}}));

  // Without the embedded type the offset field means nothing and the stream runs on.
  const auto unmarked = Patched(BuildBmp(spec), 126, profileStart - 14);
  // Now the end of row and the run of 3 x 2 are read as commands, and the top row is painted.
  EXPECT_EQ(Colours(DecodeBmp(unmarked, "x.bmp")), (Rows{{g2, g2, g2}, {g1, g1, g1}}));
}

TEST(BmpReader, RleRunsAreClippedAtTheRowEndAndAfterTheLastRow) {
  const std::uint32_t g1 = 0x111111, g2 = 0x222222, g3 = 0x333333;
  struct Case {
    std::string_view name;
    std::uint16_t bits;
    std::vector<std::uint8_t> stream;
    Rows expected;
  };
  // What lies beyond a row's end is dropped and does not wrap into the next row. In the first case
  // the run of one 2 falls on column 3 of a row with columns 0 to 2. In the second, all five
  // literal bytes and the padding byte must be consumed though only three are shown, or the next
  // command would be read from the wrong place. A run after the last row is ignored, whereas a
  // move to there is an error.
  const Case cases[] = {
      // Encoders pad odd widths with a run over the row padding: 3 pixels then 1 more.
      {"run over the padding", 8, {3, 1, 1, 2, 0, 0, 3, 3, 0, 0, 0, 1}, {{g3, g3, g3}, {g1, g1, g1}}},
      {"literal past the row end", 8, {0, 5, 1, 2, 3, 1, 1, 0, 0, 0, 3, 3}, {{g3, g3, g3}, {g1, g2, g3}}},
      {"RLE4 run past the row end", 4, {7, 0x12, 0, 0, 2, 0x33}, {{g3, g3, 0}, {g1, g2, g1}}},
      {"run after the last row", 8, {0, 0, 0, 0, 3, 1, 0, 1}, {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(RleSpec(c.bits, 3, 2, c.stream)), c.expected);
  }
}

TEST(BmpReader, Rle4AlternatesNibblesAndPadsLiterals) {
  const std::uint32_t _ = 0, g1 = 0x111111, g2 = 0x222222, g3 = 0x333333, g4 = 0x444444, g5 = 0x555555;
  // Bottom row: run of 5 alternating 1 and 2; end of row. Top row: literal of 3 nibbles
  // (3, 4, 5) in two bytes padded to four, move 1 right, run of 1 x 4, end of bitmap.
  const BmpSpec spec = RleSpec(4, 7, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 0, 1, 0x40, 0, 1});
  // Nibbles 3, 4 and 5 fill columns 0 to 2 of the top row, and the fourth nibble is unused. Their
  // two bytes are an even count, so the next command follows directly. The move skips column 3,
  // and the run of one takes the high nibble of 0x40 for column 4.
  EXPECT_EQ(Decode(spec), (Rows{{g3, g4, g5, _, g4, _, _}, {g1, g2, g1, g2, g1, _, _}}));
}

TEST(BmpReader, EmptyPicturesLoadWithTheirSize) {
  // The start-up check reports a height of 0 in the user's terms; loading must not fail first.
  const Raster noRows = DecodeBmp(BuildBmp({.width = 256, .height = 0, .bitCount = 24}), "x.bmp");
  // The width has to survive although there is no row to carry it.
  EXPECT_EQ(noRows.Width(), 256);
  EXPECT_EQ(noRows.Height(), 0);
  // Rows of width 0 take no bytes, so a file that ends right after its palette is complete and not
  // truncated.
  const Raster noColumns = DecodeBmp(BuildBmp({.width = 0, .height = 5, .bitCount = 8, .palette = {0}}), "x.bmp");
  EXPECT_EQ(noColumns.Width(), 0);
  EXPECT_EQ(noColumns.Height(), 5);
}

TEST(BmpReader, IgnoresSizeFieldsTrailingBytesAndAMissingLastPadding) {
  BmpSpec spec{.width = 3, .height = 2, .bitCount = 24};
  spec.pixels = PackRows(24, {{1, 2, 3}, {4, 5, 6}});
  std::vector<std::byte> bytes = BuildBmp(spec);
  // Both size fields are made wrong here and the result must not change, so the amount of pixel
  // data has to follow from width, height and bit count.
  for (int i = 2; i < 6; ++i) bytes[i] = std::byte{0};       // file size
  for (int i = 34; i < 38; ++i) bytes[i] = std::byte{0xEE};  // image size
  bytes.push_back(std::byte{0x77});
  EXPECT_EQ(Colours(DecodeBmp(bytes, "x.bmp")), (Rows{{1, 2, 3}, {4, 5, 6}}));

  bytes.resize(bytes.size() - 1 - 3);  // the trailing byte and the top row's padding
  // A row is 9 pixel bytes and 3 of padding. The row stored last is the top one, and it needs only
  // its 9 bytes.
  EXPECT_EQ(Colours(DecodeBmp(bytes, "x.bmp")), (Rows{{1, 2, 3}, {4, 5, 6}}));

  // A palette longer than 256 entries is read up to what the pixels can use.
  BmpSpec large{.width = 2, .height = 1, .bitCount = 8, .colorsUsed = 300};
  large.palette.assign(300, 0x0A0B0C);
  large.palette[255] = 0xFFEEDD;
  // The pixels begin after all 300 entries, 1200 bytes, although an 8-bit index reaches no further
  // than entry 255. A reader that took the pixels from behind 256 entries would read palette bytes
  // instead.
  large.pixels = PackRows(8, {{255, 0}});
  EXPECT_EQ(Decode(large), (Rows{{0xFFEEDD, 0x0A0B0C}}));
}

TEST(BmpReader, MalformedFilesFailWithTheirDefect) {
  BmpSpec pal8{.width = 5, .height = 3, .bitCount = 8, .colorsUsed = 2, .palette = {0x010203, 0x040506}};
  // Each row of 5 pixels is stored in 8 bytes, so the three rows take 24.
  pal8.pixels = PackRows(8, {{0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}});
  const auto good = BuildBmp(pal8);  // header 14 + 40, palette 8 bytes, pixels from 62
  BmpSpec masks16{.width = 3, .height = 1, .bitCount = 16, .compression = 3, .masks = {0xF800, 0x7E0, 0x1F}};
  masks16.pixels = PackRows(16, {{1, 2, 3}});
  // The three masks lie at 54, 58 and 62, so a cut at 60 falls inside the second one.
  const auto masked = BuildBmp(masks16);
  // The picture is 4 wide and 2 high unless a height is given, which is what makes the moves by 5
  // columns or 3 rows below leave it.
  const auto rle = [](std::vector<std::uint8_t> stream, int height = 2) {
    return BuildBmp(RleSpec(8, 4, height, std::move(stream)));
  };
  auto topDownRle = RleSpec(8, 4, -2, {0, 1});

  struct Case {
    std::string_view name;
    std::vector<std::byte> bytes;
    BmpErrorCode code;
  };
  using enum BmpErrorCode;
  // The patched offsets are 10 for the pixel offset, 14 for the header size, 18 and 22 for width
  // and height, 26 for planes, 28 for the bit count, 30 for the compression and 46 for the colour
  // count. The cut by 9 bytes takes more than the last row's padding, which alone may be absent. A
  // height of 0x80000000 is the one negative value with no positive counterpart in 32 bits, and it
  // is refused even when the width is 0 and no pixels are needed.
  const Case cases[] = {
      {"empty file", {}, NotABitmap},
      {"no BM signature", Patched(good, 0, 'B' | 'A' << 8, 2), NotABitmap},
      {"unknown header size", Patched(good, 14, 66), NotABitmap},
      {"cut in the file header", Cut(good, 10), TruncatedHeader},
      {"cut in the info header", Cut(good, 40), TruncatedHeader},
      {"cut in the masks", Cut(masked, 60), TruncatedMasks},
      {"cut in the palette", Cut(good, 58), TruncatedPalette},
      {"cut in the pixels", Cut(good, good.size() - 9), TruncatedPixels},
      {"pixel offset past the end", Patched(good, 10, 5000), BadPixelOffset},
      {"pixel offset inside the header", Patched(good, 10, 20), BadPixelOffset},
      {"planes 0", Patched(good, 26, 0, 2), BadPlanes},
      {"planes 2", Patched(good, 26, 2, 2), BadPlanes},
      {"bit count 0", Patched(good, 28, 0, 2), UnsupportedBitCount},
      {"bit count 3", Patched(good, 28, 3, 2), UnsupportedBitCount},
      {"bit count 64", Patched(good, 28, 64, 2), UnsupportedBitCount},
      {"JPEG pixel data", Patched(good, 30, 4), HoldsJpeg},
      {"OS/2 RLE24", Patched(BuildBmp({.infoSize = 64, .width = 1, .height = 1, .compression = 4}), 30, 4),
       UnsupportedCompression},
      {"compression 7", Patched(good, 30, 7), UnsupportedCompression},
      {"CMYK", Patched(good, 30, 11), UnsupportedCompression},
      {"RLE4 on 8 bits", Patched(good, 30, 2), CompressionMismatch},
      {"bit fields on 8 bits", Patched(good, 30, 3), CompressionMismatch},
      {"top-down RLE", BuildBmp(topDownRle), TopDownCompressed},
      {"negative width", Patched(good, 18, static_cast<std::uint32_t>(-5)), BadSize},
      {"2^31 rows", Patched(good, 22, 0x80000000u), TooLarge},
      {"2^31 rows of width 0", Patched(Patched(good, 18, 0), 22, 0x80000000u), TooLarge},
      {"width times bits overflows", Patched(Patched(masked, 18, 0x7FFFFFFF), 22, 2), TooLarge},
      {"mask with a gap", Patched(masked, 54, 0xF0F0), BadMasks},
      {"mask wider than the pixel", Patched(masked, 54, 0x1F800), BadMasks},
      {"colour count beyond the file", Patched(good, 46, 0x40000000), BadPaletteSize},
      {"RLE move past the last row", rle({0, 2, 0, 3}), MoveOutsideImage},
      {"RLE move past the row end", rle({0, 2, 5, 0}), MoveOutsideImage},
      {"RLE literal past the end of data", rle({0, 4, 1, 2}), TruncatedPixels},
      {"RLE move cut short", rle({0, 2, 1}), TruncatedPixels},
  };
  // Where a file breaks more than one rule, the expected code also fixes which check comes first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf(c.bytes), c.code);
  }
}

TEST(BmpReader, MessagesNameTheFileAndTheDefect) {
  const std::vector<std::byte> text = {std::byte{'h'}, std::byte{'i'}};
  try {
    DecodeBmp(text, "frames/notes.bmp");
    FAIL() << "no error";
  } catch (const BmpError& e) {
    EXPECT_STREQ(e.what(), "frames/notes.bmp: Bitmap image is not valid");
  }
  auto cut = BuildBmp({.width = 3, .height = 3, .bitCount = 24, .pixels = std::vector<std::uint8_t>(36)});
  // Each row takes 12 bytes, 9 of pixels and 3 of padding, so this removes the whole row stored
  // last and not just its padding.
  cut.resize(cut.size() - 12);
  try {
    DecodeBmp(cut, "frame007.bmp");
    FAIL() << "no error";
  } catch (const BmpError& e) {
    EXPECT_STREQ(e.what(), "frame007.bmp: pixel data is truncated");
  }
}

TEST(BmpReader, LoadReadsTheFileAndNamesAMissingOne) {
  test::TempDir dir;
  // The stored order is blue, green, red, so 30 20 10 reads back as 0x102030; the fourth byte pads
  // the row.
  const auto bytes = BuildBmp({.width = 1, .height = 1, .bitCount = 24, .pixels = {0x30, 0x20, 0x10, 0}});
  // The string is made from pointer and length because the file contains zero bytes, at which a
  // plain C string would end.
  const auto path = dir.Write("one.bmp", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EXPECT_EQ(Colours(LoadStillFrame(path)), (Rows{{0x102030}}));

  const auto missing = dir / "missing.bmp";
  try {
    LoadStillFrame(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    // Only the path is looked for, which leaves the wording of the rest of the message open.
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
}

TEST(BmpReader, MustFailCorpusFailsCleanly) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kBmpData / "bad")) {
    SCOPED_TRACE(entry.path().filename().string());
    try {
      // Goes through LoadStillFrame, so the error has to carry the path of the file on disk,
      // without the test passing a name of its own.
      LoadStillFrame(entry.path());
      ADD_FAILURE() << "decoded without error";
    } catch (const Error& e) {  // a BmpError, or a PngError for a bitmap holding a broken PNG
      // rfind with position 0 can match only at the very start, so 0 means the message begins with
      // the path and a colon.
      EXPECT_EQ(std::string(e.what()).rfind(entry.path().string() + ": ", 0), 0u) << e.what();
    }
    ++checked;
  }
  // An empty folder would otherwise count as a corpus that fails as it should.
  EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace tavrin
