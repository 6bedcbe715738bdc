#pragma once
// When each frame of an animation is on screen. The shell counts display
// refreshes (ticks of 1/60 s) and shows the frames in file order, frame k as
// soon as the tick count reaches its VSync. So frame k starts at
//
//   start(0) = 0            frame 0 is what the screen shows first
//   start(k) = max(start(k - 1), VSync(k))
//
// and stays until the next frame starts. A frame whose successor starts at the
// same tick (two frames due at once, or a VSync lower than the one before) is
// on screen for no tick at all. The last frame is held for a given number of
// ticks (one by default), which is also where a looping player starts over.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/AniReader.h"
#include "output/AniTiming.h"

namespace tavrin {

class PlaybackSchedule {
 public:
  // vsyncs: every frame's VSync in file order (at least one); lastFrameTicks >= 1.
  explicit PlaybackSchedule(std::span<const std::int32_t> vsyncs, std::int64_t lastFrameTicks = 1);

  std::size_t FrameCount() const { return starts_.size(); }
  std::int64_t StartTick(std::size_t frame) const { return starts_[frame]; }
  // Ticks frame k is on screen: until the next frame starts, or the hold of
  // the last frame.
  std::int64_t Ticks(std::size_t frame) const;
  // The tick the last frame's hold ends: the length of one pass.
  std::int64_t EndTick() const { return starts_.back() + lastFrameTicks_; }

  // The frame on screen at a tick: the last one started by then. Ticks before
  // 0 show frame 0, ticks from EndTick() on the last frame.
  std::size_t FrameAt(std::int64_t tick) const;

 private:
  std::vector<std::int64_t> starts_;
  std::int64_t lastFrameTicks_;
};

// A file's schedule, from its table, and the rows of its tallest frame: what
// a player or a preview needs before the first frame.
struct AniTimeline {
  PlaybackSchedule schedule;
  int rows = 0;
};
AniTimeline ReadTimeline(const AniReader& reader, std::int64_t lastFrameTicks = 1);

}  // namespace tavrin
