/*
 * Turns one dithered frame into the 16-bit words the animation stores, either as plain b15 pixels
 * with a zlib stream of them or as a delta stream against a reference frame. Both entry points
 * start with SizeFor, which makes room for one word per pixel and clears the results of the
 * previous frame before the encoder writes.
 */
#include "convert/FrameEncoding.h"

#include <bit>
#include <cstdint>

#include "encode/B15.h"
#include "encode/Delta.h"
#include "output/AniFormat.h"

namespace tavrin {
namespace {

void SizeFor(const Raster& dithered, EncodedFrame& frame) {
  frame.PixelCount = dithered.Width() * dithered.Height();
  // Already final for a key frame; for a delta frame it is the starting value handed to
  // BitmapToB15Diff.
  frame.WordCount = frame.PixelCount;
  frame.Words.resize(static_cast<std::size_t>(frame.PixelCount));  // grows once, then keeps its storage
  frame.Compressed = {};
  frame.CompSize = 0;
  frame.Tolerance = 0;
  frame.Cost = {};
  frame.WordsByTolerance.clear();
}

// The words as the little-endian bytes the stream holds: the array itself on
// a little-endian processor, a swapped copy elsewhere.
DeflatedBlock DeflateWords(std::span<const std::uint16_t> words) {
  if constexpr (std::endian::native == std::endian::little) {
    return DeflateBuffer({reinterpret_cast<const std::uint8_t*>(words.data()), words.size_bytes()});
  } else {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size_bytes());
    for (const std::uint16_t word : words) {
      bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return DeflateBuffer(bytes);
  }
}

}  // namespace

void EncodeKeyFrame(const Raster& dithered, EncodedFrame& frame) {
  SizeFor(dithered, frame);
  BitmapToB15(dithered, frame.Words);
  frame.Compressed = DeflateWords(frame.StoredWords());
  const std::size_t size = frame.Compressed.Data ? frame.Compressed.Size : 0;
  // Rounds up to the next multiple: with an alignment of 4, 13 bytes give (13 + 3) / 4 * 4 = 16,
  // and 12 stay 12. Compressed itself keeps its unpadded size.
  frame.CompSize = static_cast<std::int32_t>((size + kKeyFrameAlignment - 1) / kKeyFrameAlignment * kKeyFrameAlignment);
}

void EncodeDeltaFrame(const Raster& dithered, const Raster& reference, EncodedFrame& frame, DeltaChoice choice) {
  SizeFor(dithered, frame);
  frame.Tolerance = choice.tolerance;
  BitmapToB15Diff(dithered, frame.Words, reference, frame.WordCount, choice.tolerance, frame.Cost);
  frame.WordsByTolerance.clear();
  if (choice.byTolerance) {
    const auto words = DeltaWordsByTolerance(dithered, reference);
    frame.WordsByTolerance.assign(words.begin(), words.end());
  }
}

}  // namespace tavrin
