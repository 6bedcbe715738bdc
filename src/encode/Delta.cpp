#include "encode/Delta.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "encode/B15.h"

namespace tavrin {

namespace {

// The index of the first byte from `from` on where the rows differ, or `end`
// when none does. Compares eight bytes at a time: equal stretches are skipped
// at memory speed.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t end) {
  std::size_t i = from;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t wa;
    std::uint64_t wb;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb) {
      const std::uint64_t diff = wa ^ wb;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < end && a[i] == b[i]) ++i;
  return i;
}

// Sequential writer of one stream; the caller has checked that words holds a
// word per pixel, which no stream exceeds.
class StreamWriter {
 public:
  explicit StreamWriter(std::uint16_t* words) : words_(words) {}

  void AddEqual(std::size_t pixels) { run_ += pixels; }

  void AddPixel(const std::uint8_t* bgr) {
    FlushRun();
    words_[count_++] = PackB15Pixel(bgr);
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

void EncodeRow(const std::uint8_t* row, const std::uint8_t* ref, std::size_t width, StreamWriter& out) {
  const std::size_t bytes = width * kBytesPerPixel;
  std::size_t x = 0;
  while (true) {
    const std::size_t diffByte = FirstDifference(row, ref, x * kBytesPerPixel, bytes);
    const std::size_t changed = diffByte / kBytesPerPixel;
    out.AddEqual(changed - x);
    if (diffByte == bytes) return;
    out.AddPixel(row + changed * kBytesPerPixel);
    x = changed + 1;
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
  StreamWriter out(words.data());
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* row = raster.ScanLine(y).data();
    EncodeRow(row, reference.ScanLine(y).data(), width, out);
  }
  out.FlushRun();
  count = static_cast<std::int32_t>(out.Count());
}

}  // namespace tavrin
