#pragma once
// The screen's ticks of a timed source's frame times, for the frame times'
// tests.
#include <cstdint>
#include <vector>

#include "sources/FrameTimes.h"

namespace tavrin {

// The screen's tick of a time: floor(60 * t).
inline std::int64_t Tick(const Seconds& t) { return (60 * t.num) / t.den; }

inline std::vector<std::int64_t> Ticks(const FrameTimes& times) {
  std::vector<std::int64_t> ticks;
  for (const Seconds& t : times.times) ticks.push_back(Tick(t));
  return ticks;
}

}  // namespace tavrin
