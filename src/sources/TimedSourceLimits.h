#pragma once
// Limits and messages every timed source shares, whichever library reads it.
#include <cstdint>
#include <string>

#include "common/Error.h"

namespace tavrin {

// The largest frames a timed source may declare. Video is refused on its
// header before any decoder or buffer is set up: a forged header of a few
// bytes can claim any size. 16384 per side is past every camera and editing
// format; 2^26 pixels (an 8192 x 8192 frame, or 8K video at 7680 x 4320)
// bounds one frame's buffers to a few hundred MB.
inline constexpr int kMaxTimedSourceSide = 16384;
inline constexpr std::uint64_t kMaxTimedSourcePixels = std::uint64_t{1} << 26;

// Throws Error for a size outside 1 .. the limits above.
void CheckTimedSourceSize(int width, int height, const std::string& name);

// "<name>: frame <index>: <what>"
[[noreturn]] void ThrowFrameError(const std::string& name, std::int64_t index, const std::string& what);

}  // namespace tavrin
