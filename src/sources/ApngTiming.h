#pragma once
// An animated PNG's frame times, exactly. Each frame of an APNG starts with
// a frame control chunk (fcTL), whose delay is a fraction of a second:
//
//   length (4 bytes, big-endian) = 26 | "fcTL" | data (26 bytes) | CRC (4)
//   data: sequence number (4) | width (4) | height (4) | x offset (4) |
//         y offset (4) | delay_num (2) | delay_den (2) | dispose_op (1) | blend_op (1)
//
// the frame lasting delay_num / delay_den seconds, a denominator of 0 meaning
// hundredths. FFmpeg's demuxer rounds the delays to its own time base, so they
// are read here from the frames' bytes as the demuxer hands them over, each
// frame's chunks starting with its fcTL (which its decoder reads there too).
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "sources/FrameTimes.h"

namespace tavrin {

// The delay of the frame whose chunks are frame, from its leading fcTL
// chunk; none when frame does not start with a whole one. The chunk's CRC is
// not checked: the delay is bounded whatever it says.
std::optional<Seconds> FrameControlDelay(std::span<const std::byte> frame);

// The frames' times and the animation's length from their delays. Throws
// tavrin::Error naming the file (name) when the delays' denominators have no
// common multiple below 2^31 (no real animation mixes so many), or their
// sum is beyond kMaxSourceSeconds.
FrameTimes ApngFrameTimes(std::span<const Seconds> delays, const std::string& name);

}  // namespace tavrin
