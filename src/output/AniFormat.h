#pragma once
// The layout of splash.ani, the start-up animation of the Orvane shell, as
// named constants the writer (AniWriter.h) and the reader (AniReader.h) share.
//
// All integers are little-endian; N is the number of frames (at least 1).
//
//   offset        size    field
//   0             4       Flags   unsigned; bit 0 WaitForTerminate, bit 1 AlreadyAllDraw
//   4             4       N       signed frame count
//   8             16 x N  frame table, one entry per frame, in frame order
//   8 + 16 x N    rest    frame data, in frame order, back to back, no gaps
//
// Table entry of frame k (16 bytes, four signed 32-bit fields):
//
//   +0  VSync       when the frame is due, in 1/60 s ticks from the start
//   +4  Offset      absolute file position of the frame's data
//   +8  PixelCount  width x height; the width is always 256
//   +12 size        frame 0: CompSize, its data's length in BYTES
//                   frame k >= 1: WordCount, its data's length in 16-bit WORDS
//
// Frame data:
//   frame 0       a zlib stream that inflates to PixelCount b15 words
//                 (row-major from the top row), then 0 to 3 zero bytes so the
//                 length is a multiple of 4
//   frame k >= 1  WordCount words of a delta stream against frame 0
//
// So frame 0 starts at 8 + 16 x N, frame 1 at that + CompSize, and frame k + 1
// at frame k's Offset + 2 x WordCount. Offsets are signed 32-bit, which caps
// the whole file at 2^31 - 1 bytes.
//
// A b15 word, one pixel in 15-bit colour:
//
//   15 14 13 12 11 10  9  8  7  6  5  4  3  2  1  0
//   +--+--------------+--------------+--------------+
//   | 1|  blue (5)    |  green (5)   |  red (5)     |
//   +--+--------------+--------------+--------------+
//
// A delta stream walks the pixels of the frame in the same row-major order,
// from position 0, with two kinds of word told apart by bit 15:
//
//   run    | 0|  n, 1..32767: skip n pixels that keep frame 0's colour  |
//   pixel  | 1|  b15 colour of the pixel at the position; advance by 1  |
//
// A run longer than 32767 is split into 32767 followed by the rest; a run word
// is never 0. Positions a stream does not reach keep frame 0's colour.
//
// The word constants are the encoders' own: kB15Flag (encode/B15.h) and
// kRunWordMax (encode/Delta.h), so writer, reader and encoders share one
// definition.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "encode/B15.h"
#include "encode/Delta.h"
#include "raster/Screen.h"

namespace tavrin {

inline constexpr std::string_view kAniFileName = "splash.ani";

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kTableEntrySize = 16;

inline constexpr std::int32_t kMaxPixelCount = kScreenWidth * kMaxScreenHeight;

// Frame 0's compressed data is padded to a multiple of this many bytes.
inline constexpr std::size_t kKeyFrameAlignment = 4;

// Every Offset must fit a signed 32-bit field; the writer keeps the whole file
// within that range so no reader has to think about positions beyond it.
inline constexpr std::uint64_t kMaxAniFileSize = std::numeric_limits<std::int32_t>::max();

// File position of frame 0's data: right after the header and the table.
constexpr std::uint64_t FrameDataStart(std::uint64_t frameCount) { return kHeaderSize + kTableEntrySize * frameCount; }

// A table entry as the file stores it; the writer makes it from a frame of
// the run (TSplashScreen), the reader reads it back.
struct AniEntry {
  std::int32_t VSync = 0;
  std::int32_t Offset = 0;
  std::int32_t PixelCount = 0;
  std::int32_t Size = 0;  // frame 0: bytes (CompSize); later frames: words (WordCount)
};

// The bytes frame k occupies in the file.
constexpr std::uint64_t StoredBytes(const AniEntry& entry, std::size_t k) {
  const auto size = static_cast<std::uint64_t>(entry.Size > 0 ? entry.Size : 0);
  return k == 0 ? size : 2 * size;
}

// The entry's kTableEntrySize bytes, appended to out / read at position at.
inline void AppendEntry(std::vector<std::byte>& out, const AniEntry& entry) {
  for (const std::int32_t field : {entry.VSync, entry.Offset, entry.PixelCount, entry.Size}) {
    AppendLe32(out, static_cast<std::uint32_t>(field));
  }
}

inline AniEntry LoadEntry(std::span<const std::byte> bytes, std::size_t at) {
  return {static_cast<std::int32_t>(LoadLe32(bytes, at)), static_cast<std::int32_t>(LoadLe32(bytes, at + 4)),
          static_cast<std::int32_t>(LoadLe32(bytes, at + 8)), static_cast<std::int32_t>(LoadLe32(bytes, at + 12))};
}

}  // namespace tavrin
