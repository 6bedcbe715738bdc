/*
 * Checks the delta stream that turns a reference frame into a new one: a word with the top bit set
 * is a pixel to store, any other word is a count of pixels to take from the reference. Small cases
 * compare the stream with words worked out by hand. The larger ones build frames from seeded
 * noise, encode them, decode the result against the reference's words and compare that with the
 * frame converted directly. The tolerance tests do the same for streams that keep nearly equal
 * reference pixels, and recompute the reported cost pixel by pixel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include "encode/B15.h"
#include "encode/Delta.h"

namespace tavrin {
namespace {

using ::testing::ElementsAreArray;

// These dimensions give 49152 pixels, more than the 32767 one run word can count, so an unchanged
// frame already needs two run words.
constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr std::uint16_t kWhite = 0xFFFF;

// The index counts pixels row by row: at width 256, index 300 is row 1, column 44, whose three
// bytes start at offset 132. The span points into the raster, so writing through it changes the
// frame.
std::span<std::uint8_t> PixelAt(Raster& r, std::size_t index) {
  const auto width = static_cast<std::size_t>(r.Width());
  return r.ScanLine(static_cast<int>(index / width)).subspan(index % width * 3, 3);
}

std::span<const std::uint8_t> PixelAt(const Raster& r, std::size_t index) {
  const auto width = static_cast<std::size_t>(r.Width());
  return r.ScanLine(static_cast<int>(index / width)).subspan(index % width * 3, 3);
}

void Paint(Raster& r, std::size_t index, std::uint8_t value) {
  for (auto& b : PixelAt(r, index)) b = value;
}

std::vector<std::uint16_t> Encode(const Raster& frame, const Raster& reference) {
  // One word per pixel is the worst case, since a run word stands for at least one pixel.
  std::vector<std::uint16_t> words(PixelCountOf(frame));
  // An encoder that left the count unset would make the resize below ask for an enormous size and
  // throw, so the test could not pass by accident.
  std::int32_t count = -1;
  BitmapToB15Diff(frame, words, reference, count);
  words.resize(static_cast<std::size_t>(count));
  return words;
}

TEST(Delta, StreamsOfWhitePixelsOnABlackFrame) {
  struct Case {
    std::string_view name;
    std::vector<std::size_t> changed;
    std::vector<std::uint16_t> expected;
  };
  // The run words and the changed pixels of each row add up to 49152. For pixels 200 and 300: 200
  // + 1 + 99 + 1 + 32767 + 16084. A run is not broken at a row end, and no run word is written
  // before a change at pixel 0 or after one at the last pixel.
  const Case cases[] = {
      {"identical frame", {}, {32767, 16385}},
      {"last pixel of the top row", {255}, {255, kWhite, 32767, 16129}},
      {"first pixel only", {0}, {kWhite, 32767, 16384}},
      {"run of exactly 32767", {32767}, {32767, kWhite, 16384}},
      {"run of 32768 splits", {32768}, {32767, 1, kWhite, 16383}},
      {"run across a row end", {200, 300}, {200, kWhite, 99, kWhite, 32767, 16084}},
      {"last pixel of the frame", {49151}, {32767, 16384, kWhite}},
  };
  const Raster reference(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster frame(kWidth, kHeight);
    for (auto i : c.changed) Paint(frame, i, 255);
    EXPECT_THAT(Encode(frame, reference), ElementsAreArray(c.expected));
  }
}

TEST(Delta, EveryPixelChangedGivesOnlyPixelWords) {
  const Raster reference(kWidth, kHeight);
  Raster frame(kWidth, kHeight);
  for (auto& b : frame.Pixels()) b = 255;
  const auto words = Encode(frame, reference);
  EXPECT_EQ(words.size(), 49152u);
  EXPECT_THAT(words, ::testing::Each(kWhite));
}

TEST(Delta, OneDifferingChannelMakesThePixelDiffer) {
  const Raster reference(4, 1);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    Raster frame(4, 1);
    // 8 is the smallest byte value that reaches the five bits kept, so the stored word differs
    // from black's by a single bit.
    PixelAt(frame, 1)[channel] = 8;
    const std::uint16_t word = PackB15Pixel(PixelAt(frame, 1).data());
    EXPECT_THAT(Encode(frame, reference), ElementsAreArray({std::uint16_t{1}, word, std::uint16_t{2}}));
  }
}

TEST(Delta, TallerFrameFailsAtTheFirstMissingReferenceRow) {
  const Raster reference(kWidth, 2);
  Raster frame(kWidth, 3);
  Paint(frame, 0, 255);
  std::vector<std::uint16_t> words(PixelCountOf(frame), 0);
  // The count is written only on success: it must still be -1 after the throw, even though some
  // words are already in the buffer.
  std::int32_t count = -1;
  try {
    BitmapToB15Diff(frame, words, reference, count);
    FAIL() << "no error";
  } catch (const ScanLineError& e) {
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
  EXPECT_EQ(words[0], kWhite);  // the rows the reference has were encoded
  EXPECT_EQ(count, -1);
}

TEST(Delta, NarrowerReferenceOrTooFewWordsIsAnError) {
  struct Case {
    std::string_view name;
    int referenceWidth;
    std::size_t words;
    std::string_view message;
  };
  const Case cases[] = {
      {"narrower reference", 255, 512,
       "Delta encoding: the reference frame is 255 pixels wide, narrower than the 256 pixels of the frame"},
      {"too few words", 256, 511, "Delta encoding: the word buffer holds 511 words, the 256 x 2 frame needs 512"},
  };
  const Raster frame(256, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster reference(c.referenceWidth, 2);
    std::vector<std::uint16_t> words(c.words);
    std::int32_t count = -1;
    try {
      BitmapToB15Diff(frame, words, reference, count);
      FAIL() << "no error";
    } catch (const Error& e) {
      // The message is a string_view, so this compares the text and not the pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// Rebuilds a frame's b15 words from its delta stream and the reference's
// words, checking the stream's form on the way: run words are 1 .. 32767, only
// a run of 32767 is followed by another run word, and the words account for
// exactly the frame's pixels.
std::vector<std::uint16_t> Decode(const std::vector<std::uint16_t>& stream,
                                  const std::vector<std::uint16_t>& reference) {
  std::vector<std::uint16_t> out;
  // True after a run word below the maximum, which must end its run. 32767 then 1 is a valid split
  // of 32768, while 1 then 32767 is reported. A pixel word resets it.
  bool afterShortRun = false;
  for (auto w : stream) {
    if (w & kB15Flag) {
      out.push_back(w);
      afterShortRun = false;
      continue;
    }
    EXPECT_NE(w, 0) << "run word 0 at pixel " << out.size();
    EXPECT_FALSE(afterShortRun) << "two run words for one run at pixel " << out.size();
    // Checked before the copy, because the iterators below would otherwise run past the end of the
    // reference.
    if (out.size() + w > reference.size()) {
      ADD_FAILURE() << "run past the frame";
      break;
    }
    const auto from = reference.begin() + static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), from, from + w);
    afterShortRun = w != kRunWordMax;
  }
  EXPECT_EQ(out.size(), reference.size()) << "the stream does not cover the frame";
  return out;
}

std::vector<std::uint16_t> WordsOf(const Raster& r) {
  std::vector<std::uint16_t> words(PixelCountOf(r));
  BitmapToB15(r, words);
  return words;
}

// Changes one random channel of the pixel, so it surely differs.
void Change(Raster& r, std::size_t index, std::mt19937& rng) {
  // The mask lies in 1 .. 255 and is never 0, so the byte always changes. It may touch only the
  // low three bits, leaving the 5-bit word as it was. Changing the same pixel twice can restore
  // it.
  PixelAt(r, index)[rng() % 3] ^= static_cast<std::uint8_t>(1 + rng() % 255);
}

// kCount must stay last: the seeded test uses it as the number of patterns.
enum class Pattern { None, All, Sparse, Clusters, RowEnds, NearSplit, Spans, kCount };

void ApplyPattern(Pattern pattern, Raster& frame, std::mt19937& rng) {
  const std::size_t pixels = PixelCountOf(frame);
  const auto width = static_cast<std::size_t>(frame.Width());
  const auto height = static_cast<std::size_t>(frame.Height());
  switch (pattern) {
    case Pattern::None:
    case Pattern::kCount:
      break;
    case Pattern::All:
      for (std::size_t i = 0; i < pixels; ++i) Change(frame, i, rng);
      break;
    case Pattern::Sparse:
      for (std::size_t i = 0; i < pixels; ++i)
        if (rng() % 50 == 0) Change(frame, i, rng);
      break;
    case Pattern::Clusters:
      for (int n = 0; n < 12; ++n) {
        const std::size_t x0 = rng() % width, y0 = rng() % height;
        const std::size_t x1 = std::min(width, x0 + 1 + rng() % 40), y1 = std::min(height, y0 + 1 + rng() % 40);
        for (std::size_t y = y0; y < y1; ++y)
          for (std::size_t x = x0; x < x1; ++x) Change(frame, y * width + x, rng);
      }
      break;
    case Pattern::RowEnds:
      for (std::size_t y = 0; y < height; ++y) {
        if (rng() % 2) Change(frame, y * width, rng);
        if (rng() % 2) Change(frame, y * width + width - 1, rng);
      }
      break;
    // The changed index, 32766 to 32769, is also the length of the run before it, so the run falls
    // just under, on or just over what one word holds. In a smaller frame the last pixel changes
    // instead.
    case Pattern::NearSplit:
      // Runs of about 32767 pixels before and after one change.
      Change(frame, std::min(pixels - 1, std::size_t{32766} + rng() % 4), rng);
      break;
    case Pattern::Spans:
      for (int n = 0; n < 6; ++n) {
        const std::size_t start = rng() % pixels;
        const std::size_t end = std::min(pixels, start + 1 + rng() % 2000);
        for (std::size_t i = start; i < end; ++i) Change(frame, i, rng);
      }
      break;
  }
}

TEST(Delta, DecodingTheStreamAgainstTheReferenceGivesTheFrameBack) {
  const int widths[] = {256, 256, 256, 1, 3, 13};
  for (unsigned seed = 0; seed < 84; ++seed) {
    // The generator's sequence is fixed by the standard and used without library distributions, so
    // a seed named in a failure rebuilds the same frames on any platform.
    std::mt19937 rng(seed);
    const auto pattern = static_cast<Pattern>(seed % static_cast<unsigned>(Pattern::kCount));
    // The pattern changes with every seed and the width after each 7, so the 84 seeds meet every
    // pattern with every entry of widths twice.
    const int width = widths[seed / 7 % std::size(widths)];
    const int height = seed % 3 == 0 ? kHeight : 1 + static_cast<int>(rng() % kHeight);
    // A reference may be wider than the frame. Its rows then start at other pixel indexes, which
    // an encoder stepping through both with one index would get wrong.
    const int extraReferenceWidth = seed % 5 == 0 ? 5 : 0;
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << width << " x " << height);

    Raster reference(width + extraReferenceWidth, kHeight);
    for (auto& b : reference.Pixels()) b = static_cast<std::uint8_t>(rng() % 4 * 8);  // few colours, long equal runs
    Raster frame(width, height);
    CopyRect(reference, width, height, frame, 0, 0);
    ApplyPattern(pattern, frame, rng);
    // Decode looks up reference words by the frame's pixel index, so it needs the reference cut to
    // the frame's width.
    Raster referenceUnderFrame(width, height);
    CopyRect(reference, width, height, referenceUnderFrame, 0, 0);

    const auto stream = Encode(frame, reference);
    EXPECT_LE(stream.size(), PixelCountOf(frame));
    EXPECT_EQ(Decode(stream, WordsOf(referenceUnderFrame)), WordsOf(frame));
  }
}

// Counts by comparing bytes instead of trusting the number of changes made, since overlapping
// clusters or spans may change a pixel back. Both rasters must have the same size.
std::size_t DifferingPixels(const Raster& a, const Raster& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < PixelCountOf(a); ++i) n += !std::ranges::equal(PixelAt(a, i), PixelAt(b, i));
  return n;
}

// Rows are compared in pieces of 64 and of 4 pixels, then single pixels;
// these widths end a row at every kind of piece, and the widest spans several
// buffers' worth of pixels in one row. Besides decoding back, the stream has a
// pixel word exactly for each differing pixel.
TEST(Delta, RowsOfEveryLengthDecodeBack) {
  const int widths[] = {64, 67, 100, 128, 130, 1100};
  // NearSplit is left out because the largest frame here, 1100 x 9, has 9900 pixels, too few for a
  // run to split.
  const Pattern patterns[] = {Pattern::All, Pattern::Sparse, Pattern::Clusters, Pattern::RowEnds, Pattern::Spans};
  unsigned seed = 0;
  for (const int width : widths) {
    for (const Pattern pattern : patterns) {
      std::mt19937 rng(++seed);
      SCOPED_TRACE(testing::Message() << "width " << width << ", pattern " << static_cast<int>(pattern));
      Raster reference(width, 9);
      for (auto& b : reference.Pixels()) b = static_cast<std::uint8_t>(rng() % 2 * 8);
      Raster frame = reference;
      ApplyPattern(pattern, frame, rng);
      const auto stream = Encode(frame, reference);
      EXPECT_LE(stream.size(), PixelCountOf(frame));
      EXPECT_EQ(Decode(stream, WordsOf(reference)), WordsOf(frame));
      // Decoding alone would miss a changed pixel whose 5-bit word stayed the same, as the
      // reference gives the same word. Counting the pixel words shows that it was stored.
      EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(stream, [](auto w) { return (w & kB15Flag) != 0; })),
                DifferingPixels(frame, reference));
    }
  }
}

// The largest difference of the pixel's 5-bit channels, in steps.
unsigned StepsBetween(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  unsigned steps = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    // The shifted bytes are ints, so the difference may be negative. The absolute value has to
    // come before the cast to unsigned.
    steps = std::max(steps, static_cast<unsigned>(std::abs((a[c] >> 3) - (b[c] >> 3))));
  }
  return steps;
}

// A frame of noise around the reference: each pixel's channels moved by up to
// spread steps of 8 (bytes kept within 0 .. 255), some by a few odd bytes too
// (the same 5-bit word, other bytes: exact streams store them, tolerant ones
// keep them).
Raster NoisyFrame(const Raster& reference, int width, int height, int spread, std::mt19937& rng) {
  Raster frame(width, height);
  CopyRect(reference, width, height, frame, 0, 0);
  for (std::size_t i = 0; i < PixelCountOf(frame); ++i) {
    if (rng() % 3 == 0) continue;
    for (auto& b : PixelAt(frame, i)) {
      // For spread 1 the remainder is 0, 1 or 2, so the byte moves by -8, 0 or 8. The cast to int
      // comes before the subtraction, which would wrap in unsigned arithmetic.
      const int moved = b + 8 * (static_cast<int>(rng() % static_cast<unsigned>(2 * spread + 1)) - spread);
      // The reference bytes are multiples of 8, so the clamped value has its low three bits free
      // for the odd part, and 248 | 7 still fits a byte.
      b = static_cast<std::uint8_t>(std::clamp(moved, 0, 248) | (rng() % 16 == 0 ? rng() % 8 : 0));
    }
  }
  return frame;
}

// Every tolerance over noise of several spreads, rows of several lengths and
// a frame whose kept run needs a split: the stream decodes to the frame with
// the reference's pixel exactly where every channel is within the tolerance
// (so every pixel is within it of the exact frame, and equal where the exact
// frame equals the reference); the cost counts the exact stream and the error
// of the kept pixels; the lengths at every tolerance are the streams' own and
// never grow with it; KeepReferencePixels draws the decoded frame.
TEST(Delta, ToleranceKeepsTheReferencePixelWithinItAndCountsItsCost) {
  struct Case {
    std::string_view name;
    int width;
    int height;
    int spread;
  };
  const Case cases[] = {
      {"full frame, noise of 1 step", kWidth, kHeight, 1},
      {"full frame, noise of 6 steps", kWidth, kHeight, 6},
      {"odd rows, noise of 3 steps", 67, 5, 3},
      {"wide rows, noise of 31 steps", 1100, 3, 31},
  };
  // 31 is the largest difference two 5-bit channels can have, so at that tolerance every pixel is
  // kept.
  const int tolerances[] = {0, 1, 2, 3, 5, 8, 16, 31};
  unsigned seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(++seed);
    Raster reference(c.width, c.height);
    for (auto& b : reference.Pixels()) b = static_cast<std::uint8_t>(rng() % 32 * 8);
    const Raster frame = NoisyFrame(reference, c.width, c.height, c.spread, rng);
    const std::vector<std::uint16_t> exact = Encode(frame, reference);
    const auto byTolerance = DeltaWordsByTolerance(frame, reference);
    const std::vector<std::uint16_t> referenceWords = WordsOf(reference);
    const std::vector<std::uint16_t> frameWords = WordsOf(frame);
    std::size_t previous = exact.size() + 1;
    for (const int tolerance : tolerances) {
      SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
      std::vector<std::uint16_t> stream(PixelCountOf(frame));
      std::int32_t count = -1;
      DeltaCost cost;
      BitmapToB15Diff(frame, stream, reference, count, tolerance, cost);
      stream.resize(static_cast<std::size_t>(count));
      // Tolerance 0 must also store pixels that differ only in their low bits, so the whole stream
      // is compared, not just what it decodes to.
      if (tolerance == 0) {
        EXPECT_EQ(stream, exact);
      }
      EXPECT_EQ(cost.exactWords, static_cast<std::int32_t>(exact.size()));
      EXPECT_EQ(byTolerance[static_cast<std::size_t>(tolerance)], count);
      EXPECT_LE(stream.size(), previous);
      previous = stream.size();

      // A copy, because the pixels are replaced in place and the exact frame is still needed for
      // the checks below.
      Raster shown = frame;
      KeepReferencePixels(shown, reference, tolerance);
      const std::vector<std::uint16_t> decoded = Decode(stream, referenceWords);
      EXPECT_EQ(decoded, WordsOf(shown));
      std::uint64_t squaredSteps = 0;
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < decoded.size(); ++i) {
        const unsigned steps = StepsBetween(PixelAt(frame, i), PixelAt(reference, i));
        const bool within = steps <= static_cast<unsigned>(tolerance);
        // At tolerance 0 both choices give the same word, so this holds whether such a pixel was
        // stored or taken from the reference.
        wrong += decoded[i] != (within ? referenceWords[i] : frameWords[i]);
        wrong += StepsBetween(PixelAt(shown, i), PixelAt(frame, i)) > static_cast<unsigned>(tolerance);
        // Only kept pixels cost anything. One whose channels are 1, 2 and 0 steps off adds 1 + 4 +
        // 0 = 5.
        if (within && tolerance > 0) {
          for (std::size_t ch = 0; ch < 3; ++ch) {
            const int d = (PixelAt(frame, i)[ch] >> 3) - (PixelAt(reference, i)[ch] >> 3);
            squaredSteps += static_cast<std::uint64_t>(d * d);
          }
        }
      }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(cost.squaredSteps, squaredSteps);
    }
  }
}

TEST(Delta, ToleranceSplitsAKeptRunLongerThanARunWord) {
  const Raster reference(kWidth, kHeight);
  Raster frame(kWidth, kHeight);
  // A byte of 8 is one step from black, so tolerance 1 keeps every pixel but 40000, which is 31
  // steps away.
  for (std::size_t i = 0; i < PixelCountOf(frame); ++i) Paint(frame, i, i == 40000 ? 255 : 8);
  std::vector<std::uint16_t> stream(PixelCountOf(frame));
  std::int32_t count = -1;
  DeltaCost cost;
  BitmapToB15Diff(frame, stream, reference, count, 1, cost);
  stream.resize(static_cast<std::size_t>(count));
  // The 40000 pixels before the white one split into 32767 + 7233, and 49152 - 40001 = 9151 follow
  // it.
  EXPECT_THAT(stream, ElementsAreArray({std::uint16_t{32767}, std::uint16_t{7233}, kWhite, std::uint16_t{9151}}));
  EXPECT_EQ(cost.exactWords, 49152);
  // Each kept pixel is one step off in all three channels.
  EXPECT_EQ(cost.squaredSteps, 3u * 49151u);
  const auto byTolerance = DeltaWordsByTolerance(frame, reference);
  EXPECT_EQ(byTolerance[0], 49152);
  EXPECT_EQ(byTolerance[1], 4);
  // The white pixel is kept too, leaving one run of 49152 in two words: 32767 and 16385.
  EXPECT_EQ(byTolerance[31], 2);
}

}  // namespace
}  // namespace tavrin
