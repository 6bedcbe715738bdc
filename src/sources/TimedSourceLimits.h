#pragma once
// Limits and messages every timed source shares, whichever library reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sources/SourceError.h"

namespace tavrin {

// The largest frames a timed source may declare. Video is refused on its
// header before any decoder or buffer is set up: a forged header of a few
// bytes can claim any size. 16384 per side is past every camera and editing
// format; 2^26 pixels (an 8192 x 8192 frame, or 8K video at 7680 x 4320)
// bounds one frame's buffers to a few hundred MB.
inline constexpr int kMaxTimedSourceSide = 16384;
inline constexpr std::uint64_t kMaxTimedSourcePixels = std::uint64_t{1} << 26;

// The most the libraries that read timed sources may ask for in one
// allocation: the largest frame above in four 8-bit channels (a decoded
// RGBA picture, a raw frame's packet, libwebp's canvas), and a megabyte for
// padding. A header or a chunk length of a few bytes can claim gigabytes; a
// demuxer that asks for more than this gets nothing and the file is refused
// as corrupt. FFmpeg is held to it by av_max_alloc; libwebp's largest
// allocations are its canvases, bounded through CheckTimedSourceSize, and its
// input, bounded by kMaxWebPFileBytes. A picture with more bytes a pixel
// (16-bit RGBA) at the very largest size is refused the same way.
inline constexpr std::size_t kMaxLibraryAllocation = (std::size_t{4} << 26) + (std::size_t{1} << 20);

// Throws SourceError (Corrupt, TooLarge) for a size outside 1 .. the limits above.
void CheckTimedSourceSize(int width, int height, const std::string& name);

// "<name>: frame <index>: <what>"
[[noreturn]] void ThrowFrameError(const std::string& name, std::int64_t index, const std::string& what);

}  // namespace tavrin
