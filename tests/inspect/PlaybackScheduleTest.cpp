#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "inspect/PlaybackSchedule.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

std::vector<std::size_t> FramesAtTicks(const PlaybackSchedule& schedule, std::int64_t ticks) {
  std::vector<std::size_t> frames;
  for (std::int64_t t = 0; t < ticks; ++t) frames.push_back(schedule.FrameAt(t));
  return frames;
}

TEST(PlaybackSchedule, TwentyFourFramesASecondShowTheThreeTwoCadence) {
  std::vector<std::int32_t> vsyncs;
  for (std::int32_t i = 0; i < 24; ++i) vsyncs.push_back(FrameVSync(24, i));
  const PlaybackSchedule schedule(vsyncs);

  EXPECT_EQ(FramesAtTicks(schedule, 12), (std::vector<std::size_t>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4}));
  // No drift: frame 24 would be due at tick 60, so 24 frames end one second in.
  EXPECT_EQ(schedule.StartTick(23), 57);
  EXPECT_EQ(schedule.EndTick(), 58);
  EXPECT_EQ(schedule.FrameAt(1000), 23u);
  EXPECT_EQ(schedule.FrameAt(-5), 0u);
}

TEST(PlaybackSchedule, StartTicksAndDurations) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> vsyncs;
    std::int64_t lastTicks;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ticks;
  };
  const Case cases[] = {
      {"one frame", {0}, 1, {0}, {1}},
      {"30 frames/s, last held 4 ticks", {0, 2, 4}, 4, {0, 2, 4}, {2, 2, 4}},
      // Two frames due at once: the first is on screen for no tick.
      {"120 frames/s", {0, 0, 1, 1, 2}, 1, {0, 0, 1, 1, 2}, {0, 1, 0, 1, 1}},
      // A lower VSync than the one before: shown at once, in file order.
      {"negative rate", {0, -2, -4}, 1, {0, 0, 0}, {0, 0, 1}},
      {"VSync going down, then up", {0, 6, 3, 8}, 2, {0, 6, 6, 8}, {6, 0, 2, 2}},
      {"frame 0 due late", {5, 6}, 1, {0, 6}, {6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaybackSchedule schedule(c.vsyncs, c.lastTicks);
    for (std::size_t k = 0; k < c.vsyncs.size(); ++k) {
      EXPECT_EQ(schedule.StartTick(k), c.starts[k]) << "frame " << k;
      EXPECT_EQ(schedule.Ticks(k), c.ticks[k]) << "frame " << k;
    }
    EXPECT_EQ(schedule.EndTick(), c.starts.back() + c.lastTicks);
  }
}

}  // namespace
}  // namespace tavrin
