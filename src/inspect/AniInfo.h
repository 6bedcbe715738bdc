#pragma once
// What a splash.ani holds, frame by frame, and what in it is legal but likely
// a mistake: the facts behind `tavrin-cli info`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/AniReader.h"

namespace tavrin {

struct AniFrameInfo {
  std::size_t index = 0;
  std::int32_t vsync = 0;
  std::int64_t startTick = 0;         // when the frame comes on screen (PlaybackSchedule.h)
  std::optional<std::int64_t> ticks;  // how long it stays; none for the last frame
  std::int32_t rows = 0;
  std::uint64_t storedBytes = 0;
  bool key = false;               // frame 0, stored compressed; later frames are delta streams
  std::size_t changedPixels = 0;  // pixels the frame's data sets
};

struct AniSummary {
  std::uint32_t flags = 0;
  std::size_t frameCount = 0;
  std::uint64_t fileSize = 0;
  std::int64_t lastStartTick = 0;    // when the last frame comes on screen
  std::optional<double> averageFps;  // frames after the first per second, when time passes at all
  std::vector<std::string> warnings;
};

// Checks every frame of the file in order, calling onFrame (when given) for
// each. Throws AniFormatError at the first malformed frame, FileError when the
// file cannot be read.
AniSummary InspectAni(AniReader& reader, const std::function<void(const AniFrameInfo&)>& onFrame = {});

// The summary in one line, as `tavrin-cli info` prints it after the file's
// name: "40 frames, 78 ticks (1.300 s) to the last frame, ...".
std::string DescribeSummary(const AniSummary& summary);

// Where a file's bytes go. The header comes first; then each frame costs its
// table entry and its data: frame 0's compressed block (CompSize bytes), a
// later frame's delta stream (2 x WordCount bytes). Running totals start with
// the header, so the last one is the file's size.
struct AniFrameCost {
  std::size_t index = 0;
  std::int64_t startTick = 0;
  std::uint64_t dataBytes = 0;
  std::uint64_t bytes = 0;         // table entry and data
  std::uint64_t runningTotal = 0;  // the header and every frame up to this one
};

inline constexpr std::size_t kCostliestFrameCount = 10;

// Adds up frames as InspectAni describes them, in order, keeping the
// costliest ones.
class AniCostTally {
 public:
  AniFrameCost Add(const AniFrameInfo& frame);
  std::uint64_t Total() const { return total_; }
  // At most kCostliestFrameCount frames, the costliest first; of frames that
  // cost the same, the earlier first.
  const std::vector<AniFrameCost>& Costliest() const { return costliest_; }

 private:
  std::uint64_t total_ = kHeaderSize;
  std::vector<AniFrameCost> costliest_;
};

// The names of the flags that are set ("WaitForTerminate, AlreadyAllDraw"),
// or "none".
std::string FlagNames(std::uint32_t flags);

// The flags as the file holds them, in hexadecimal ("0x00000003").
std::string HexFlags(std::uint32_t flags);

}  // namespace tavrin
