#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "sources/GifCanvasChanges.h"

namespace tavrin {
namespace {

constexpr int kCanvasHeight = 100;

// One GIF picture's packet: the file's header first when it starts the
// file, a graphic control with disposal when there is one, and the image
// descriptor (a minimal image after it: the changes never read it).
std::vector<std::byte> Packet(bool startsFile, std::optional<int> disposal, int top, int height) {
  std::vector<std::byte> bytes;
  auto put = [&](std::initializer_list<int> values) {
    for (int value : values) bytes.push_back(static_cast<std::byte>(value));
  };
  if (startsFile) {
    for (char c : std::string("GIF89a")) bytes.push_back(static_cast<std::byte>(c));
    AppendLe16(bytes, 50);
    AppendLe16(bytes, kCanvasHeight);
    put({0x80, 0, 0});  // a global table of two colours
    put({0, 0, 0, 255, 255, 255});
  }
  put({0x21, 0xFE, 2, 'h', 'i', 0});  // a comment, skipped
  if (disposal) put({0x21, 0xF9, 4, *disposal << 2, 10, 0, 0, 0});
  put({0x2C});
  AppendLe16(bytes, 3);  // left
  AppendLe16(bytes, static_cast<std::uint16_t>(top));
  AppendLe16(bytes, 8);  // width
  AppendLe16(bytes, static_cast<std::uint16_t>(height));
  put({0, 2, 2, 0x4C, 0x01, 0});
  return bytes;
}

struct Step {
  std::vector<std::byte> packet;
  std::optional<RowRange> changed;
};

// The rows a picture changes are its own, and the rows of the picture before
// it where that one is restored (disposal 2 or 3, kept from one graphic
// control to the pictures after it, as the decoder keeps it); clipped to the
// canvas; anywhere for the file's first picture and from a block it cannot
// follow on.
TEST(GifCanvasChanges, APicturesRowsAndThoseItRestores) {
  const std::vector<std::vector<Step>> sequences = {
      {{Packet(true, std::nullopt, 0, 10), std::nullopt},
       {Packet(false, std::nullopt, 20, 5), RowRange{20, 5}},
       {Packet(false, 1, 40, 5), RowRange{40, 5}}},
      // Disposal to background, then to the previous picture: each restores.
      {{Packet(true, 2, 10, 10), std::nullopt},
       {Packet(false, 0, 50, 5), RowRange{10, 45}},
       {Packet(false, 3, 60, 5), RowRange{60, 5}},
       {Packet(false, 0, 5, 2), RowRange{5, 60}}},
      // A disposal with no graphic control after it stays in force.
      {{Packet(true, 2, 10, 4), std::nullopt},
       {Packet(false, std::nullopt, 30, 4), RowRange{10, 24}},
       {Packet(false, std::nullopt, 70, 4), RowRange{30, 44}}},
      // Heights of 0 and past the canvas's end are clipped as the decoder does.
      {{Packet(true, std::nullopt, 0, 10), std::nullopt},
       {Packet(false, std::nullopt, 95, 20), RowRange{95, 5}},
       {Packet(false, std::nullopt, 10, 0), RowRange{10, 90}}},
      // A second file start clears the disposal before it.
      {{Packet(true, 2, 10, 4), std::nullopt},
       {Packet(true, 0, 30, 4), std::nullopt},
       {Packet(false, 0, 60, 4), RowRange{60, 4}}},
      // A picture beyond the canvas, or a block that is none of the decoder's:
      // every picture after it may change anywhere.
      {{Packet(true, 0, 0, 10), std::nullopt},
       {Packet(false, 0, 100, 4), std::nullopt},
       {Packet(false, 0, 10, 4), std::nullopt}},
      {{Packet(true, 0, 0, 10), std::nullopt},
       {std::vector<std::byte>{std::byte{0x3B}}, std::nullopt},
       {Packet(false, 0, 10, 4), std::nullopt}},
      // Cut short inside a graphic control.
      {{Packet(true, 0, 0, 10), std::nullopt},
       {std::vector<std::byte>{std::byte{0x21}, std::byte{0xF9}, std::byte{4}, std::byte{0}}, std::nullopt},
       {Packet(false, 0, 10, 4), std::nullopt}},
  };
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    GifCanvasChanges changes;
    for (std::size_t i = 0; i < sequences[s].size(); ++i) {
      EXPECT_EQ(changes.Next(sequences[s][i].packet, kCanvasHeight), sequences[s][i].changed)
          << "sequence " << s << ", picture " << i;
    }
  }
}

}  // namespace
}  // namespace tavrin
