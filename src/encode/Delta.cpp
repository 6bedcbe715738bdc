#include "encode/Delta.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "encode/B15.h"
#include "encode/RowKernels.h"

namespace tavrin {

namespace {

// Stretches are copied in pieces of this many words, which may write past
// the stretch's end into words not yet written; only when the word buffer
// has room for that.
constexpr std::size_t kCopyPiece = 32;

// Sequential writer of one stream; the caller has checked that words holds a
// word per pixel, which no stream exceeds. Pixels are numbered across the
// whole frame, row after row.
class StreamWriter {
 public:
  explicit StreamWriter(std::span<std::uint16_t> words) : words_(words.data()), capacity_(words.size()) {}

  // Pixels first .. first + pixels - 1 changed, all pixels since the last
  // changed stretch are equal; pixelWords holds the stretch's words and may be
  // read up to a whole piece past its end.
  void AddChanged(std::size_t first, const std::uint16_t* pixelWords, std::size_t pixels) {
    WriteRun(first - equalFrom_);
    equalFrom_ = first + pixels;
    std::uint16_t* out = words_ + count_;
    if (count_ + pixels + kCopyPiece <= capacity_) {
      std::size_t i = 0;
      do {
        std::memcpy(out + i, pixelWords + i, kCopyPiece * sizeof(std::uint16_t));
        i += kCopyPiece;
      } while (i < pixels);
    } else {
      std::memcpy(out, pixelWords, pixels * sizeof(std::uint16_t));
    }
    count_ += pixels;
  }

  // Ends the stream after the frame's last pixel.
  void Finish(std::size_t pixels) {
    // A frame ending in a changed pixel may have filled the buffer.
    if (pixels > equalFrom_) WriteRun(pixels - equalFrom_);
    equalFrom_ = pixels;
  }

  std::size_t Count() const { return count_; }

 private:
  // The run word(s) of `run` equal pixels, none for 0. There is room for a
  // word: a run word stands for at least one pixel, and a run of 0 is
  // followed by a changed pixel.
  void WriteRun(std::size_t run) {
    // A frame is at most 49152 pixels, so one split suffices there; the loop
    // keeps larger rasters correct too.
    while (run > kRunWordMax) [[unlikely]] {
        words_[count_++] = kRunWordMax;
        run -= kRunWordMax;
      }
    words_[count_] = static_cast<std::uint16_t>(run);
    count_ += run != 0;
  }

  std::uint16_t* words_;
  std::size_t capacity_;
  std::size_t count_ = 0;
  std::size_t equalFrom_ = 0;  // the first pixel of the current run of equal pixels
};

// Appends to edges the positions (base + bit index) of the set bits of bits,
// lowest first, and returns the new end. Four entries are written whatever
// the count, the unused ones at the new end, so edges needs one spare entry;
// most mask words have no more than four set bits and take no branch.
std::size_t AppendBitPositions(std::uint64_t bits, std::uint32_t base, std::uint32_t* edges, std::size_t end) {
  for (int k = 0; k < 4; ++k) {
    edges[end] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    end += bits != 0;
    bits &= bits - 1;
  }
  while (bits != 0) {
    edges[end++] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  return end;
}

// Lists where the row's changed stretches start and end: entries 2k and
// 2k + 1 are the first changed pixel of stretch k and the pixel after its
// last. Returns the number of entries. edges holds width + 2 entries.
std::size_t FindStretches(const std::uint64_t* changed, std::size_t width, std::uint32_t* edges) {
  std::size_t end = 0;
  std::uint64_t previousLast = 0;  // whether the pixel before the mask word changed
  for (std::size_t i = 0; i < row::MaskWordsFor(width); ++i) {
    const std::uint64_t c = changed[i];
    end = AppendBitPositions(c ^ (c << 1 | previousLast), static_cast<std::uint32_t>(i * row::kMaskPixels), edges, end);
    previousLast = c >> 63;
  }
  // A stretch reaching the row's end is closed by the 0 bits after the row in
  // the last mask word, unless the row fills it.
  edges[end] = static_cast<std::uint32_t>(width);
  return end + previousLast;
}

}  // namespace

namespace {

void RequireReferenceFor(const Raster& raster, const Raster& reference) {
  if (reference.Width() < raster.Width()) {
    throw Error(FormatText(Tr("Delta encoding: the reference frame is %1 pixels wide, narrower than the %2 pixels of "
                              "the frame"),
                           reference.Width(), raster.Width()));
  }
}

// Counts the words a StreamWriter would write for the same stretches.
class StreamCounter {
 public:
  void AddChanged(std::size_t first, std::size_t pixels) {
    count_ += RunWords(first - equalFrom_) + pixels;
    equalFrom_ = first + pixels;
  }
  void Finish(std::size_t pixels) {
    if (pixels > equalFrom_) count_ += RunWords(pixels - equalFrom_);
  }
  std::size_t Count() const { return count_; }

 private:
  static std::size_t RunWords(std::size_t run) { return (run + kRunWordMax - 1) / kRunWordMax; }
  std::size_t count_ = 0;
  std::size_t equalFrom_ = 0;
};

// The stream of raster against reference, each row's words and change mask
// made by markRow(bgr, referenceBgr, width, rowWords, changed); onRow(y,
// rowStart) follows each row's mask. Returns the stream's length.
template <typename MarkRow, typename OnRow>
std::int32_t EncodeRows(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                        MarkRow&& markRow, OnRow&& onRow) {
  RequireWordPerPixel(raster, words.size(), TrNoop("Delta encoding"));
  RequireReferenceFor(raster, reference);
  const auto width = static_cast<std::size_t>(raster.Width());
  // Each row is packed and compared whole, in full vectors; the stream then
  // takes the changed stretches of the packed row. The row's words have a
  // piece of slack for the copies.
  std::vector<std::uint64_t> changed(row::MaskWordsFor(width));
  std::vector<std::uint16_t> rowWords(width + kCopyPiece);
  std::vector<std::uint32_t> edges(width + 2);
  StreamWriter out(words);
  std::size_t rowStart = 0;
  for (int y = 0; y < raster.Height(); ++y, rowStart += width) {
    markRow(raster.ScanLine(y).data(), reference.ScanLine(y).data(), width, rowWords.data(), changed.data());
    const std::size_t edgeCount = FindStretches(changed.data(), width, edges.data());
    for (std::size_t k = 0; k < edgeCount; k += 2) {
      out.AddChanged(rowStart + edges[k], rowWords.data() + edges[k], edges[k + 1] - edges[k]);
    }
    onRow(rowStart);
  }
  out.Finish(rowStart);
  return static_cast<std::int32_t>(out.Count());
}

}  // namespace

void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                     std::int32_t& count) {
  count = EncodeRows(raster, words, reference, row::PackAndMarkChanged, [](std::size_t) {});
}

void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference, std::int32_t& count,
                     int tolerance, DeltaCost& cost) {
  if (tolerance <= 0) {
    BitmapToB15Diff(raster, words, reference, count);
    cost = {.exactWords = count, .squaredSteps = 0};
    return;
  }
  // The exact stream is counted beside the one written, from the mask of
  // every differing pixel.
  const auto width = static_cast<std::size_t>(raster.Width());
  std::vector<std::uint64_t> differs(row::MaskWordsFor(width));
  std::vector<std::uint32_t> edges(width + 2);
  StreamCounter exact;
  std::uint64_t squaredSteps = 0;
  const auto limit = static_cast<unsigned>(std::min(tolerance, kToleranceMax));
  count = EncodeRows(
      raster, words, reference,
      [&](const std::uint8_t* bgr, const std::uint8_t* referenceBgr, std::size_t n, std::uint16_t* rowWords,
          std::uint64_t* changed) {
        squaredSteps += row::PackAndMarkBeyond(bgr, referenceBgr, n, limit, rowWords, changed, differs.data());
      },
      [&](std::size_t rowStart) {
        const std::size_t edgeCount = FindStretches(differs.data(), width, edges.data());
        for (std::size_t k = 0; k < edgeCount; k += 2) exact.AddChanged(rowStart + edges[k], edges[k + 1] - edges[k]);
      });
  exact.Finish(width * static_cast<std::size_t>(std::max(raster.Height(), 0)));
  cost = {.exactWords = static_cast<std::int32_t>(exact.Count()), .squaredSteps = squaredSteps};
}

namespace {

// The stream's length at every tolerance t, over the pixels' levels
// (row::PixelLevels) in stream order: a pixel word for each pixel of level
// above t, and a run word per 32767 pixels, begun, of each run of pixels of
// level t or less between them. In one pass, whatever the number of
// tolerances: the pixel that ends runs ends them at every tolerance below its
// level at once. The open runs are kept as a stack of the pixels that ended
// the runs before them (the blockers), levels falling from the bottom up: the
// run open at tolerance t began after the topmost blocker of level above t. A
// pixel of level L ends the runs of every t below L and takes the place of
// the blockers of level L or less: each is met once, so the work per pixel is
// constant on average.
class LengthsByTolerance {
 public:
  LengthsByTolerance() { blockers_.push_back({kLevels, -1}); }

  void Add(std::uint8_t level, std::int64_t position) {
    if (level == 0) return;  // kept at every tolerance: the runs go on
    pixelWords_[0] += 1;     // a pixel word at every tolerance below level
    pixelWords_[level] -= 1;
    int from = 0;  // the tolerances below from are done
    while (blockers_.back().level <= level) {
      CloseRuns(from, blockers_.back().level, position - blockers_.back().position - 1);
      from = blockers_.back().level;
      blockers_.pop_back();
    }
    CloseRuns(from, level, position - blockers_.back().position - 1);
    blockers_.push_back({level, position});
  }

  // After the last pixel, at position end: its open runs close.
  std::array<std::int32_t, kToleranceMax + 1> Finish(std::int64_t end) {
    int from = 0;
    while (!blockers_.empty()) {
      CloseRuns(from, blockers_.back().level, end - blockers_.back().position - 1);
      from = blockers_.back().level;
      blockers_.pop_back();
    }
    std::array<std::int32_t, kToleranceMax + 1> words{};
    std::int64_t pixels = 0, runs = 0;
    for (std::size_t t = 0; t < words.size(); ++t) {
      pixels += pixelWords_[t];
      runs += runWords_[t];
      words[t] = static_cast<std::int32_t>(pixels + runs);
    }
    return words;
  }

 private:
  static constexpr int kLevels = kToleranceMax + 1;

  struct Blocker {
    int level;
    std::int64_t position;
  };

  // The runs of `length` pixels open at tolerances from .. to - 1 end.
  void CloseRuns(int from, int to, std::int64_t length) {
    if (from >= to || length <= 0) return;
    const std::int64_t words = (length + kRunWordMax - 1) / kRunWordMax;
    runWords_[static_cast<std::size_t>(from)] += words;
    runWords_[static_cast<std::size_t>(to)] -= words;
  }

  // Both as differences: tolerance t's count is the sum of entries 0 .. t.
  std::array<std::int64_t, kLevels + 1> pixelWords_{};
  std::array<std::int64_t, kLevels + 1> runWords_{};
  std::vector<Blocker> blockers_;
};

}  // namespace

std::array<std::int32_t, kToleranceMax + 1> DeltaWordsByTolerance(const Raster& raster, const Raster& reference) {
  static_assert(row::kToleranceCount == kToleranceMax + 1);
  RequireReferenceFor(raster, reference);
  const auto width = static_cast<std::size_t>(raster.Width());
  std::vector<std::uint8_t> levels(width);
  LengthsByTolerance lengths;
  std::int64_t position = 0;
  for (int y = 0; y < raster.Height(); ++y) {
    row::PixelLevels(raster.ScanLine(y).data(), reference.ScanLine(y).data(), width, levels.data());
    for (std::size_t x = 0; x < width; ++x, ++position) lengths.Add(levels[x], position);
  }
  return lengths.Finish(position);
}

double FramePsnr(std::uint64_t squaredSteps, std::int64_t pixels) {
  if (squaredSteps == 0 || pixels <= 0) return std::numeric_limits<double>::infinity();
  const double peak = 255.0 * 255.0 * 3.0 * static_cast<double>(pixels);
  return 10.0 * std::log10(peak / (64.0 * static_cast<double>(squaredSteps)));
}

void KeepReferencePixels(Raster& raster, const Raster& reference, int tolerance) {
  if (tolerance <= 0) return;
  RequireReferenceFor(raster, reference);
  const auto width = static_cast<std::size_t>(raster.Width());
  const auto limit = static_cast<unsigned>(std::min(tolerance, kToleranceMax));
  for (int y = 0; y < raster.Height(); ++y) {
    std::uint8_t* bgr = raster.ScanLine(y).data();
    const std::uint8_t* referenceBgr = reference.ScanLine(y).data();
    for (std::size_t x = 0; x < 3 * width; x += 3) {
      if (row::PixelSteps(bgr + x, referenceBgr + x) <= limit) std::memcpy(bgr + x, referenceBgr + x, 3);
    }
  }
}

}  // namespace tavrin
