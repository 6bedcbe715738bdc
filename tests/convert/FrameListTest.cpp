/*
 * Checks the warning about frame numbers that go out of order, then the listing of frames that
 * carries it. The first test fills in nothing but the file names of a run state and needs no files
 * on disk. The second writes real frames and settings and goes through ListFrames, so mask,
 * sorting, timing and warning are seen working together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFixture.h"
#include "convert/FrameList.h"

namespace tavrin {
namespace {

TEST(FrameList, NumbersOfDifferentWidthsOutOfNumericOrderAreNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> names;  // in file order
    std::string firstPair;           // empty: no warning
  };
  const Case cases[] = {
      {"same widths", {"frame001.bmp", "frame002.bmp", "frame010.bmp"}, ""},
      {"widths differ, name order breaks the numbers",
       {"frame1.bmp", "frame10.bmp", "frame11.bmp", "frame2.bmp"},
       "frame11.bmp comes before frame2.bmp"},
      {"widths differ, still in number order", {"frame8.bmp", "frame9.bmp", "frame10.bmp"}, ""},
      {"letter case does not matter", {"Shot10.bmp", "shot9.bmp"}, "Shot10.bmp comes before shot9.bmp"},
      {"a later number decides", {"a1-10.bmp", "a1-9.bmp"}, "a1-10.bmp comes before a1-9.bmp"},
      {"leading zeros of the same number", {"f01.bmp", "f1.bmp"}, ""},
      {"different text first", {"a10.bmp", "b2.bmp"}, ""},
      {"one frame", {"frame10.bmp"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplash listed;
    for (const std::string& name : c.names) listed.FileNames.push_back(name);
    // The warning names the first neighbours whose number falls: in frame1, frame10, frame11,
    // frame2 the step from 11 to 2 is the first one down. Equal numbers pass on to the next, so
    // a1-10 and a1-9 are decided by 10 against 9.
    const std::string warning = NumberOrderWarning(listed);
    if (c.firstPair.empty()) {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(warning, c.firstPair +
                             ": the numbers in the frame names have different widths, and the frames go in name "
                             "order, not in number order (give every number the same count of digits)");
    }
  }
}

TEST(FrameList, ListsTheFramesTheRunWouldTake) {
  test::RunFolder folder;
  folder.WriteFrame("frame10.bmp", test::Pattern(256, 4));
  folder.WriteFrame("frame9.bmp", test::Pattern(256, 2));
  folder.WriteSettings("frame*.bmp", 24);

  const FrameListing listing = ListFrames(folder.SettingsPath());

  EXPECT_EQ(listing.settings.SourceFPS, 24);
  ASSERT_EQ(listing.frames.size(), 2u);
  EXPECT_EQ(listing.frames[0].fileName, "frame10.bmp");
  EXPECT_EQ(listing.frames[1].fileName, "frame9.bmp");
  // At 24 frames/s frame 1 falls on 60 / 24 = 2.5 ticks, rounded down to 2.
  EXPECT_EQ(listing.frames[1].vsync, 2);
  EXPECT_EQ(listing.frames[1].height, 2);
  EXPECT_TRUE(listing.problems.empty());
  // The pair and its colon take 36 characters; the explanation after them is checked above.
  EXPECT_EQ(listing.orderWarning.substr(0, 36), "frame10.bmp comes before frame9.bmp:");
}

}  // namespace
}  // namespace tavrin
