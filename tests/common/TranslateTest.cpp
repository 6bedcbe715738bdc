/*
 * Pins how FormatText fills numbered placeholders and what it leaves as written, and that TrNoop
 * gives back its text unchanged in a constant expression.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/Translate.h"

namespace tavrin {
namespace {

TEST(FormatText, FillsPlaceholdersInAnyOrder) {
  EXPECT_EQ(FormatText("%1 holds %2", "a.ini", "data"), "a.ini holds data");
  EXPECT_EQ(FormatText("%2 の %1", "a.ini", "data"), "data の a.ini");
  EXPECT_EQ(FormatText("%1, %1 and %3", "x", "y", 7u), "x, x and 7");
  EXPECT_EQ(FormatText("%1 frames of %2", std::size_t{3}, -4), "3 frames of -4");
}

TEST(FormatText, LeavesWhatIsNoPlaceholderOfAnArgument) {
  EXPECT_EQ(FormatText("100% of %1", "x"), "100% of x");
  EXPECT_EQ(FormatText("%1 %2 %", "x"), "x %2 %");
  // A placeholder has one digit: %10 is %1, here x, followed by a plain 0, while %0 names no
  // argument and stays as it is.
  EXPECT_EQ(FormatText("%0 %10", "x"), "%0 x0");
  EXPECT_EQ(FormatText("no placeholder"), "no placeholder");
}

TEST(FormatText, AnArgumentIsNeverReadAsAPattern) {
  EXPECT_EQ(FormatText("%1 and %2", "frame%2.bmp", "b"), "frame%2.bmp and b");
}

TEST(Translate, MarkedTextsAreTheTextsThemselves) {
  constexpr const char* kMarked = TrNoop("a BMP image");
  EXPECT_EQ(std::string_view(kMarked), "a BMP image");
}

}  // namespace
}  // namespace tavrin
