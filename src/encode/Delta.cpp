#include "encode/Delta.h"

#include <bit>
#include <cstddef>
#include <cstring>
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

void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                     std::int32_t& count) {
  RequireWordPerPixel(raster, words.size(), TrNoop("Delta encoding"));
  if (reference.Width() < raster.Width()) {
    throw Error(FormatText(Tr("Delta encoding: the reference frame is %1 pixels wide, narrower than the %2 pixels of "
                              "the frame"),
                           reference.Width(), raster.Width()));
  }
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
    const std::uint8_t* bgr = raster.ScanLine(y).data();
    row::PackAndMarkChanged(bgr, reference.ScanLine(y).data(), width, rowWords.data(), changed.data());
    const std::size_t edgeCount = FindStretches(changed.data(), width, edges.data());
    for (std::size_t k = 0; k < edgeCount; k += 2) {
      out.AddChanged(rowStart + edges[k], rowWords.data() + edges[k], edges[k + 1] - edges[k]);
    }
  }
  out.Finish(rowStart);
  count = static_cast<std::int32_t>(out.Count());
}

}  // namespace tavrin
