/*
 * Checks the PNG decoder against a corpus on disk: pictures under good must decode to the pixels
 * of the PPM beside them, and files under bad must fail with the code listed for them by name.
 * Both folders are walked at run time, so corpus files and expectations have to change together.
 * DecodePng and ProbePng are run on the same bytes, since the header-only probe and the full
 * decode must agree. The decoder is then reached by two other routes, LoadStillFrame on a file and
 * DecodeBmp on a bitmap that carries a PNG, and errors from there must still begin with the
 * caller's name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "RasterRows.h"
#include "TempDir.h"
#include "common/FileIO.h"
#include "sources/BmpReader.h"
#include "sources/FrameFile.h"
#include "sources/PngReader.h"

namespace tavrin {
namespace {

using test::Colours;
using test::ReadPpm;
using test::Rows;

const std::filesystem::path kPngData = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "png";

std::vector<std::byte> FileBytes(const std::string& relative) { return ReadWholeFile(kPngData / relative); }

TEST(PngReader, EveryVariantDecodesToItsColoursOverBlack) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kPngData / "good")) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::byte> bytes = ReadWholeFile(entry.path());
    const Raster raster = DecodePng(bytes, "test.png");
    EXPECT_EQ(ProbePng(bytes, "test.png"), (RasterSize{raster.Width(), raster.Height()}));
    // replace_extension changes the path it is called on, hence the copy of the entry's path.
    EXPECT_EQ(Colours(raster), ReadPpm(std::filesystem::path(entry.path()).replace_extension(".ppm")));
    ++checked;
  }
  // An empty folder would pass the loop without comparing anything; a minimum, not an exact count,
  // lets good files be added freely.
  EXPECT_GE(checked, 20);
}

TEST(PngReader, DecodingIntoAUsedRasterGivesTheSamePicture) {
  const std::vector<std::byte> bytes = FileBytes("good/interlaced-rgba-16.png");
  Raster raster(256, 192);
  // A nonzero fill shows through wherever the decoder leaves a byte of the reused raster
  // unwritten, as it could if it relied on a fresh, black one.
  std::fill(raster.Pixels().begin(), raster.Pixels().end(), std::uint8_t{0xAB});
  DecodePng(bytes, "a.png", raster);
  EXPECT_EQ(raster, DecodePng(bytes, "b.png"));
}

// Every file of the must-fail corpus with its defect, and whether the header
// alone already shows it (the start-up reads only the header).
TEST(PngReader, MalformedFilesFailWithTheirDefect) {
  struct Expectation {
    PngErrorCode code;
    bool headerShowsIt;
  };
  using enum PngErrorCode;
  const std::map<std::string, Expectation> expected = {
      {"not-a-png.png", {NotAPng, true}},
      {"truncated-signature.png", {NotAPng, true}},
      {"truncated-header.png", {TruncatedHeader, true}},
      {"header-checksum.png", {BadChecksum, false}},
      {"width-0.png", {BadHeader, true}},
      {"width-2pow31.png", {BadHeader, true}},
      {"size-over-pixel-cap.png", {TooLarge, true}},
      {"width-over-row-cap.png", {TooLarge, true}},
      {"bit-depth-3.png", {BadHeader, true}},
      {"colour-type-1.png", {BadHeader, true}},
      {"interlace-method-2.png", {BadHeader, true}},
      {"chunk-before-header.png", {BadHeader, true}},
      {"palette-missing.png", {BadPalette, false}},
      {"image-data-missing.png", {BadChunk, false}},
      {"image-data-cut.png", {TruncatedPixels, false}},
      {"image-data-short.png", {TruncatedPixels, false}},
      {"image-data-not-zlib.png", {BadPixelData, false}},
      {"row-filter-9.png", {BadPixelData, false}},
      {"chunk-length-huge.png", {TruncatedPixels, false}},
  };
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kPngData / "bad")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto found = expected.find(name);
    // Catches a corpus file without an entry in the map; the count after the loop catches the
    // reverse, an entry whose file is gone.
    ASSERT_NE(found, expected.end()) << "no expectation for this corpus file";
    const std::vector<std::byte> bytes = ReadWholeFile(entry.path());
    try {
      DecodePng(bytes, "bad.png");
      ADD_FAILURE() << "decoded without error";
    } catch (const PngError& e) {
      EXPECT_EQ(e.pngCode(), found->second.code) << e.what();
      EXPECT_EQ(e.what(), std::string("bad.png: ") + Describe(e.pngCode()));
    }
    // The probe gets its own try because it may rightly accept a file that decoding refuses:
    // header-checksum.png passes here, yet fails above with BadChecksum. Where the probe does
    // refuse, its code must be the decoder's.
    try {
      ProbePng(bytes, "bad.png");
      EXPECT_FALSE(found->second.headerShowsIt) << "the header was accepted";
    } catch (const PngError& e) {
      EXPECT_TRUE(found->second.headerShowsIt) << e.what();
      EXPECT_EQ(e.pngCode(), found->second.code) << e.what();
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(expected.size()));
}

TEST(PngReader, APngFrameIsLoadedWhateverItsName) {
  test::TempDir dir;
  const std::vector<std::byte> bytes = FileBytes("good/rgb-8.png");
  const auto path = dir.Write("frame001.bmp", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EXPECT_EQ(LoadStillFrame(path), DecodePng(bytes, "rgb-8.png"));
  // The closing chunk of a PNG takes 12 bytes, so cutting 40 also removes 28 bytes before it.
  std::filesystem::resize_file(path, bytes.size() - 40);
  try {
    LoadStillFrame(path);
    FAIL() << "no error";
  } catch (const PngError& e) {
    EXPECT_EQ(e.what(), path.string() + ": PNG image data is truncated");
  }
}

// A bitmap may hold a PNG as its pixel data (compression 5): it shows that PNG,
// which must have the size the bitmap's header declares.
TEST(PngReader, ABitmapHoldingAPngShowsIt) {
  const std::vector<std::byte> png = FileBytes("good/palette-4.png");
  const Raster expected = DecodePng(png, "palette-4.png");
  // Builds a bitmap around the PNG with the last cut bytes left out. Width and height are only
  // what the bitmap's header declares, so they can contradict the PNG's own.
  const auto holding = [&](int width, int height, std::size_t cut) {
    test::BmpSpec spec{.width = width, .height = height, .bitCount = 0, .compression = 5};
    for (std::size_t i = 0; i + cut < png.size(); ++i) spec.pixels.push_back(std::to_integer<std::uint8_t>(png[i]));
    return test::BuildBmp(spec);
  };
  EXPECT_EQ(DecodeBmp(holding(expected.Width(), expected.Height(), 0), "h.bmp"), expected);
  try {
    DecodeBmp(holding(expected.Width(), expected.Height() + 1, 0), "h.bmp");
    FAIL() << "no error";
  } catch (const BmpError& e) {
    EXPECT_EQ(e.bmpCode(), BmpErrorCode::EmbeddedSizeMismatch);
  }
  try {
    // The sizes agree this time, so the failure comes from the PNG itself: it arrives as a
    // PngError, not a BmpError, but carries the bitmap's name.
    DecodeBmp(holding(expected.Width(), expected.Height(), 30), "h.bmp");
    FAIL() << "no error";
  } catch (const PngError& e) {
    EXPECT_EQ(e.what(), std::string("h.bmp: PNG image data is truncated"));
  }
}

}  // namespace
}  // namespace tavrin
