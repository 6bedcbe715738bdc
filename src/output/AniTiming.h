#pragma once
// Time in splash.ani. The shell counts display refreshes, kTicksPerSecond a
// second, and a frame's VSync is the tick it is due at, counted from the
// start; the shell shows the frames in file order, each as soon as the count
// reaches its VSync. Every conversion between frames, ticks and real time is
// here.
#include <cstdint>

namespace tavrin {

inline constexpr std::int64_t kTicksPerSecond = 60;

// The VSync of frame i at the given source frame rate: trunc((60 / fps) * i),
// computed as the 80-bit extended format would (64-bit significand, each step
// rounded to nearest), with integers so every compiler and processor agrees.
// Throws tavrin::Error when the tick count does not fit in 32 bits (a wrapped
// or clamped value would silently reorder the animation).
std::int32_t FrameVSync(std::int32_t sourceFps, std::int32_t frameIndex);

// The start tick of a frame due at vsync that follows a frame that started at
// previousStart: a frame due earlier than its predecessor waits for it.
constexpr std::int64_t NextStartTick(std::int64_t previousStart, std::int32_t vsync) {
  return previousStart > vsync ? previousStart : vsync;
}

// Milliseconds from the start of the animation to a tick (>= 0), rounded to
// the nearest: each frame starts where its tick says, with no drift.
std::int64_t TickToMilliseconds(std::int64_t tick);

// Seconds from the start of the animation to a tick, for showing.
constexpr double TickToSeconds(std::int64_t tick) {
  return static_cast<double>(tick) / static_cast<double>(kTicksPerSecond);
}

}  // namespace tavrin
