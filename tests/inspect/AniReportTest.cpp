/*
 * Checks the HTML report on an animation: which frames get a thumbnail, how often each pixel
 * changes, what the page contains and how a broken stream is reported. Most tests share one
 * four-frame animation, written to memory and read back through AniReader. Its streams are small
 * enough that the expected counts and sizes can be worked out by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "inspect/AniReport.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

using testing::HasSubstr;

TEST(AniReport, ThumbnailsAreEveryFrameOrAnEvenSpreadFromFirstToLast) {
  struct Case {
    std::size_t frames, max;
    std::vector<std::size_t> expected;
  };
  // With no more frames than the limit, each frame is taken. Otherwise picture i is frame i *
  // (frames - 1) / (max - 1), rounded: 10 frames and 4 pictures give steps of 9 / 3 = 3.
  const Case cases[] = {
      {1, 60, {0}},          {3, 3, {0, 1, 2}}, {5, 3, {0, 2, 4}}, {6, 3, {0, 3, 5}},  // 2.5 rounds up
      {10, 4, {0, 3, 6, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, at most " + std::to_string(c.max));
    EXPECT_EQ(ThumbnailFrames(c.frames, c.max), c.expected);
  }
  const std::vector<std::size_t> spread = ThumbnailFrames(4000);
  ASSERT_EQ(spread.size(), kMaxReportThumbnails);
  EXPECT_EQ(spread.front(), 0u);
  EXPECT_EQ(spread.back(), 3999u);
  // Strictly rising, so rounding never picks the same frame twice.
  for (std::size_t i = 1; i < spread.size(); ++i) EXPECT_GT(spread[i], spread[i - 1]);
}

// Frame 0 of two rows; later frames set pixels by their streams, one of them
// a frame taller than frame 0, whose third row is counted too.
TSplash ChangingFrames() {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(512));
  test::AddDeltaFrame(splash, 2, 512, {5, 0x8123, 506});
  // Colours pixels 0 and 1, then skips the other 254 of its single row.
  test::AddDeltaFrame(splash, 4, 256, {0x8001, 0x8002, 254});
  // Skips 5, colours pixel 5, skips 700, colours pixel 706 and skips 61, which makes 768. Pixel
  // 706 is in the third row, which starts at 512.
  test::AddDeltaFrame(splash, 6, 768, {5, 0x8000, 700, 0x8000, 61});
  return splash;
}

TEST(AniReport, CountsForEachPixelTheLaterFramesWhoseStreamSetsIt) {
  TSplash splash = ChangingFrames();
  const test::Bytes file = test::WriteToMemory(splash);
  AniReader reader(file, "splash.ani");

  const std::vector<std::uint32_t> counts = CountChangesFromKeyFrame(reader, 3);
  // Three rows of 256: the counts cover the tallest frame, not just frame 0's 512 pixels.
  ASSERT_EQ(counts.size(), 768u);
  std::vector<std::uint32_t> expected(768, 0);
  expected[5] = 2;    // frames 1 and 3
  expected[0] = 1;    // frame 2
  expected[1] = 1;    // frame 2
  expected[706] = 1;  // frame 3, in the row frame 0 does not have
  EXPECT_EQ(counts, expected);

  // Too short for frame 3, which has 768 pixels. Frame 0's 512 would fit, but it is refused as
  // well, being a key frame with no delta stream to count.
  std::vector<std::uint32_t> tooFew(512);
  EXPECT_THROW(reader.CountDeltaPixels(3, tooFew), std::invalid_argument);
  EXPECT_THROW(reader.CountDeltaPixels(0, tooFew), std::invalid_argument);
}

TEST(AniReport, IsOnePageWithABarPerFrameAndNothingToLoad) {
  TSplash splash = ChangingFrames();
  const test::Bytes file = test::WriteToMemory(splash);
  // The name holds the characters that HTML gives a meaning, so the title shows whether they are
  // escaped.
  AniReader reader(file, "a <b> & \"c\".ani");
  const std::string page = RenderAniReport(reader);

  EXPECT_THAT(page, HasSubstr("<title>splash.ani report: a &lt;b&gt; &amp; &quot;c&quot;.ani</title>"));
  // The raw string needs its own delimiter because the pattern itself contains a bracket followed
  // by a quote. It also fixes the order of the attributes.
  const std::regex bar(R"re(<rect class="bar (key|delta)" data-frame="(\d+)" data-tick="(\d+)" data-bytes="(\d+)")re");
  std::vector<std::string> bars;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), bar); it != std::sregex_iterator(); ++it) {
    bars.push_back((*it)[2].str() + "@" + (*it)[3].str() + ":" + (*it)[4].str());
  }
  // A bar's bytes are 16 plus the frame's stored data: 3 words give 16 + 6 = 22, and frame 3's 5
  // words give 26.
  const std::string key = std::to_string(16 + splash.Screens[0].CompSize);
  EXPECT_EQ(bars, (std::vector<std::string>{"0@0:" + key, "1@2:22", "2@4:22", "3@6:26"}));

  // Every image is inline, and the content policy refuses anything else.
  const std::regex source(R"re((src|href)="([^"]*)")re");
  // Counted so that a page without any images cannot pass the loop unnoticed.
  std::size_t images = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), source); it != std::sregex_iterator(); ++it) {
    // rfind from position 0 matches only at the start of the text. The message is cut to 80
    // characters because inline images are long.
    EXPECT_EQ((*it)[2].str().rfind("data:image/png;base64,", 0), 0u) << (*it)[0].str().substr(0, 80);
    ++images;
  }
  EXPECT_EQ(images, 1u + 4u);  // the heat map and every frame's thumbnail
  EXPECT_THAT(page, HasSubstr("content=\"default-src 'none'; img-src data:;"));
  // The map is 256 by 3 pixels drawn at twice the size. The most changed pixel is number 5, set by
  // frames 1 and 3.
  EXPECT_THAT(page, HasSubstr("id=\"heat-map\" class=\"pixelated\" alt=\"heat map\" width=\"512\" height=\"6\" "
                              "data-later-frames=\"3\" data-most=\"2\""));
}

TEST(AniReport, AMalformedStreamFailsNamingTheFile) {
  TSplash splash = ChangingFrames();
  // Added after frames 0 to 3, so the error has to name frame 4.
  test::AddDeltaFrame(splash, 8, 512, {600});  // runs past the frame's pixels
  const test::Bytes file = test::WriteToMemory(splash);
  AniReader reader(file, "bad.ani");
  try {
    RenderAniReport(reader);
    // Reached only when nothing was thrown; without it, a report made from the broken stream would
    // pass.
    FAIL() << "no error";
  } catch (const AniFormatError& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("bad.ani: frame 4: "));
  }
}

}  // namespace
}  // namespace tavrin
