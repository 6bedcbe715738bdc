/*
 * Checks the computed size of the animation file and the error raised when it passes a budget. The
 * run state is filled in by hand, as sizes and names are enough for both functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "convert/SizeBudget.h"
#include "settings/RunState.h"

namespace tavrin {
namespace {

TEST(SizeBudget, NamesTheTotalAndTheCostliestFrames) {
  TSplash splash;
  const std::int32_t words[] = {0, 10, 300, 10, 5000, 2, 300};
  for (int i = 0; i < 7; ++i) {
    splash.Screens.push_back({.WordCount = words[i], .CompSize = i == 0 ? 1000 : 0});
    splash.FileNames.push_back("f" + std::to_string(i) + ".bmp");
  }
  // This comes to 8 + 112 + 1000 + 11244 = 12364 bytes: frame 0 counts by its CompSize, the others
  // by two bytes a word.
  const std::uint64_t total = 8 + 7 * 16 + 1000 + 2 * (10 + 300 + 10 + 5000 + 2 + 300);
  EXPECT_EQ(AniFileBytes(splash), total);
  EXPECT_NO_THROW(CheckSizeBudget(splash, total));
  // A budget of zero means no limit.
  EXPECT_NO_THROW(CheckSizeBudget(splash, 0));
  try {
    CheckSizeBudget(splash, total - 1);
    FAIL() << "no error over the budget";
  } catch (const OverBudgetError& e) {
    // Frames 2 and 6 tie at 16 + 600 bytes and keep frame order. The list ends after five, so
    // frame 3, equal to frame 1, is left out.
    EXPECT_EQ(std::string(e.what()), "splash.ani would be " + std::to_string(total) + " bytes, 1 over the budget of " +
                                         std::to_string(total - 1) +
                                         " bytes. The costliest frames:\n"
                                         "  frame 4 f4.bmp: 10016 bytes\n"
                                         "  frame 0 f0.bmp: 1016 bytes\n"
                                         "  frame 2 f2.bmp: 616 bytes\n"
                                         "  frame 6 f6.bmp: 616 bytes\n"
                                         "  frame 1 f1.bmp: 36 bytes");
  }
}

}  // namespace
}  // namespace tavrin
