/*
 * Measures how far a lossy animation strays from its exact conversion. CompareWithExact decodes
 * both files in step and adds each pixel's squared channel error to a map kept over all frames and
 * to the frame's own sum, which becomes the PSNR that ranks the worst frames.
 */
#include "inspect/AniLoss.h"

#include <algorithm>
#include <cstdlib>

#include "common/Error.h"
#include "common/Translate.h"
#include "encode/Delta.h"
#include "output/AniFormat.h"

namespace tavrin {
namespace {

// The squared steps between two b15 words' channels.
std::uint64_t SquaredSteps(std::uint16_t a, std::uint16_t b) {
  // Words that differ by 2 in one channel and 1 in another give 4 + 1 = 5; the most is 3 x 31 x 31
  // = 2883.
  std::uint64_t sum = 0;
  for (int shift = 0; shift < 15; shift += 5) {
    const int d = ((a >> shift) & 31) - ((b >> shift) & 31);
    sum += static_cast<std::uint64_t>(d * d);
  }
  return sum;
}

}  // namespace

AniLoss CompareWithExact(AniReader& reader, AniReader& exact, std::size_t worstCount) {
  // Refusing zero frames also keeps Entry(0) below in range.
  if (reader.FrameCount() != exact.FrameCount() || reader.FrameCount() == 0) {
    throw Error(FormatText(Tr("%1 has %2 frames, %3 has %4: not the same animation."), reader.Name(),
                           reader.FrameCount(), exact.Name(), exact.FrameCount()));
  }
  AniLoss loss;
  const std::size_t canvas = static_cast<std::size_t>(std::max(reader.Entry(0).PixelCount, 0));
  loss.Rows = static_cast<int>(canvas / kScreenWidth);
  loss.SquaredSteps.assign(canvas, 0);
  std::vector<FrameLossInfo> frames;
  std::vector<std::uint16_t> shown, wanted;
  for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
    reader.DecodeFrame(k, shown);
    exact.DecodeFrame(k, wanted);
    // A frame larger than frame 0 would write past the end of the map.
    if (shown.size() != wanted.size() || shown.size() > canvas) {
      throw Error(FormatText(Tr("Frame %1 of %2 has %3 pixels, of %4 %5: not the same animation."), k, reader.Name(),
                             shown.size(), exact.Name(), wanted.size()));
    }
    std::uint64_t squared = 0;
    std::size_t pixels = 0;
    for (std::size_t p = 0; p < shown.size(); ++p) {
      const std::uint64_t s = SquaredSteps(shown[p], wanted[p]);
      loss.SquaredSteps[p] += s;
      squared += s;
      pixels += s != 0;
    }
    // An equal frame has no finite PSNR to rank.
    if (squared == 0) continue;
    ++loss.LossyFrames;
    frames.push_back({k, reader.Entry(k).VSync, FramePsnr(squared, static_cast<std::int64_t>(shown.size())), pixels});
  }
  const std::size_t kept = std::min(worstCount, frames.size());
  std::partial_sort(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(kept), frames.end(),
                    [](const FrameLossInfo& a, const FrameLossInfo& b) {
                      // partial_sort is not stable, so the index settles ties.
                      return a.Psnr != b.Psnr ? a.Psnr < b.Psnr : a.Index < b.Index;
                    });
  frames.resize(kept);
  loss.Worst = std::move(frames);
  return loss;
}

}  // namespace tavrin
