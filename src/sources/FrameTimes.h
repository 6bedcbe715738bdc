#pragma once
// A timed source's frame times from its stored timestamps. Containers store
// each frame's time as a whole number of time-base units, rounded: Matroska
// keeps milliseconds, so the second frame of a 30 frames/s clip reads 33 ms,
// a little before the 1/30 s it stands for. Where the stream declares a
// constant rate and every timestamp agrees with it within that rounding, the
// frames' times are taken from the rate itself, exactly; otherwise each time
// is the stored one moved by the rounding's bias, so a frame meant to start
// on a boundary that was stored just before it still starts on it.
#include <cstdint>
#include <span>
#include <vector>

#include "sources/TimedSource.h"

namespace tavrin {

// One frame's stored timestamp and duration, in time-base units.
struct FrameStamp {
  std::int64_t pts = 0;
  std::int64_t duration = 0;  // 0: not stored
};

// How a stream's timestamps relate to the true times.
struct StampRounding {
  Seconds timeBase;                    // the length of one unit
  std::vector<Seconds> declaredRates;  // frames per second the stream declares, tried in order
  Seconds agreement;                   // how far a stored time may lie from the true one
  Seconds bias;                        // added to a stored time when the rate does not fit
};

// The rounding of containers that store each time to the nearest unit, of
// Matroska (whose muxers round or cut to the millisecond) and of formats
// whose stored delays are the exact times (GIF, APNG, WebP).
StampRounding NearestUnitRounding(Seconds timeBase, std::vector<Seconds> declaredRates);
StampRounding MatroskaRounding(Seconds timeBase, std::vector<Seconds> declaredRates);
StampRounding ExactStamps(Seconds timeBase);

struct FrameTimes {
  std::vector<Seconds> times;  // from the first frame's time, which is 0
  Seconds duration;            // the end of the last frame
};

// stamps in presentation order (sorted by pts), at least one.
FrameTimes CorrectFrameTimes(std::span<const FrameStamp> stamps, const StampRounding& rounding);

// Exact comparisons of times.
bool operator<(const Seconds& a, const Seconds& b);
bool operator==(const Seconds& a, const Seconds& b);

}  // namespace tavrin
