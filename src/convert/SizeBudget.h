#pragma once
// A budget of bytes for splash.ani: a conversion whose file would be larger
// fails before it replaces anything, naming the total and the frames that
// cost the most.
#include <cstdint>
#include <vector>

#include "common/Error.h"
#include "settings/RunState.h"

namespace tavrin {

// What one frame adds to the file: its table entry and its data.
struct FrameCost {
  int index = 0;
  std::uint64_t bytes = 0;
};

// The frames by cost, costliest first (equal costs in frame order); at most
// count of them.
std::vector<FrameCost> CostliestFrames(const TSplash& splash, std::size_t count);

// The file would be larger than the budget. The message names the total, the
// budget and the five costliest frames (number, file, bytes), one per line.
class OverBudgetError : public Error {
 public:
  using Error::Error;
};

// The length of splash.ani with these table entries: header, table, data.
std::uint64_t AniFileBytes(const TSplash& splash);

// Throws OverBudgetError when the file would be longer than maxBytes (0: no
// budget). splash holds every frame's table entry.
void CheckSizeBudget(const TSplash& splash, std::uint64_t maxBytes);

}  // namespace tavrin
