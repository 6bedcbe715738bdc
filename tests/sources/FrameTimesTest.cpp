#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sources/FrameTimes.h"

namespace tavrin {
namespace {

// The screen's tick of a time: floor(60 * t).
std::int64_t Tick(const Seconds& t) { return (60 * t.num) / t.den; }

std::vector<std::int64_t> Ticks(const FrameTimes& times) {
  std::vector<std::int64_t> ticks;
  for (const Seconds& t : times.times) ticks.push_back(Tick(t));
  return ticks;
}

std::vector<FrameStamp> Stamps(const std::vector<std::int64_t>& pts, std::int64_t duration) {
  std::vector<FrameStamp> stamps;
  for (const std::int64_t p : pts) stamps.push_back({p, duration});
  return stamps;
}

struct Case {
  std::string what;
  std::vector<FrameStamp> stamps;
  StampRounding rounding;
  std::vector<std::int64_t> ticks;
  Seconds duration;
};

TEST(FrameTimes, StoredStampsGiveTheTicksOfTheTrueTimes) {
  const Seconds ms{1, 1000};
  const Seconds ntsc{30000, 1001};
  const std::vector<Case> cases = {
      // Matroska cuts or rounds 1/30 s to whole milliseconds; the declared
      // rate restores the exact times, so frame 1 stays on tick 2.
      {"Matroska 30/s rounded",
       Stamps({0, 33, 67, 100, 133, 167}, 33),
       MatroskaRounding(ms, {{30, 1}}),
       {0, 2, 4, 6, 8, 10},
       {6, 30}},
      {"Matroska 30/s cut",
       Stamps({0, 33, 66, 100, 133, 166}, 33),
       MatroskaRounding(ms, {{30, 1}}),
       {0, 2, 4, 6, 8, 10},
       {6, 30}},
      {"Matroska 30000/1001",
       Stamps({0, 33, 67, 100, 133, 167, 200, 234, 267, 300, 334}, 33),
       MatroskaRounding(ms, {ntsc}),
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
       {11 * 1001, 30000}},
      // MP4 at a time base of the rate itself: exact, and the rate says so.
      {"MP4 30000/1001 exact",
       Stamps({0, 1001, 2002, 3003, 4004}, 1001),
       NearestUnitRounding({1, 30000}, {ntsc}),
       {0, 2, 4, 6, 8},
       {5 * 1001, 30000}},
      // A declared rate the stamps contradict is ignored; each stamp then
      // gets half a unit, so a frame at a tick's boundary stays on it.
      {"variable rate",
       Stamps({0, 50, 150, 160, 400}, 0),
       NearestUnitRounding(ms, {{30, 1}}),
       {0, 3, 9, 9, 24},
       {4005 + 2400, 10000}},
      {"Matroska variable rate, frame at 1/30 s",
       Stamps({0, 33, 250}, 10),
       MatroskaRounding(ms, {}),
       {0, 2, 15},
       {2605, 10000}},
      // GIF delays are exact hundredths.
      {"GIF 3/100 s delays", Stamps({0, 3, 6, 9, 12}, 3), ExactStamps({1, 100}), {0, 1, 3, 5, 7}, {15, 100}},
      {"one frame", Stamps({7}, 0), ExactStamps({1, 100}), {0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameTimes times = CorrectFrameTimes(c.stamps, c.rounding, "clip.mkv");
    EXPECT_EQ(Ticks(times), c.ticks);
    EXPECT_TRUE(times.duration == c.duration) << times.duration.num << "/" << times.duration.den;
  }
}

TEST(FrameTimes, AtTheDeclaredRateEveryTimeIsExact) {
  const FrameTimes times =
      CorrectFrameTimes(Stamps({100, 133, 167, 200}, 33), MatroskaRounding({1, 1000}, {{30, 1}}), "clip.mkv");
  ASSERT_EQ(times.times.size(), 4u);
  for (std::size_t i = 0; i < times.times.size(); ++i) EXPECT_TRUE(times.times[i] == (Seconds{std::int64_t(i), 30}));
}

}  // namespace
}  // namespace tavrin
