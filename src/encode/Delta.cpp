#include "encode/Delta.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "encode/B15.h"
#include "encode/RowKernels.h"

namespace tavrin {

namespace {

// The first index from `from` on whose flag equals `wanted` (0 or 1), or
// `end` when there is none. Looks at eight flags at a time, so long stretches
// of equal or of changed pixels are crossed quickly.
std::size_t FindFlag(const std::uint8_t* flags, std::size_t from, std::size_t end, std::uint8_t wanted) {
  const std::uint64_t flip = wanted ? 0 : 0x0101010101010101u;  // turns the wanted flags into 1s
  std::size_t i = from;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, flags + i, 8);
    if (const std::uint64_t hits = chunk ^ flip) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < end && flags[i] != wanted) ++i;
  return i;
}

// Sequential writer of one stream; the caller has checked that words holds a
// word per pixel, which no stream exceeds.
class StreamWriter {
 public:
  explicit StreamWriter(std::uint16_t* words) : words_(words) {}

  void AddEqual(std::size_t pixels) { run_ += pixels; }

  void AddChanged(const std::uint16_t* pixelWords, std::size_t pixels) {
    FlushRun();
    std::memcpy(words_ + count_, pixelWords, pixels * sizeof(std::uint16_t));
    count_ += pixels;
  }

  void FlushRun() {
    // A frame is at most 49152 pixels, so one split suffices there; the loop
    // keeps larger rasters correct too.
    while (run_ > kRunWordMax) {
      words_[count_++] = kRunWordMax;
      run_ -= kRunWordMax;
    }
    if (run_ > 0) words_[count_++] = static_cast<std::uint16_t>(run_);
    run_ = 0;
  }

  std::size_t Count() const { return count_; }

 private:
  std::uint16_t* words_;
  std::size_t count_ = 0;
  std::size_t run_ = 0;
};

// Adds one row to the stream, alternating stretches of equal and of changed
// pixels as the flags give them; rowWords holds the b15 words of the row.
void EncodeRow(const std::uint16_t* rowWords, const std::uint8_t* changed, std::size_t width, StreamWriter& out) {
  std::size_t x = 0;
  while (x < width) {
    const std::size_t first = FindFlag(changed, x, width, 1);
    out.AddEqual(first - x);
    if (first == width) return;
    const std::size_t end = FindFlag(changed, first, width, 0);
    out.AddChanged(rowWords + first, end - first);
    x = end;
  }
}

}  // namespace

void BitmapToB15Diff(const Raster& raster, std::span<std::uint16_t> words, const Raster& reference,
                     std::int32_t& count) {
  // A raster is 24 bits per pixel by construction, so the "not 24bit" refusal has no path here.
  RequireWordPerPixel(raster, words.size(), "Delta encoding");
  if (reference.Width() < raster.Width()) {
    throw Error("Delta encoding: the reference frame is " + std::to_string(reference.Width()) +
                " pixels wide, narrower than the " + std::to_string(raster.Width()) + " pixels of the frame");
  }
  const auto width = static_cast<std::size_t>(raster.Width());
  // Packing and comparing whole rows keeps both loops in full vectors; the
  // stream then takes the changed stretches of the packed row.
  std::vector<std::uint8_t> changed(width);
  std::vector<std::uint16_t> rowWords(width);
  StreamWriter out(words.data());
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* bgr = raster.ScanLine(y).data();
    row::PackAndMarkChanged(bgr, reference.ScanLine(y).data(), width, rowWords.data(), changed.data());
    EncodeRow(rowWords.data(), changed.data(), width, out);
  }
  out.FlushRun();
  count = static_cast<std::int32_t>(out.Count());
}

}  // namespace tavrin
