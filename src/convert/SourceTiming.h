#pragma once
// The ticks of frames that come with their own times (timed sources), when
// the settings give no SourceFPS: a frame at t seconds from the start of the
// animation is due at tick floor(60 * t), worked out exactly, with the files'
// times running on from one file to the next.
#include <cstdint>
#include <string>

#include "sources/TimedSource.h"

namespace tavrin {

class SourceClock {
 public:
  // The tick of a frame at time t from the start of the current file. Throws
  // tavrin::Error naming frameName ("clip.mkv:12") when the tick does not fit
  // in 32 bits.
  std::int32_t TickAt(Seconds t, const std::string& frameName) const;

  // The next file's times start where the current one, of this duration,
  // ends. Throws tavrin::Error naming the file when the sum of the files'
  // lengths cannot be held exactly (times in unrelated fractions of a second
  // whose common denominator outgrows 64 bits).
  void StartNextFile(Seconds duration, const std::string& fileName);

 private:
  // The start of the current file: numerator / denominator seconds, in lowest terms.
  std::int64_t startNum_ = 0;
  std::int64_t startDen_ = 1;
};

}  // namespace tavrin
