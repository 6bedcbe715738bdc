/*
 * Builds small animations, writes them to memory and reads them back, then checks what is reported
 * about them: the facts of each frame, the warnings for the whole file and the share of the file
 * each frame costs. InspectAni hands over the frames one by one through a callback and returns the
 * summary at the end. The cost tally is fed from that same callback, so its running totals follow
 * file order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "inspect/AniInfo.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

struct Inspected {
  AniSummary summary;
  std::vector<AniFrameInfo> frames;
};

// The frames are collected while InspectAni runs; the summary is filled in only when it returns.
Inspected Inspect(TSplash& splash) {
  const test::Bytes file = test::WriteToMemory(splash);
  AniReader reader(file, "splash.ani");
  Inspected result;
  result.summary = InspectAni(reader, [&](const AniFrameInfo& f) { result.frames.push_back(f); });
  return result;
}

TEST(AniInfo, DescribesEveryFrame) {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(512));
  splash.Flags = kFlagWaitForTerminate;
  // In a stream, a word with the top bit set colours one pixel and any other word skips that many:
  // 5 + 1 + 506 = 512, with one pixel changed and 3 words, or 6 bytes, stored.
  test::AddDeltaFrame(splash, 2, 512, {5, 0x8123, 506});
  // Two coloured pixels and no closing skip: a stream may stop before its frame's 256 pixels are
  // used up.
  test::AddDeltaFrame(splash, 5, 256, {0x8001, 0x8002});

  const Inspected r = Inspect(splash);

  EXPECT_EQ(r.summary.frameCount, 3u);
  EXPECT_EQ(r.summary.lastStartTick, 5);
  // Optional, so it is checked before it is read. Ticks are sixtieths of a second: 2 * 60 / 5 =
  // 24.
  ASSERT_TRUE(r.summary.averageFps);
  EXPECT_DOUBLE_EQ(*r.summary.averageFps, 24.0);  // 2 frames after the first in 5 ticks
  EXPECT_TRUE(r.summary.warnings.empty());
  ASSERT_EQ(r.frames.size(), 3u);
  const AniFrameInfo& key = r.frames[0];
  EXPECT_TRUE(key.key);
  // A row is 256 pixels, so 512 pixels make 2 rows and the last frame's 256 make 1.
  EXPECT_EQ(key.rows, 2);
  EXPECT_EQ(key.storedBytes, static_cast<std::uint64_t>(splash.Screens[0].CompSize));
  EXPECT_EQ(key.changedPixels, 512u);
  // A frame lasts until the next one starts: 2 - 0 here, then 5 - 2 = 3 for frame 1.
  EXPECT_EQ(key.ticks, 2);
  EXPECT_EQ(r.frames[1].ticks, 3);
  EXPECT_EQ(r.frames[1].changedPixels, 1u);
  EXPECT_EQ(r.frames[1].storedBytes, 6u);
  EXPECT_EQ(r.frames[2].rows, 1);
  EXPECT_EQ(r.frames[2].changedPixels, 2u);
  // No frame follows the last one, so its length is unknown and left empty rather than zero.
  EXPECT_FALSE(r.frames[2].ticks);
  EXPECT_EQ(FlagNames(3), "WaitForTerminate, AlreadyAllDraw");
  EXPECT_EQ(FlagNames(0), "none");
}

TEST(AniInfo, WarnsOfWhatIsLegalButLikelyAMistake) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> vsyncs;
    std::vector<std::int32_t> pixelCounts;
    std::uint32_t flags;
    std::vector<std::string> warnings;
  };
  // vsyncs and pixelCounts are read with the same index and must be equally long. A warning names
  // the first occurrence and counts the rest: ticks 0, 0, 1, 1 hold the pairs 0/1 and 2/3, hence
  // "1 more". Heights of 1, 2 and 3 rows likewise give two frames taller than frame 0.
  const Case cases[] = {
      {"a clean file", {0, 2, 4}, {512, 512, 256}, 3, {}},
      {"120 frames/s",
       {0, 0, 1, 1},
       {512, 512, 512, 512},
       0,
       {"frames 0 and 1 are both due at tick 0 (and 1 more pairs): the source rate was above 60 frames/s, and the "
        "first frame of such a pair is never on screen"}},
      {"negative rate",
       {0, -2, -4},
       {512, 512, 512},
       0,
       {"frame 1 is due at tick -2, before frame 0 at tick 0 (and 1 more): VSync goes down (a negative rate), and "
        "the frame before such a frame is never on screen"}},
      {"later frames taller than frame 0",
       {0, 2, 4},
       {256, 512, 768},
       0,
       {"frame 1 has 2 rows, more than frame 0's 1 (and 1 more frames): rows below frame 0's are black where the "
        "delta stream sets no colour"}},
      {"frame 0 due late and undefined flags",
       {3, 4},
       {512, 512},
       0x10,
       {"frame 0 is due at tick 3, not 0: it is shown from the start",
        "the flags set bits 0x00000010, which have no meaning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplash splash = test::KeyFrameRun(test::PatternPixels(static_cast<std::size_t>(c.pixelCounts[0])));
    splash.Screens[0].VSync = c.vsyncs[0];
    splash.Flags = c.flags;
    // The stream {1} skips one pixel and colours none, so the warnings depend on ticks, sizes and
    // flags alone.
    for (std::size_t k = 1; k < c.vsyncs.size(); ++k) test::AddDeltaFrame(splash, c.vsyncs[k], c.pixelCounts[k], {1});
    EXPECT_EQ(Inspect(splash).summary.warnings, c.warnings);
  }
}

// Twelve frames whose data sizes tie in places: the ten costliest come
// costliest first, the earlier of equals first, and the running totals start
// with the header and end at the file's size.
TEST(AniInfo, CostAddsUpToTheFileAndKeepsTheTenCostliestFrames) {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(512));
  const std::vector<std::size_t> words = {3, 7, 7, 1, 2, 9, 4, 7, 5, 6, 2};
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The number of colour words sets the cost: 3 of them and one skip of 509 cover the 512 pixels
    // in 4 words, or 8 bytes.
    std::vector<std::uint16_t> stream(words[k], 0x8001);
    stream.push_back(static_cast<std::uint16_t>(512 - words[k]));
    test::AddDeltaFrame(splash, static_cast<std::int32_t>(2 * (k + 1)), 512, stream);
  }
  const test::Bytes file = test::WriteToMemory(splash);
  AniReader reader(file, "splash.ani");
  AniCostTally tally;
  std::vector<AniFrameCost> costs;
  InspectAni(reader, [&](const AniFrameInfo& f) { costs.push_back(tally.Add(f)); });

  ASSERT_EQ(costs.size(), 12u);
  std::uint64_t sum = kHeaderSize;
  for (const AniFrameCost& c : costs) {
    SCOPED_TRACE(c.index);
    // Frame 0 is the key frame, so the stream of frame n was built from words[n - 1].
    const std::uint64_t data =
        c.index == 0 ? static_cast<std::uint64_t>(splash.Screens[0].CompSize) : 2 * (words[c.index - 1] + 1);
    EXPECT_EQ(c.dataBytes, data);
    EXPECT_EQ(c.bytes, kTableEntrySize + data);
    sum += c.bytes;
    EXPECT_EQ(c.runningTotal, sum);
  }
  EXPECT_EQ(tally.Total(), file.size());
  EXPECT_EQ(costs.back().runningTotal, file.size());

  // Frames 2, 3 and 8 tie at 7 colour words and so must keep their file order.
  std::vector<std::size_t> order;
  for (const AniFrameCost& c : tally.Costliest()) order.push_back(c.index);
  // Frame 0 (a compressed pattern) outweighs every stream; frame 4 (1 pixel
  // word) and frame 11 (2, as many as the earlier frame 5) fall off the end.
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 6, 2, 3, 8, 10, 9, 7, 1, 5}));
}

}  // namespace
}  // namespace tavrin
