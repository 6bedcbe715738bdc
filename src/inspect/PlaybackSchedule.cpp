/*
 * Turns the VSyncs of a file's table into a sorted list of start ticks, built once in the
 * constructor, so a duration is the difference of two neighbours and the frame at a tick is a
 * binary search.
 */
#include "inspect/PlaybackSchedule.h"

#include <algorithm>
#include <stdexcept>

#include "output/AniFormat.h"

namespace tavrin {

PlaybackSchedule::PlaybackSchedule(std::span<const std::int32_t> vsyncs, std::int64_t lastFrameTicks)
    : lastFrameTicks_(std::max<std::int64_t>(lastFrameTicks, 1)) {
  if (vsyncs.empty()) throw std::invalid_argument("a schedule needs at least one frame");
  starts_.reserve(vsyncs.size());
  starts_.push_back(0);
  // Frame 0's VSync is ignored. VSyncs 7, 4, 2, 9 give starts 0, 4, 4, 9.
  for (std::size_t k = 1; k < vsyncs.size(); ++k) starts_.push_back(NextStartTick(starts_.back(), vsyncs[k]));
}

std::int64_t PlaybackSchedule::Ticks(std::size_t frame) const {
  return frame + 1 < starts_.size() ? starts_[frame + 1] - starts_[frame] : lastFrameTicks_;
}

std::size_t PlaybackSchedule::FrameAt(std::int64_t tick) const {
  // The first frame starting after the tick, minus one; equal starts resolve
  // to the later frame, which is the one the screen shows.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), tick);
  // With starts 0, 4, 4, 9, tick 4 finds the 9 and gives frame 2; a negative tick finds the first
  // start.
  return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin() - 1);
}

AniTimeline ReadTimeline(const AniReader& reader, std::int64_t lastFrameTicks) {
  std::vector<std::int32_t> vsyncs(reader.FrameCount());
  int rows = 0;
  for (std::size_t k = 0; k < vsyncs.size(); ++k) {
    const AniEntry e = reader.Entry(k);
    vsyncs[k] = e.vsync;
    // Exact, since the reader accepts whole rows only.
    rows = std::max(rows, e.pixelCount / kScreenWidth);
  }
  return {PlaybackSchedule(vsyncs, lastFrameTicks), rows};
}

}  // namespace tavrin
