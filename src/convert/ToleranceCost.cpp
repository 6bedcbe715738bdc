/*
 * Adds up the file's length frame by frame, at the run's tolerance, for the exact conversion and,
 * for a fit, at every tolerance, then words the result for the user. Frame 0 sets the totals and
 * later frames add to them, so it must come first. Choosing a fitting tolerance only looks through
 * these sums and encodes nothing.
 */
#include "convert/ToleranceCost.h"

#include <algorithm>

#include "common/Text.h"
#include "common/Translate.h"
#include "output/AniFormat.h"

namespace tavrin {

void ToleranceTally::Add(int index, const EncodedFrame& frame, std::uint64_t dataStart) {
  const auto k = static_cast<std::size_t>(index);
  if (index == 0) {
    // Frame 0 counts the same in every total, whatever the tolerance, together with the bytes
    // before the frames' data.
    fileBytes_ = exactBytes_ = dataStart + StoredBytes({.Size = frame.CompSize}, 0);
    bytesAt_.fill(fileBytes_);
    return;
  }
  fileBytes_ += StoredBytes({.Size = frame.WordCount}, k);
  exactBytes_ += StoredBytes({.Size = frame.Cost.exactWords}, k);
  if (byTolerance_ && frame.WordsByTolerance.size() == bytesAt_.size()) {
    for (std::size_t t = 0; t < bytesAt_.size(); ++t)
      bytesAt_[t] += StoredBytes({.Size = frame.WordsByTolerance[t]}, k);
  }
  // Exact frames stay out of the list, so an empty list means that nothing was lost.
  if (frame.Cost.squaredSteps != 0) losses_.push_back({index, FramePsnr(frame.Cost.squaredSteps, frame.PixelCount)});
}

std::vector<FrameLoss> ToleranceTally::WorstFrames(std::size_t count) const {
  std::vector<FrameLoss> worst = losses_;
  const std::size_t kept = std::min(count, worst.size());
  // Only the first kept entries are put in order. The index breaks ties because partial_sort does
  // not keep equal elements in their order.
  std::partial_sort(
      worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(kept), worst.end(),
      [](const FrameLoss& a, const FrameLoss& b) { return a.psnr != b.psnr ? a.psnr < b.psnr : a.index < b.index; });
  worst.resize(kept);
  return worst;
}

std::optional<FrameLoss> ToleranceTally::Worst() const {
  const std::vector<FrameLoss> worst = WorstFrames(1);
  if (worst.empty()) return std::nullopt;
  return worst.front();
}

std::optional<int> ToleranceTally::LeastFitting(int floor, std::uint64_t maxBytes) const {
  // Going upwards makes the first fit the least one. A negative floor becomes 0, since t indexes
  // the totals; a floor above kToleranceMax finds nothing.
  for (int t = std::max(floor, 0); t <= kToleranceMax; ++t) {
    if (FileBytesAt(t) <= maxBytes) return t;
  }
  return std::nullopt;
}

std::string FitRestartLine(int tolerance) {
  return FormatText(Tr("The file would not fit: the frames again with tolerance %1."), tolerance);
}

std::string ToleranceCostText(const ToleranceTally& tally, std::optional<std::uint64_t> fitBudget) {
  std::string text;
  if (fitBudget) {
    text = tally.Tolerance() == 0 ? FormatText(Tr("Fit within %1 bytes: the exact conversion fits (%2 bytes)."),
                                               *fitBudget, tally.FileBytes())
                                  : FormatText(Tr("Fit within %1 bytes: tolerance %2 chosen (%3 bytes)."), *fitBudget,
                                               tally.Tolerance(), tally.FileBytes());
  }
  if (tally.Tolerance() == 0) return text;
  if (!text.empty()) text += "\r\n";
  const std::uint64_t exact = tally.ExactFileBytes();
  // The lengths are unsigned, so a file longer than the exact one must give 0 here instead of
  // wrapping: 1200 against 1000 bytes shows 120 % and 0 saved.
  const std::uint64_t saved = exact > tally.FileBytes() ? exact - tally.FileBytes() : 0;
  const std::string percent = Format(
      "%.0f %%", exact == 0 ? 100.0 : 100.0 * static_cast<double>(tally.FileBytes()) / static_cast<double>(exact));
  text += FormatText(Tr("Tolerance %1: %2 bytes, %3 of the exact %4 bytes (%5 bytes saved)."), tally.Tolerance(),
                     tally.FileBytes(), percent, exact, saved);
  const std::optional<FrameLoss> worst = tally.Worst();
  text += "\r\n";
  text += worst ? FormatText(Tr("Worst frame: %1, %2 dB PSNR against the exact conversion."), worst->index,
                             Format("%.1f", worst->psnr))
                : std::string(Tr("Every frame is exact: no pixel was within the tolerance."));
  return text;
}

}  // namespace tavrin
