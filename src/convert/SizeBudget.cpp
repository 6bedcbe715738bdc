/*
 * Works out the length of splash.ani from the sizes in the screens' table entries and refuses a
 * run that exceeds its budget. The total and the per-frame costs both rest on DataBytes, so the
 * frames listed in the error are measured as the total is.
 */
#include "convert/SizeBudget.h"

#include <algorithm>
#include <string>

#include "common/Translate.h"
#include "output/AniFormat.h"

namespace tavrin {
namespace {

constexpr std::size_t kFramesNamed = 5;

std::uint64_t DataBytes(const TSplashScreen& screen, std::size_t index) {
  // Frame 0 has its size in CompSize, later frames in WordCount, so the screen's position must be
  // passed along.
  return StoredBytes({.size = index == 0 ? screen.CompSize : screen.WordCount}, index);
}

}  // namespace

std::vector<FrameCost> CostliestFrames(const TSplash& splash, std::size_t count) {
  std::vector<FrameCost> costs;
  costs.reserve(splash.Screens.size());
  for (std::size_t i = 0; i < splash.Screens.size(); ++i) {
    const int index = static_cast<int>(i);
    costs.push_back({index, kTableEntrySize + DataBytes(splash.Screens[i], i)});
  }
  const std::size_t kept = std::min(count, costs.size());
  // The sort is not stable, so the index settles ties: costs 900, 700, 900 with count 2 give
  // frames 0 and 2.
  std::partial_sort(costs.begin(), costs.begin() + static_cast<std::ptrdiff_t>(kept), costs.end(),
                    [](const FrameCost& a, const FrameCost& b) {
                      return a.bytes != b.bytes ? a.bytes > b.bytes : a.index < b.index;
                    });
  costs.resize(kept);
  return costs;
}

std::uint64_t AniFileBytes(const TSplash& splash) {
  std::uint64_t bytes = FrameDataStart(splash.Screens.size());
  for (std::size_t i = 0; i < splash.Screens.size(); ++i) bytes += DataBytes(splash.Screens[i], i);
  return bytes;
}

void CheckSizeBudget(const TSplash& splash, std::uint64_t maxBytes) {
  if (maxBytes == 0) return;
  const std::uint64_t fileBytes = AniFileBytes(splash);
  // A file of exactly maxBytes passes. Beyond this line the unsigned difference in the message
  // cannot wrap: 1010 against 1000 reports 10 over.
  if (fileBytes <= maxBytes) return;
  std::string message =
      FormatText(Tr("splash.ani would be %1 bytes, %2 over the budget of %3 bytes. The costliest frames:"), fileBytes,
                 fileBytes - maxBytes, maxBytes);
  for (const FrameCost& cost : CostliestFrames(splash, kFramesNamed)) {
    message += "\n  " + FormatText(Tr("frame %1 %2: %3 bytes"), cost.index,
                                   splash.FileNames[static_cast<std::size_t>(cost.index)], cost.bytes);
  }
  throw OverBudgetError(message);
}

}  // namespace tavrin
