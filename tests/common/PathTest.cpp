/*
 * Checks that paths from settings split at either slash and otherwise keep their bytes, both into
 * a native path and back to text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Path.h"

namespace tavrin {
namespace {

TEST(NativePath, KeepsTheBytesAndTurnsBackslashesIntoSeparators) {
  EXPECT_EQ(NativePath("base/sub\\frame1.bmp"), std::filesystem::path("base") / "sub" / "frame1.bmp");
  EXPECT_EQ(NativePath("frame1.bmp"), std::filesystem::path("frame1.bmp"));
  // The byte E4 is not valid UTF-8 here, so any conversion on the way would change or reject it.
  EXPECT_EQ(NativePath("アニメ\\\xE4.bmp"), std::filesystem::path("アニメ") / "\xE4.bmp");
  EXPECT_EQ(PathUtf8(std::filesystem::path("アニメ") / "\xE4.bmp"), "アニメ/\xE4.bmp");
}

}  // namespace
}  // namespace tavrin
