#pragma once
// The player's state: playing or paused, looping or not, and which frame is
// on screen, all as functions of a monotonic clock the front end reads. The
// position is always computed from the moment playback (re)started, never by
// adding up timer intervals, so it cannot drift however late the front end's
// timer fires.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "inspect/PlaybackSchedule.h"

namespace tavrin {

class Playback {
 public:
  // Time on the front end's monotonic clock, from any fixed origin.
  using Time = std::chrono::nanoseconds;

  struct Position {
    std::int64_t tick = 0;  // ticks since the start of the pass
    std::size_t frame = 0;  // the frame on screen
    bool ended = false;     // not looping, and the last frame's hold is over
  };

  // Starts paused on frame 0, looping.
  explicit Playback(PlaybackSchedule schedule);

  const PlaybackSchedule& Schedule() const { return schedule_; }
  bool Playing() const { return playing_; }
  bool Looping() const { return looping_; }

  Position At(Time now) const;

  // Plays from where it is paused; from the start when it paused because it
  // ended.
  void Play(Time now);
  // Keeps the position on screen at now.
  void Pause(Time now);
  void TogglePlay(Time now);
  // Pauses and shows the next (+1) or previous (-1) frame, also one that is
  // never on screen while playing; wraps around when looping.
  void Step(int direction, Time now);
  void SetLooping(bool looping, Time now);

  // The animation was replaced by another: playing or paused, looping or
  // not, it goes on from the same tick of the pass, or from the start of the
  // new last frame when the new pass ends before that tick.
  void Replace(PlaybackSchedule schedule, Time now);

  // How long from now until a different frame comes on screen or the pass
  // ends; none while paused.
  std::optional<Time> UntilNextChange(Time now) const;

  // When the frame on screen at now came due: the first moment of its first
  // tick in this pass. None while paused or once the pass has ended.
  std::optional<Time> FrameDueAt(Time now) const;

 private:
  std::int64_t TicksSinceStart(Time now) const;

  PlaybackSchedule schedule_;
  bool playing_ = false;
  bool looping_ = true;
  Time origin_{0};               // while playing: when tick 0 of this pass began
  std::int64_t pausedTick_ = 0;  // while paused
  std::size_t pausedFrame_ = 0;
  bool ended_ = false;  // paused because the last frame's hold was over
};

// The first moment of a tick: ticks are 1/60 s, rounded up to whole
// nanoseconds, so the tick computed back from that moment is the same tick.
Playback::Time TickToTime(std::int64_t tick);
// The tick a moment falls in.
std::int64_t TimeToTick(Playback::Time time);

}  // namespace tavrin
