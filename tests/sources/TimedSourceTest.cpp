/*
 * Runs the probe and the decoder of timed sources over a corpus of small clips. ProbeTimedSource
 * gives size, codec, frame times and duration; TimedSourceDecoder fills a raster on each Next
 * until that returns false, which DecodeAll wraps for the tests. Expected pictures come from
 * elsewhere than the path under test: master PNGs, PPM files, the colour matrix worked out in
 * floating point, or whole canvases passed through ScaleToScreenWidth. The remaining tests cover
 * refusals, where the type of the error and the file's name in its message both matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "RasterRows.h"
#include "TempDir.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "sources/FrameFile.h"
#include "sources/FrameTimes.h"
#include "sources/PngReader.h"
#include "sources/TimedSource.h"

namespace tavrin {
namespace {

using test::Colours;
using test::ReadPpm;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path kData = std::filesystem::path(TAVRIN_TEST_DATA_DIR);
const std::filesystem::path kVideo = kData / "video";

// Decodes a whole file into memory. One raster serves all calls of Next and push_back copies it,
// so the frames returned do not share pixels. Errors from the constructor or from Next pass
// through, which lets callers wrap this in EXPECT_THROW.
std::vector<Raster> DecodeAll(const std::filesystem::path& path, FrameScaling scaling = FrameScaling::None) {
  TimedSourceDecoder decoder(path, scaling);
  std::vector<Raster> frames;
  Raster raster;
  while (decoder.Next(raster)) frames.push_back(raster);
  return frames;
}

// Start times of count frames spaced evenly from 0. Each is i times the step in whole numbers,
// never a running sum of rounded values: for a step of 1001/30000 the third frame is at
// 2002/30000. Fractions are not reduced.
std::vector<Seconds> Every(int count, Seconds step) {
  std::vector<Seconds> times;
  for (int i = 0; i < count; ++i) times.push_back({i * step.num, step.den});
  return times;
}

// Spells times as fractions for failure messages, because a failed EXPECT_TRUE on Same would
// otherwise say only that it was false.
std::string Text(const std::vector<Seconds>& times) {
  std::string text;
  for (const Seconds& t : times) text += std::to_string(t.num) + "/" + std::to_string(t.den) + " ";
  return text;
}

bool Same(const std::vector<Seconds>& a, const std::vector<Seconds>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// What the probe must report for one file. The times are the starts of the frames, while the
// duration includes the showing of the last one: four GIF frames of 3/100 start at 0, 3, 6 and 9
// hundredths and last 12.
struct Expected {
  std::string file;
  int width;
  int height;
  std::string codec;
  std::vector<Seconds> times;
  // A numerator of 0 means the duration is not checked, as for vfr.mkv.
  Seconds duration;
};

TEST(TimedSource, ProbeGivesSizeCodecAndFrameTimes) {
  const Seconds ntsc{1001, 30000};
  const std::vector<Expected> cases = {
      {"timing/h264-30.mp4", 32, 24, "h264", Every(7, {1, 30}), {7, 30}},
      {"timing/h264-ntsc.mp4", 32, 24, "h264", Every(7, ntsc), {7 * 1001, 30000}},
      {"timing/h264-30.mkv", 32, 24, "h264", Every(7, {1, 30}), {7, 30}},
      {"timing/h264-ntsc.mkv", 32, 24, "h264", Every(7, ntsc), {7 * 1001, 30000}},
      {"timing/vfr.mkv", 32, 24, "h264", {{0, 1}, {505, 10000}, {1505, 10000}, {1605, 10000}, {4005, 10000}}, {0, 1}},
      {"timing/delay-3cs.gif", 32, 24, "gif", Every(4, {3, 100}), {12, 100}},
      // Delays of 0 and 1 hundredth, shown as 10 (as browsers show them).
      {"timing/delay-0-1cs.gif", 32, 24, "gif", Every(4, {10, 100}), {40, 100}},
      {"lossless/ffv1-rgb.mkv", 32, 24, "ffv1", Every(4, {1, 10}), {4, 10}},
      {"lossless/utvideo-rgb.avi", 32, 24, "utvideo", Every(4, {1, 10}), {4, 10}},
      {"lossless/animated.apng", 32, 24, "apng", Every(4, {1, 10}), {4, 10}},
      {"lossless/animated.webp", 32, 24, "webp", Every(4, {1, 10}), {4, 10}},
      {"scale/hd-1920x1080.mp4", 1920, 1080, "h264", Every(1, {1, 30}), {1, 30}},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.file);
    const TimedSourceInfo info = ProbeTimedSource(kVideo / e.file);
    EXPECT_EQ(info.width, e.width);
    EXPECT_EQ(info.height, e.height);
    EXPECT_EQ(info.codec, e.codec);
    EXPECT_TRUE(Same(info.frameTimes, e.times)) << Text(info.frameTimes);
    if (e.duration.num != 0) {
      EXPECT_TRUE(info.duration == e.duration) << Text({info.duration});
    }
    // The decoder must deliver exactly as many frames as the probe found times, or a frame would
    // lack its time or a time its frame.
    EXPECT_EQ(DecodeAll(kVideo / e.file).size(), info.frameTimes.size());
  }
}

// Every file in the lossless folder holds the same four master pictures in another format, so one
// set of masters serves them all and the comparison is exact, with no tolerance.
TEST(TimedSource, LosslessRgbSourcesKeepEveryPixel) {
  std::vector<test::Rows> masters;
  for (int i = 0; i < 4; ++i) {
    const auto path = kVideo / ("master/frame-" + std::to_string(i) + ".png");
    masters.push_back(Colours(DecodePng(ReadWholeFile(path), path.string())));
  }
  int checked = 0;
  // No extension is filtered out here: whatever lies in this folder is decoded and must match the
  // masters.
  for (const auto& entry : std::filesystem::directory_iterator(kVideo / "lossless")) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<Raster> frames = DecodeAll(entry.path());
    // Stops the test before the loop below could index past the masters.
    ASSERT_EQ(frames.size(), masters.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Colours(frames[i]), masters[i]) << "frame " << i;
    ++checked;
  }
  // An exact count, so adding or removing a lossless file means changing this number too.
  EXPECT_EQ(checked, 8);
}

TEST(TimedSource, GifFramesAreComposedWithTransparencyBlack) {
  const std::vector<Raster> frames = DecodeAll(kVideo / "transparent.gif");
  ASSERT_EQ(frames.size(), 2u);
  // A PPM has no alpha, so transparent pixels must already be black in the decoded frame to match.
  EXPECT_EQ(Colours(frames[0]), ReadPpm(kVideo / "transparent-0.ppm"));
  EXPECT_EQ(Colours(frames[1]), ReadPpm(kVideo / "transparent-1.ppm"));
}

// The RGB a YUV sample stands for, by the matrix's definition.
std::array<int, 3> ExpectedRgb(int y, int u, int v, double kr, double kb, bool full) {
  // Limited range places black at 16 and white at 235, which are 219 steps apart: a sample of 120
  // becomes 104/219, about 0.475, against 120/255, about 0.471, in full range.
  const double luma = full ? y / 255.0 : (y - 16) / 219.0;
  // Chroma is centred on 128 and spans 224 steps in limited range, so 90 becomes -38/224, about
  // -0.170.
  const double cb = (u - 128) / (full ? 255.0 : 224.0);
  const double cr = (v - 128) / (full ? 255.0 : 224.0);
  const double r = luma + 2 * (1 - kr) * cr;
  const double b = luma + 2 * (1 - kb) * cb;
  // Luma is the weighted sum kr * r + kg * g + kb * b with weights adding up to 1; green is solved
  // from that. It needs r and b before clamping, so clamping waits until the final step.
  const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
  // Some samples lie outside the RGB cube: 200, 160, 60 in full-range BT.601 gives a blue of about
  // 1.007, which would round to 257 without the clamp.
  const auto level = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  return {level(r), level(g), level(b)};
}

TEST(TimedSource, YuvBecomesRgbWithTheStreamsMatrixAndRange) {
  constexpr double k601r = 0.299, k601b = 0.114, k709r = 0.2126, k709b = 0.0722;
  struct ColourCase {
    std::string file;
    int y, u, v;
    double kr, kb;
    bool full;
  };
  // The matrices are far enough apart to be told from each other: for 120, 90, 180 in limited
  // range, red is 204 with BT.601 and 214 with BT.709. The two untagged files pin the fallback,
  // BT.601 for the small picture and BT.709 for the HD one, both limited.
  const std::vector<ColourCase> cases = {
      {"bt601-limited-120-90-180.mkv", 120, 90, 180, k601r, k601b, false},
      {"bt709-limited-120-90-180.mkv", 120, 90, 180, k709r, k709b, false},
      {"bt709-full-120-90-180.mkv", 120, 90, 180, k709r, k709b, true},
      {"bt601-full-200-160-60.mkv", 200, 160, 60, k601r, k601b, true},
      {"untagged-sd-120-90-180.mkv", 120, 90, 180, k601r, k601b, false},
      {"untagged-hd-120-90-180.mkv", 120, 90, 180, k709r, k709b, false},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Raster> frames = DecodeAll(kVideo / "colour" / c.file);
    ASSERT_EQ(frames.size(), 1u);
    const auto expected = ExpectedRgb(c.y, c.u, c.v, c.kr, c.kb, c.full);
    // Takes the pixel in the middle of the frame. Samples are stored blue, green, red, which is
    // why the indices below run backwards against the expected RGB.
    const auto pixel = frames[0].ScanLine(frames[0].Height() / 2).subspan(kBytesPerPixel * (frames[0].Width() / 2));
    EXPECT_NEAR(pixel[2], expected[0], 1);
    EXPECT_NEAR(pixel[1], expected[1], 1);
    EXPECT_NEAR(pixel[0], expected[2], 1);
  }
}

TEST(TimedSource, ScalingToTheScreensWidthKeepsTheAspectAndTheMiddleRows) {
  // 1080 * 256 / 1920 is 144 rows, fewer than the 192 of the screen, so nothing is cut.
  const std::vector<Raster> hd = DecodeAll(kVideo / "scale/hd-1920x1080.mp4", FrameScaling::ToScreenWidth);
  ASSERT_EQ(hd.size(), 1u);
  EXPECT_EQ(hd[0].Width(), 256);
  EXPECT_EQ(hd[0].Height(), 144);
  // 64 x 128 grows fourfold to 256 x 512, of which only the middle 192 rows are kept.
  const std::vector<Raster> tall = DecodeAll(kVideo / "scale/tall-64x128.mkv", FrameScaling::ToScreenWidth);
  ASSERT_EQ(tall.size(), 2u);
  EXPECT_EQ(tall[0].Width(), 256);
  EXPECT_EQ(tall[0].Height(), 192);
  const std::vector<Raster> gif = DecodeAll(kVideo / "transparent.gif", FrameScaling::ToScreenWidth);
  ASSERT_EQ(gif.size(), 2u);
  EXPECT_EQ(gif[1].Width(), 256);
  EXPECT_EQ(gif[1].Height(), 192);  // 256 x 256, its middle rows
}

// A still raster whose row y is grey level y, so the rows kept are seen.
Raster RowNumbered(int width, int height) {
  Raster raster(width, height);
  for (int y = 0; y < height; ++y) {
    // The cast wraps after row 255, so the grey level identifies a row only in pictures up to 256
    // rows tall; the taller ones below are used for their size alone.
    for (auto& sample : raster.ScanLine(y)) sample = static_cast<std::uint8_t>(y);
  }
  return raster;
}

TEST(TimedSource, StillFramesScaleByAreaAveraging) {
  // Columns alternating black and white, halved: every pixel the average.
  Raster stripes(512, 4);
  for (int y = 0; y < 4; ++y) {
    auto row = stripes.ScanLine(y);
    // Only the even columns are written; the odd ones stay black because a new raster starts out
    // black.
    for (int x = 0; x < 512; x += 2) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 255;
  }
  Raster result;
  ScaleToScreenWidth(stripes, result);
  ASSERT_EQ(result.Width(), 256);
  ASSERT_EQ(result.Height(), 2);
  // The exact average, 127.5, is no whole level, so both 127 and 128 pass.
  for (const std::uint8_t sample : result.Pixels()) EXPECT_NEAR(sample, 127.5, 1);

  // 256 x 240 already has the width: the middle 192 rows, 24 .. 215, unchanged.
  ScaleToScreenWidth(RowNumbered(256, 240), result);
  ASSERT_EQ(result.Height(), 192);
  for (int y = 0; y < 192; ++y) EXPECT_EQ(result.ScanLine(y)[0], y + 24) << y;

  // 128 x 120 doubles to 256 x 240, then keeps rows 24 .. 215: source rows 12 .. 107.
  ScaleToScreenWidth(RowNumbered(128, 120), result);
  ASSERT_EQ(result.Height(), 192);
  EXPECT_NEAR(result.ScanLine(0)[0], 12, 1);
  EXPECT_NEAR(result.ScanLine(191)[0], 107, 1);

  // 1 x 1025 would be 256 x 262400 before its middle rows are kept: over the
  // largest frame, refused before any of it is allocated; 1 x 1024 still scales.
  EXPECT_THAT([&] { ScaleToScreenWidth(RowNumbered(1, 1025), result); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(
                  "a 1 x 1025 picture cannot be scaled to 256 pixels wide: it would be 262400 rows tall, more than "
                  "262144")));
  // 1024 * 256 is 262144 rows, exactly the limit, which is therefore still allowed. The raster is
  // also the one handed to the refused call, so it must remain usable after that error.
  ScaleToScreenWidth(RowNumbered(1, 1024), result);
  EXPECT_EQ(result.Height(), 192);
}

// A GIF's pictures scaled to the screen from the rows each changed (drawn
// above, inside and below the rows kept; left, cleared or restored after):
// the bytes of scaling each whole canvas.
TEST(TimedSource, AGifScaledFromItsChangedRowsEqualsItsCanvasesScaled) {
  const std::filesystem::path gif = kVideo / "scale/disposals.gif";
  const std::vector<Raster> canvases = DecodeAll(gif, FrameScaling::None);
  const std::vector<Raster> scaled = DecodeAll(gif, FrameScaling::ToScreenWidth);
  // A fixed count keeps the comparison from passing on a file that yielded few or no frames.
  ASSERT_EQ(canvases.size(), 8u);
  ASSERT_EQ(scaled.size(), canvases.size());
  for (std::size_t i = 0; i < canvases.size(); ++i) {
    Raster expected;
    ScaleToScreenWidth(canvases[i], expected);
    // Compared without tolerance: scaling only the changed rows is a shortcut and must not alter a
    // single byte. When several frames fail, start with the first, since rows carried over can
    // spread its error to later ones.
    EXPECT_TRUE(scaled[i] == expected) << "frame " << i;
  }
}

// Each case names a damaged or unsuitable file, the code it must give and a piece of its message.
// The probe or the decoder is run inside the try, then decoding alone is checked for those files
// it must refuse without a probe before it.
TEST(TimedSource, BadInputGetsOneClearError) {
  struct BadCase {
    std::string file;
    std::optional<SourceErrorCode> code;  // none: a plain Error
    std::string fragment;
    bool onProbe;             // the start-up finds it; otherwise decoding does
    bool decodingToo = true;  // with onProbe: decoding alone refuses it too (it does not read the stamps)
  };
  const std::vector<BadCase> cases = {
      {"truncated.mp4", SourceErrorCode::Corrupt, "truncated", true},
      {"truncated.mkv", SourceErrorCode::Truncated, "truncated", true},
      {"audio-only.mka", SourceErrorCode::NoVideo, "has no video stream", true},
      {"no-frames.avi", SourceErrorCode::NoFrames, "has no frames", true},
      {"unknown-codec.avi", SourceErrorCode::Unsupported, " uses the codec 'QZX9', which this build cannot decode",
       true},
      {"huge-screen.gif", SourceErrorCode::TooLarge, "size 20000x20000 is too large", true},
      {"damaged-frame-2.mkv", SourceErrorCode::FrameUndecodable, ": frame 2: cannot be decoded", false},
      // FFV1 does not reorder pictures: its stamps are taken in file order, never sorted.
      {"stamps-backwards-ffv1.mkv", SourceErrorCode::Corrupt,
       ": the timestamp of frame 2 is before the one of the frame before it", true, false},
      // A chunk length after the image data that the demuxer would allocate.
      {"../found/apng-chunk-after-idat-claims-743mb.png", SourceErrorCode::TooLarge,
       ": the file claims more memory than any frame takes (over 257 MiB at once)", true},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = kVideo / "bad" / c.file;
    const std::string name = path.string();
    try {
      if (c.onProbe) {
        ProbeTimedSource(path);
      } else {
        ProbeTimedSource(path);
        DecodeAll(path);
      }
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // The message has to open with the path exactly as it was passed in, so that a user with
      // many inputs sees which one failed.
      EXPECT_THAT(e.what(), StartsWith(name));
      EXPECT_THAT(e.what(), HasSubstr(c.fragment));
      // The catch takes the base class Error, which also covers failures without a
      // SourceErrorCode; the cast tells whether there is a code to compare.
      const auto* sourceError = dynamic_cast<const SourceError*>(&e);
      EXPECT_EQ(sourceError != nullptr, c.code.has_value());
      if (sourceError != nullptr && c.code) {
        EXPECT_EQ(sourceError->code(), *c.code);
      }
    }
    // Files that fail only in decoding have already been through DecodeAll above, and
    // stamps-backwards-ffv1.mkv is exempt because decoding does not look at the stamps. The type
    // of Error is left open here.
    if (c.onProbe && c.decodingToo) {
      EXPECT_THROW(DecodeAll(path), Error);
    }
  }
}

TEST(TimedSource, FifosAndFoldersAreRefusedBeforeAnyRead) {
  test::TempDir dir;
#ifndef _WIN32
  // Opening a FIFO for reading normally blocks until something writes to it, and nothing does
  // here. The refusal has to come before such an open, or the test would hang instead of failing.
  const auto fifo = dir / "clip.mkv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ProbeTimedSource(fifo), InputFileError);
  // Constructing the decoder must already throw; Next is not called.
  EXPECT_THROW(TimedSourceDecoder(fifo, FrameScaling::None), InputFileError);
#endif
  std::filesystem::create_directory(dir / "folder.mp4");
  EXPECT_THROW(ProbeTimedSource(dir / "folder.mp4"), FileError);
}

TEST(TimedSource, APlaylistIsNotFollowedToTheFilesItNames) {
  test::TempDir dir;
  // The clip named is one that the first test reads successfully. If the playlist were followed,
  // probe and decoder would succeed and the expected errors would be missing.
  const std::string clip = (kVideo / "timing/h264-30.mp4").string();
  const auto playlist =
      dir.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + clip + "\n#EXT-X-ENDLIST\n");
  EXPECT_THROW(ProbeTimedSource(playlist), Error);
  EXPECT_THROW(DecodeAll(playlist), Error);
}

TEST(TimedSource, NamesInAnyScriptAreReadAndNamedInMessages) {
  test::TempDir dir;
  // Spelled as UTF-8 and made native as every file call does, so the names
  // are the same on Windows, whose narrow paths are in the ANSI code page.
  const auto clip = dir.Path() / NativePath("\u30a2\u30cb\u30e1.mkv");  // "anime" in katakana
  std::filesystem::copy_file(kVideo / "timing/h264-30.mkv", clip);
  // Seven frames, the same count as for this clip under its original name.
  EXPECT_EQ(ProbeTimedSource(clip).frameTimes.size(), 7u);
  EXPECT_EQ(DecodeAll(clip).size(), 7u);
  const auto audio = dir.Path() / NativePath("\u97f3.mka");
  std::filesystem::copy_file(kVideo / "bad/audio-only.mka", audio);
  // The inner catch checks the text and throws again, so EXPECT_THROW still sees the error; if the
  // probe threw nothing, the outer check would fail.
  EXPECT_THROW(
      {
        try {
          ProbeTimedSource(audio);
        } catch (const Error& e) {
          EXPECT_THAT(e.what(), HasSubstr("\u97f3.mka: the file has no video stream"));
          throw;
        }
      },
      Error);
}

}  // namespace
}  // namespace tavrin
