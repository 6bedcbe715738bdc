#pragma once
// A timed source's frame times from its stored timestamps. Containers store
// each frame's time as a whole number of time-base units, rounded: Matroska
// keeps milliseconds, so the second frame of a 30 frames/s clip reads 33 ms,
// a little before the 1/30 s it stands for. Where the stream declares a
// constant rate and every timestamp agrees with it within that rounding, the
// frames' times are taken from the rate itself, exactly; otherwise each time
// is the stored one moved by the rounding's bias, so a frame meant to start
// on a boundary that was stored just before it still starts on it.
//
// Every stamp comes from the file and may be anything a 64-bit field holds:
// the arithmetic is done in 128 bits within checked bounds, and stamps that
// go backwards or span more than kMaxSourceSeconds are refused, naming the
// file, before any time is formed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sources/TimedSource.h"

namespace tavrin {

// The longest span of a file's stamps, first to last frame's end: far beyond
// what 32-bit ticks at 60 a second reach (about 414 days), and small enough
// that every time below it, over a 32-bit denominator, fits in 64 bits.
inline constexpr std::int64_t kMaxSourceSeconds = std::int64_t{1} << 28;

// One frame's stored timestamp and duration, in time-base units.
struct FrameStamp {
  std::int64_t pts = 0;
  std::int64_t duration = 0;  // 0: not stored
};

// How a stream's timestamps relate to the true times. The time base and the
// rates are 32-bit fractions, as containers store them.
struct StampRounding {
  Seconds timeBase;                    // the length of one unit
  std::vector<Seconds> declaredRates;  // frames per second the stream declares, tried in order
  Seconds agreement;                   // how far a stored time may lie from the true one
  Seconds bias;                        // added to a stored time when the rate does not fit
};

// The rounding of containers that store each time to the nearest unit, of
// Matroska (whose muxers round or cut to the millisecond) and of formats
// whose stored delays are the exact times (GIF, APNG).
StampRounding NearestUnitRounding(Seconds timeBase, std::vector<Seconds> declaredRates);
StampRounding MatroskaRounding(Seconds timeBase, std::vector<Seconds> declaredRates);
StampRounding ExactStamps(Seconds timeBase);

// Delays stored in whole units with no declared rate (WebP's milliseconds):
// a constant rate's times cut or rounded to the unit (33, 33, 34 ms at 30
// frames/s) are snapped to the rate, found from the stamps themselves;
// delays that fit no rate are taken as the exact times.
StampRounding RoundedDelays(Seconds timeBase, std::span<const FrameStamp> stamps);

// The constant rate whose times every stamp and the last frame's end lie
// within one unit of, with at least one unit between frames; of the rates
// that fit, the delays' own where they are all equal, else a whole number of
// frames per second, else a whole number times 1000/1001, else the simplest
// fraction (where several fit, the frames' ticks hardly depend on the one
// chosen). None for fewer than two frames or stamps that fit no constant rate.
std::optional<Seconds> RateOfRoundedStamps(std::span<const FrameStamp> stamps, const Seconds& timeBase);

struct FrameTimes {
  std::vector<Seconds> times;  // from the first frame's time, which is 0
  Seconds duration;            // the end of the last frame
};

// stamps in presentation order, at least one. Throws tavrin::Error naming
// the file (name) when a stamp is before the one preceding it, when the
// stamps span more than kMaxSourceSeconds, or when the time base is not a
// positive 32-bit fraction.
FrameTimes CorrectFrameTimes(std::span<const FrameStamp> stamps, const StampRounding& rounding,
                             const std::string& name);

// The stamp of a frame stored with no time: one unit, or the previous
// frame's duration, after the previous frame; the largest stamp at most, so
// an absurd one is refused by CorrectFrameTimes rather than wrapped round.
std::int64_t StampAfter(const FrameStamp& previous);

// Exact comparisons of times.
bool operator<(const Seconds& a, const Seconds& b);
bool operator==(const Seconds& a, const Seconds& b);

}  // namespace tavrin
