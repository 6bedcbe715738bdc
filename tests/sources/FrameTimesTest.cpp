/*
 * Checks how a source's stored frame stamps become times on the 60-per-second screen clock,
 * counted from the first frame. Helpers build the stamps a container would store, cut or rounded
 * to its units, and the ticks the true rate would give. The tables pair such stamps with a
 * rounding rule and run them through CorrectFrameTimes, expecting ticks and a total duration, or
 * else one exact error message. The same millisecond stamps also go to RateOfRoundedStamps, which
 * must find the rate behind them or report none. Stamps at the ends of 64 bits recur throughout,
 * where plain sums and differences would overflow.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FrameTicks.h"
#include "common/Error.h"
#include "sources/FrameTimes.h"

namespace tavrin {
namespace {

// Gives every frame the same duration. The expected results take a frame's start from its stamp,
// so the duration matters for where the last frame ends.
std::vector<FrameStamp> Stamps(const std::vector<std::int64_t>& pts, std::int64_t duration) {
  std::vector<FrameStamp> stamps;
  for (const std::int64_t p : pts) stamps.push_back({p, duration});
  return stamps;
}

// Frame i of a constant rate stored in whole milliseconds, cut (as
// FFmpeg's WebP muxer does) or rounded; the last frame's length likewise.
std::vector<FrameStamp> MillisecondStamps(std::int64_t count, Seconds rate, bool rounded) {
  // Works in half milliseconds, so that adding one half before the division rounds to nearest. At
  // 30/s frame 2 is 4000 / 60 = 66 when cut and 4030 / 60 = 67 when rounded.
  const auto at = [&](std::int64_t i) { return (2000 * i * rate.den + (rounded ? rate.num : 0)) / (2 * rate.num); };
  std::vector<FrameStamp> stamps;
  // Each duration is the gap to the next stored stamp, the last one's to a frame that is not in
  // the list. Cut at 30/s the durations run 33, 33, 34.
  for (std::int64_t i = 0; i < count; ++i) stamps.push_back({at(i), at(i + 1) - at(i)});
  return stamps;
}

// Multiplies before dividing, so the one floor falls on the exact time, as in Tick: at 30/s frame
// i lands on tick 2 * i.
std::vector<std::int64_t> TicksAtRate(std::int64_t count, Seconds rate) {
  std::vector<std::int64_t> ticks;
  for (std::int64_t i = 0; i < count; ++i) ticks.push_back(60 * i * rate.den / rate.num);
  return ticks;
}

// The difference kMax - kMin does not fit in 64 bits, so stamps at both ends catch a subtraction
// made before the range is checked.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

struct Case {
  std::string what;
  std::vector<FrameStamp> stamps;
  StampRounding rounding;
  std::vector<std::int64_t> ticks;
  // Runs from the first frame's time to the end of the last frame.
  Seconds duration;
};

TEST(FrameTimes, StoredStampsGiveTheTicksOfTheTrueTimes) {
  const Seconds ms{1, 1000};
  const Seconds ntsc{30000, 1001};
  // Where a rate fits, the duration is the frame count over that rate: six frames at 30/s last
  // 6/30 s. Where none fits, it is the last frame's corrected time plus its own duration, or plus
  // the gap before it when that is zero: 0.4005 s + 0.24 s in "variable rate". A lone frame
  // without a duration lasts 0 s.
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
      // WebP's delays are whole milliseconds (33, 33, 34 at 30/s), fitted
      // to the rate they were cut from.
      {"WebP 30/s",
       MillisecondStamps(40, {30, 1}, false),
       RoundedDelays(ms, MillisecondStamps(40, {30, 1}, false)),
       TicksAtRate(40, {30, 1}),
       {40, 30}},
      {"WebP variable delays",
       Stamps({0, 100, 150, 400}, 20),
       RoundedDelays(ms, Stamps({0, 100, 150, 400}, 20)),
       {0, 6, 9, 24},
       {42, 100}},
      // Stamps at the far end of 64 bits, and declared rates at the ends of
      // 32 bits that do not fit them.
      {"extreme stamps",
       Stamps({kMax - 2000, kMax - 1000, kMax}, 0),
       MatroskaRounding(ms, {{kMax32, 1}, {1, kMax32}, {1, 1}}),
       {0, 60, 120},
       {3, 1}},
      {"the longest span",
       Stamps({kMin, kMin + kMaxSourceSeconds - 1}, 1),
       ExactStamps({1, 1}),
       {0, 60 * (kMaxSourceSeconds - 1)},
       {kMaxSourceSeconds, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameTimes times = CorrectFrameTimes(c.stamps, c.rounding, "clip.mkv");
    EXPECT_EQ(Ticks(times), c.ticks);
    EXPECT_TRUE(times.duration == c.duration) << times.duration.num << "/" << times.duration.den;
  }
}

// Ticks are too coarse to show this: 33.5 ms and 1/30 s both fall on tick 2. The fractions
// themselves are compared, and the first stamp, 100, must become time 0.
TEST(FrameTimes, AtTheDeclaredRateEveryTimeIsExact) {
  const FrameTimes times =
      CorrectFrameTimes(Stamps({100, 133, 167, 200}, 33), MatroskaRounding({1, 1000}, {{30, 1}}), "clip.mkv");
  // The loop below runs over the result's own size, so an empty result would pass it unnoticed.
  ASSERT_EQ(times.times.size(), 4u);
  for (std::size_t i = 0; i < times.times.size(); ++i) EXPECT_TRUE(times.times[i] == (Seconds{std::int64_t(i), 30}));
}

TEST(FrameTimes, HostileStampsGiveOneErrorNamingTheFile) {
  const Seconds ms{1, 1000};
  struct Hostile {
    std::string what;
    std::vector<FrameStamp> stamps;
    StampRounding rounding;
    std::string message;
  };
  // The limit is spelled out here while the stamps use kMaxSourceSeconds, so the two must change
  // together.
  const std::string span = "clip.ivf: the frames' timestamps span more than 268435456 seconds";
  // The span cases at one-second units end one second past the longest span accepted above. In
  // "backwards across 64 bits" a wrapped kMin - kMax would be +1 and look like a step forward.
  // Frames are numbered from 0 in the messages.
  const std::vector<Hostile> cases = {
      {"first and last of 64 bits", Stamps({kMin, kMax}, 0), NearestUnitRounding(ms, {{30, 1}}), span},
      {"a duration of 64 bits", Stamps({0}, kMax), ExactStamps(ms), span},
      {"a frame past the longest span", Stamps({kMin, kMin + kMaxSourceSeconds}, 1), ExactStamps({1, 1}), span},
      {"the last frame's end past it", Stamps({0, kMaxSourceSeconds - 1}, 2), ExactStamps({1, 1}), span},
      {"backwards", Stamps({0, 100, 50}, 0), MatroskaRounding(ms, {}),
       "clip.ivf: the timestamp of frame 2 is before the one of the frame before it"},
      {"backwards across 64 bits", Stamps({kMax, kMin}, 0), ExactStamps(ms),
       "clip.ivf: the timestamp of frame 1 is before the one of the frame before it"},
      {"no time base", Stamps({0, 1}, 0), ExactStamps({0, 1}),
       "clip.ivf: the stream's time base 0/1 is not a fraction of a second"},
      {"negative time base", Stamps({0, 1}, 0), ExactStamps({-1, 1000}),
       "clip.ivf: the stream's time base -1/1000 is not a fraction of a second"},
      {"time base over a second", Stamps({0, 1}, 0), ExactStamps({1000, 1}),
       "clip.ivf: the stream's time base 1000/1 is not a fraction of a second"},
      {"time base beyond 32 bits", Stamps({0, 1}, 0), ExactStamps({1, kMax}),
       "clip.ivf: the stream's time base 1/9223372036854775807 is not a fraction of a second"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT([&] { CorrectFrameTimes(c.stamps, c.rounding, "clip.ivf"); },
                testing::ThrowsMessage<Error>(testing::StrEq(c.message)));
  }
}

TEST(FrameTimes, RoundedStampsRevealTheRateTheyWereCutFrom) {
  struct RateCase {
    std::string what;
    std::vector<FrameStamp> stamps;
    // Empty when no single rate explains all the delays, the last frame's included.
    std::optional<Seconds> rate;
  };
  const Seconds ntsc{24000, 1001};
  // The last delay can decide the rate: 0, 33, 66 ending at 99 is 1000/33, while 30/s cut to
  // milliseconds would end at 100. Over 1000 frames 24000/1001 drifts about 42 ms from 24/1, far
  // more than rounding hides.
  const std::vector<RateCase> cases = {
      {"30/s cut", MillisecondStamps(6, {30, 1}, false), Seconds{30, 1}},
      {"30/s rounded", MillisecondStamps(6, {30, 1}, true), Seconds{30, 1}},
      {"two frames at 30/s", MillisecondStamps(2, {30, 1}, true), Seconds{30, 1}},
      {"equal delays as they are", Stamps({0, 33, 66}, 33), Seconds{1000, 33}},
      {"24000/1001 over 1000 frames", MillisecondStamps(1000, ntsc, true), ntsc},
      {"12.5/s", MillisecondStamps(9, {25, 2}, false), Seconds{25, 2}},
      {"1000/s", Stamps({0, 1, 2, 3}, 1), Seconds{1000, 1}},
      {"variable delays", Stamps({0, 100, 300}, 100), std::nullopt},
      {"the last delay differs", Stamps({0, 40, 80}, 200), std::nullopt},
      {"zero delays", Stamps({0, 0, 0}, 0), std::nullopt},
      {"one frame", Stamps({0}, 40), std::nullopt},
      {"backwards", Stamps({0, 100, 50}, 0), std::nullopt},
      {"first and last of 64 bits", Stamps({kMin, kMax}, kMax), std::nullopt},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Seconds> rate = RateOfRoundedStamps(c.stamps, {1, 1000});
    // Stops the case when only one side has a rate, so both can be dereferenced below.
    ASSERT_EQ(rate.has_value(), c.rate.has_value());
    if (rate) {
      EXPECT_TRUE(*rate == *c.rate) << rate->num << "/" << rate->den;
    }
  }
}

// The next stamp is the previous one plus its duration. A zero duration counts as one unit, so the
// stamp still advances, and a sum past 64 bits stays at kMax.
TEST(FrameTimes, AFrameWithNoStampFollowsThePreviousOne) {
  EXPECT_EQ(StampAfter({10, 0}), 11);
  EXPECT_EQ(StampAfter({10, 5}), 15);
  EXPECT_EQ(StampAfter({kMax - 1, 5}), kMax);
}

}  // namespace
}  // namespace tavrin
