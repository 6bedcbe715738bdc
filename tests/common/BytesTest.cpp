/*
 * Checks the helpers that compare and read raw bytes at an offset, and those that append integers.
 * The cases dwell on the end of the data and on offsets that are not aligned.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace tavrin {
namespace {

// Takes the length from the view, so NULs inside the text are kept.
std::vector<std::byte> BytesOf(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

TEST(Bytes, StartsWithMatchesAtAPositionAndNeverReadsPastTheEnd) {
  // The explicit 12 keeps the three NULs, which puts "WEBP" at offset 8.
  const std::vector<std::byte> riff = BytesOf(std::string_view("RIFF\x10\0\0\0WEBP", 12));
  // An empty text matches at 12, the very end, but not at 13, which lies past it.
  const struct {
    std::string_view text;
    std::size_t at;
    bool expected;
  } cases[] = {
      {"RIFF", 0, true}, {"WEBP", 8, true}, {"WEBPX", 8, false}, {"EBP", 9, true},  {"RIFX", 0, false}, {"", 12, true},
      {"", 13, false},   {"P", 12, false},  {"P", 11, true},     {"\x10", 4, true}, {"\x90", 4, false}, {"", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(StartsWith(riff, c.text, c.at), c.expected) << c.text << " at " << c.at;
  EXPECT_FALSE(StartsWith({}, "BM"));
}

TEST(Bytes, IntegersAreReadInTheirByteOrder) {
  // Reading starts at offset 1, so the 00 in front must not show up in a result. The F8 sets the
  // top bit of the little-endian 32-bit value, where a sign mistake would be seen.
  const std::vector<std::byte> bytes = {std::byte{0x00}, std::byte{0x12}, std::byte{0x34}, std::byte{0x56},
                                        std::byte{0xF8}};
  EXPECT_EQ(LoadLe16(bytes, 1), 0x3412u);
  EXPECT_EQ(LoadBe16(bytes, 1), 0x1234u);
  EXPECT_EQ(LoadLe32(bytes, 1), 0xF8563412u);
  EXPECT_EQ(LoadBe32(bytes, 1), 0x123456F8u);
  std::vector<std::byte> written;
  AppendLe16(written, 0x3412);
  AppendLe32(written, 0xF8563412u);
  EXPECT_EQ(LoadLe16(written, 0), 0x3412u);
  // The 16-bit value took two bytes, so the next one starts at offset 2.
  EXPECT_EQ(LoadLe32(written, 2), 0xF8563412u);
}

}  // namespace
}  // namespace tavrin
