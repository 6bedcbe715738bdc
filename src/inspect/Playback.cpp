#include "inspect/Playback.h"

#include <algorithm>
#include <utility>

#include "output/AniTiming.h"

namespace tavrin {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// a mod b for b > 0, never negative.
std::int64_t Modulo(std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }

}  // namespace

Playback::Time TickToTime(std::int64_t tick) {
  const std::int64_t scaled = tick * kNanosecondsPerSecond;
  return Playback::Time((scaled >= 0 ? scaled + kTicksPerSecond - 1 : scaled) / kTicksPerSecond);
}

std::int64_t TimeToTick(Playback::Time time) {
  const std::int64_t scaled = time.count() * kTicksPerSecond;
  return scaled >= 0 ? scaled / kNanosecondsPerSecond
                     : -((-scaled + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond);
}

Playback::Playback(PlaybackSchedule schedule) : schedule_(std::move(schedule)) {}

std::int64_t Playback::TicksSinceStart(Time now) const { return TimeToTick(now - origin_); }

Playback::Position Playback::At(Time now) const {
  if (!playing_) return {pausedTick_, pausedFrame_, false};
  const std::int64_t end = schedule_.EndTick();
  std::int64_t tick = std::max<std::int64_t>(TicksSinceStart(now), 0);
  if (looping_) {
    tick = Modulo(tick, end);
  } else if (tick >= end) {
    const std::size_t last = schedule_.FrameCount() - 1;
    return {schedule_.StartTick(last), last, true};
  }
  return {tick, schedule_.FrameAt(tick), false};
}

void Playback::Play(Time now) {
  if (playing_) return;
  // Once the last frame's hold is over, playing starts the animation again.
  origin_ = now - TickToTime(ended_ ? 0 : pausedTick_);
  playing_ = true;
  ended_ = false;
}

void Playback::Pause(Time now) {
  if (!playing_) return;
  const Position p = At(now);
  pausedTick_ = p.tick;
  pausedFrame_ = p.frame;
  playing_ = false;
  ended_ = p.ended;
}

void Playback::TogglePlay(Time now) {
  if (playing_) {
    Pause(now);
  } else {
    Play(now);
  }
}

void Playback::Step(int direction, Time now) {
  Pause(now);
  const auto count = static_cast<std::int64_t>(schedule_.FrameCount());
  std::int64_t frame = static_cast<std::int64_t>(pausedFrame_) + direction;
  frame = looping_ ? Modulo(frame, count) : std::clamp<std::int64_t>(frame, 0, count - 1);
  pausedFrame_ = static_cast<std::size_t>(frame);
  pausedTick_ = schedule_.StartTick(pausedFrame_);
  ended_ = false;
}

void Playback::SetLooping(bool looping, Time now) {
  if (looping == looping_) return;
  // Keep the frame on screen where it is: the clock goes on from its tick.
  const Position p = At(now);
  looping_ = looping;
  if (playing_) origin_ = now - TickToTime(p.tick);
}

void Playback::Replace(PlaybackSchedule schedule, Time now) {
  const Position p = At(now);
  schedule_ = std::move(schedule);
  const std::size_t last = schedule_.FrameCount() - 1;
  const bool shorter = p.tick >= schedule_.EndTick();
  const std::int64_t tick = shorter ? schedule_.StartTick(last) : p.tick;
  if (playing_) {
    // The same moment within the tick, so the next frame comes due exactly
    // when it would have.
    const Time elapsed = now - origin_;
    const Time intoTick = shorter ? Time(0) : elapsed - TickToTime(TimeToTick(elapsed));
    origin_ = now - TickToTime(tick) - intoTick;
    return;
  }
  // A frame stepped to keeps its place, also one on screen for no tick.
  pausedTick_ = tick;
  const bool frameStays = !shorter && pausedFrame_ <= last && schedule_.StartTick(pausedFrame_) == tick;
  pausedFrame_ = frameStays ? pausedFrame_ : schedule_.FrameAt(tick);
  ended_ = ended_ && pausedFrame_ == last;
}

std::optional<Playback::Time> Playback::UntilNextChange(Time now) const {
  if (!playing_) return std::nullopt;
  const Position p = At(now);
  if (p.ended) return std::nullopt;
  // The next frame start after this tick, or the end of the pass.
  std::size_t next = p.frame + 1;
  while (next < schedule_.FrameCount() && schedule_.StartTick(next) <= p.tick) ++next;
  const std::int64_t changeTick = next < schedule_.FrameCount() ? schedule_.StartTick(next) : schedule_.EndTick();
  const std::int64_t passStart = TicksSinceStart(now) - p.tick;  // whole passes already played, in ticks
  return origin_ + TickToTime(passStart + changeTick) - now;
}

std::optional<Playback::Time> Playback::FrameDueAt(Time now) const {
  if (!playing_) return std::nullopt;
  const Position p = At(now);
  if (p.ended) return std::nullopt;
  const std::int64_t passStart = TicksSinceStart(now) - p.tick;
  return origin_ + TickToTime(passStart + schedule_.StartTick(p.frame));
}

}  // namespace tavrin
