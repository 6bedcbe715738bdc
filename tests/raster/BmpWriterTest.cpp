#include <gtest/gtest.h>

#include "NumberedRaster.h"
#include "raster/BmpWriter.h"

namespace tavrin {
namespace {

TEST(BmpWriter, WritesBottomUpRowsPaddedToFourBytes) {
  const auto bytes = EncodeBmp24(Numbered(3, 2));
  ASSERT_EQ(bytes.size(), 54u + 2 * 12);
  EXPECT_EQ(bytes[0], std::byte{'B'});
  // The first stored row is the bottom row (y = 1): blue = x, green = 1.
  EXPECT_EQ(bytes[54 + 3 + 0], std::byte{1});
  EXPECT_EQ(bytes[54 + 3 + 1], std::byte{1});
}

}  // namespace
}  // namespace tavrin
