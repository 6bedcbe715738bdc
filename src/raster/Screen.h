#pragma once
// The screen every frame is made for: 256 pixels wide, at most 192 rows
// high, with no transparency, so what a picture leaves transparent shows
// black (every reader of transparent pixels composites them over black).
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tavrin {

inline constexpr std::int32_t kScreenWidth = 256;
inline constexpr std::int32_t kMaxScreenHeight = 192;

// A colour sample with its alpha, composited over black, as an 8-bit level:
// round(colour * alpha / max), then from the samples' range (0 .. max) to
// 0 .. 255, in one step, so that an opaque 8-bit sample keeps its exact value.
// 8-bit samples take the same value without a division (exact for every
// colour and alpha): an animation's canvas can have 2^26 pixels a frame.
template <typename Sample>
constexpr std::uint8_t OverBlack(Sample colour, Sample alpha) {
  if constexpr (std::is_same_v<Sample, std::uint8_t>) {
    const unsigned product = unsigned{colour} * alpha + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
  } else {
    constexpr std::uint64_t max = std::numeric_limits<Sample>::max();
    constexpr std::uint64_t divisor = max * max;
    return static_cast<std::uint8_t>((std::uint64_t{colour} * alpha * 255 + divisor / 2) / divisor);
  }
}

}  // namespace tavrin
