#pragma once
// What a tolerance costs a conversion, gathered frame by frame as the frames
// are written (no second pass): the file's bytes against the exact
// conversion's, and each frame's PSNR against its exact form; and, for a fit,
// the file's length at every tolerance, from which the least one within a
// budget is chosen.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/FrameEncoding.h"
#include "encode/Delta.h"

namespace tavrin {

// A frame and what the tolerance cost it.
struct FrameLoss {
  int index = 0;
  double psnr = 0;  // dB against the exact frame; infinite: no loss
};

class ToleranceTally {
 public:
  // tolerance: the run's; byTolerance: the frames come with their lengths at
  // every tolerance (a fit).
  ToleranceTally(int tolerance, bool byTolerance) : tolerance_(tolerance), byTolerance_(byTolerance) {}

  // Frame index's stored data (frame 0: its padded zlib stream), in frame
  // order; dataStart is where the frames' data begins in the file.
  void Add(int index, const EncodedFrame& frame, std::uint64_t dataStart);

  int Tolerance() const { return tolerance_; }
  std::uint64_t FileBytes() const { return fileBytes_; }
  std::uint64_t ExactFileBytes() const { return exactBytes_; }
  // The frame of least PSNR (the first of equal ones); nothing when every
  // frame is exact.
  std::optional<FrameLoss> Worst() const;
  // The frames of least PSNR, worst first, at most count; only lossy ones.
  std::vector<FrameLoss> WorstFrames(std::size_t count) const;
  // With byTolerance: the file's length at tolerance t.
  std::uint64_t FileBytesAt(int t) const { return bytesAt_[static_cast<std::size_t>(t)]; }

  // The least tolerance from floor up whose file is at most maxBytes long;
  // nothing when even kToleranceMax's is longer.
  std::optional<int> LeastFitting(int floor, std::uint64_t maxBytes) const;

 private:
  int tolerance_;
  bool byTolerance_;
  std::uint64_t fileBytes_ = 0;
  std::uint64_t exactBytes_ = 0;
  std::array<std::uint64_t, kToleranceMax + 1> bytesAt_{};
  std::vector<FrameLoss> losses_;  // the lossy frames, in frame order
};

// What a run with a tolerance shows after "Created.": the bytes saved
// against the exact conversion and the worst frame's PSNR; with a fit first
// the tolerance it chose. Empty for an exact run without a fit.
std::string ToleranceCostText(const ToleranceTally& tally, std::optional<std::uint64_t> fitBudget);

// The line a window's log and tavrin-cli -v show when a fit encodes the
// frames again with another tolerance (never in splash.log).
std::string FitRestartLine(int tolerance);

}  // namespace tavrin
