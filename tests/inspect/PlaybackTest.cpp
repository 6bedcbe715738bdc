#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "inspect/Playback.h"

namespace tavrin {
namespace {

// Playback against a clock: a moment a little into tick t.
Playback::Time During(std::int64_t tick) { return TickToTime(tick) + std::chrono::microseconds(100); }

TEST(Playback, PlaysTheScheduleFromTheMomentItStartedWithoutDrift) {
  const std::vector<std::int32_t> vsyncs = {0, 2, 5, 7};
  Playback playback{PlaybackSchedule(vsyncs)};
  const Playback::Time start = std::chrono::seconds(1000);
  playback.Play(start);

  for (std::int64_t t = 0; t < 8; ++t) {
    const Playback::Position p = playback.At(start + During(t));
    EXPECT_EQ(p.tick, t);
    EXPECT_EQ(p.frame, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2, 2, 3}[static_cast<std::size_t>(t)]));
  }
  // Exactly at a tick's first nanosecond the tick has begun; one before, not.
  EXPECT_EQ(playback.At(start + TickToTime(5)).frame, 2u);
  EXPECT_EQ(playback.At(start + TickToTime(5) - std::chrono::nanoseconds(1)).frame, 1u);
  // Looping: one pass is 8 ticks; an hour later it is still on the beat.
  EXPECT_EQ(playback.At(start + During(8)).frame, 0u);
  EXPECT_EQ(playback.At(start + During(216000 + 5)).tick, 5);
  EXPECT_EQ(playback.UntilNextChange(start + TickToTime(2)), TickToTime(5) - TickToTime(2));
  EXPECT_EQ(playback.UntilNextChange(start + During(7)), TickToTime(8) - During(7));
  // The frame on screen came due at its start tick, in this pass.
  EXPECT_EQ(playback.FrameDueAt(start + During(4)), start + TickToTime(2));
  EXPECT_EQ(playback.FrameDueAt(start + During(216000 + 6)), start + TickToTime(216000 + 5));
}

TEST(Playback, PauseStepAndLoop) {
  const std::vector<std::int32_t> vsyncs = {0, 2, 2, 6};  // frame 1 is never on screen while playing
  Playback playback{PlaybackSchedule(vsyncs)};
  const Playback::Time t0 = std::chrono::seconds(5);
  EXPECT_FALSE(playback.Playing());
  playback.Play(t0);
  playback.Pause(t0 + During(3));
  EXPECT_FALSE(playback.UntilNextChange(t0 + During(50)));
  EXPECT_FALSE(playback.FrameDueAt(t0 + During(50)));
  EXPECT_EQ(playback.At(t0 + During(50)).frame, 2u);  // stays where it was paused
  playback.Play(t0 + std::chrono::seconds(10));
  EXPECT_EQ(playback.At(t0 + std::chrono::seconds(10) + During(3)).tick, 6);  // resumes from tick 3

  const Playback::Time t1 = t0 + std::chrono::seconds(10) + During(3);
  playback.Step(-1, t1);
  EXPECT_FALSE(playback.Playing());
  EXPECT_EQ(playback.At(t1).frame, 2u);
  playback.Step(-1, t1);
  EXPECT_EQ(playback.At(t1).frame, 1u);  // stepping shows it all the same
  EXPECT_EQ(playback.At(t1).tick, 2);
  playback.Step(-1, t1);
  playback.Step(-1, t1);
  EXPECT_EQ(playback.At(t1).frame, 3u);  // looping wraps around

  playback.SetLooping(false, t1);
  playback.Step(+1, t1);
  EXPECT_EQ(playback.At(t1).frame, 3u);  // not looping: the last frame stays
  playback.Play(t1);
  const Playback::Position end = playback.At(t1 + During(1));
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.frame, 3u);
  playback.Pause(t1 + During(1));
  playback.Play(t1 + During(2));  // after the end, from the start again
  EXPECT_EQ(playback.At(t1 + During(2)).tick, 0);
}

// Looping switched while playing, also after several passes or past the end
// of one: the frame on screen stays, and playing goes on from its tick.
TEST(Playback, SwitchingLoopWhilePlayingKeepsThePicture) {
  const std::vector<std::int32_t> vsyncs = {0, 2, 5, 7};  // one pass is 8 ticks
  Playback playback{PlaybackSchedule(vsyncs)};
  const Playback::Time start = std::chrono::seconds(3);
  playback.Play(start);

  const Playback::Time third = start + During(2 * 8 + 5);  // tick 5 of the third pass: frame 2
  playback.SetLooping(false, third);
  EXPECT_TRUE(playback.Playing());
  EXPECT_EQ(playback.At(third).tick, 5);
  EXPECT_EQ(playback.At(third).frame, 2u);
  EXPECT_EQ(playback.At(third + TickToTime(2)).frame, 3u);  // on to the last frame
  EXPECT_TRUE(playback.At(third + TickToTime(3)).ended);

  const Playback::Time ended = third + TickToTime(10);  // the last frame's hold is over
  playback.SetLooping(true, ended);
  EXPECT_EQ(playback.At(ended).frame, 3u);
  EXPECT_FALSE(playback.At(ended).ended);
  EXPECT_EQ(playback.At(ended + TickToTime(1)).frame, 0u);  // and round to the start
}

TEST(Playback, AReplacedScheduleGoesOnFromTheSameTickOrItsLastFrame) {
  const std::vector<std::int32_t> vsyncs = {0, 2, 2, 6};  // frame 1 is never on screen while playing
  const std::vector<std::int32_t> longer = {0, 3, 6, 9, 12, 15};
  const std::vector<std::int32_t> shorter = {0, 1};
  const Playback::Time start = std::chrono::seconds(3);

  // Playing, in the third pass: the same tick, and the same moment within it.
  Playback playing{PlaybackSchedule(vsyncs)};
  playing.Play(start);
  const Playback::Time third = start + During(2 * 7 + 5);
  playing.Replace(PlaybackSchedule(longer), third);
  EXPECT_TRUE(playing.Playing());
  EXPECT_EQ(playing.At(third).tick, 5);
  EXPECT_EQ(playing.At(third).frame, 1u);
  EXPECT_EQ(playing.UntilNextChange(third), TickToTime(6) - During(5));
  EXPECT_EQ(playing.At(third + TickToTime(16)).tick, 5);  // the new pass is 16 ticks
  playing.Replace(PlaybackSchedule(shorter), third);
  EXPECT_EQ(playing.At(third).tick, 1);  // past the new end: the last frame, from its start
  EXPECT_EQ(playing.At(third).frame, 1u);

  // A new animation that ends on the very tick shown: its last frame too,
  // playing or paused, never a tick past its end.
  const std::vector<std::int32_t> endsAtFive = {0, 4};  // held for tick 4: the pass is 5 ticks
  for (const bool play : {true, false}) {
    SCOPED_TRACE(play ? "playing" : "paused");
    Playback atEnd{PlaybackSchedule(vsyncs)};
    atEnd.Play(start);
    const Playback::Time tickFive = start + During(5);
    if (!play) atEnd.Pause(tickFive);
    atEnd.Replace(PlaybackSchedule(endsAtFive), tickFive);
    EXPECT_EQ(atEnd.At(tickFive).tick, 4);
    EXPECT_EQ(atEnd.At(tickFive).frame, 1u);
  }

  // Paused on a frame stepped to, which shares its tick with the next: it stays.
  Playback paused{PlaybackSchedule(vsyncs)};
  paused.Step(+1, start);
  paused.Replace(PlaybackSchedule(vsyncs), start);
  EXPECT_FALSE(paused.Playing());
  EXPECT_EQ(paused.At(start).frame, 1u);
  paused.Replace(PlaybackSchedule(longer), start);
  EXPECT_EQ(paused.At(start).tick, 2);
  EXPECT_EQ(paused.At(start).frame, 0u);
}

}  // namespace
}  // namespace tavrin
