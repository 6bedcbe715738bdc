#pragma once
// The pixel work of one frame of the conversion run, apart from where its
// bytes go: a dithered frame becomes the words the animation stores.
#include <cstdint>
#include <span>
#include <vector>

#include "common/PageAligned.h"
#include "encode/Delta.h"
#include "encode/ZlibCompress.h"
#include "raster/Raster.h"

namespace tavrin {

// One frame in encoded form. Its buffers keep their storage from one frame to
// the next, so a converter that reuses it allocates nothing per frame.
struct EncodedFrame {
  std::int32_t PixelCount = 0;             // width x height
  std::int32_t WordCount = 0;              // key frame: PixelCount; later frames: delta stream length
  PageAlignedVector<std::uint16_t> Words;  // the first WordCount are the frame's: b15 pixels or the delta stream
  DeflatedBlock Compressed;                // key frame: the zlib stream of its words, unpadded
  std::int32_t CompSize = 0;               // key frame: the stream's length padded to a multiple of 4; else 0
  // A later frame's stream where it is kept outside (a previous file mapped
  // into memory, only ever written on as it is), in place of Words; empty
  // for none.
  std::span<const std::uint16_t> Kept;
  // A later frame encoded with a tolerance: what it cost against the exact
  // stream (with none: the exact length and no error).
  int Tolerance = 0;
  DeltaCost Cost;
  // When asked for: the stream's length at every tolerance; else empty.
  std::vector<std::int32_t> WordsByTolerance;

  std::span<const std::uint16_t> StoredWords() const {
    return Kept.empty() ? std::span(Words).first(static_cast<std::size_t>(WordCount)) : Kept;
  }
  std::span<const std::uint8_t> Stream() const { return {Compressed.Data.get(), Compressed.Size}; }
};

// Frame 0: its b15 words, deflated; it becomes the reference of every later frame.
void EncodeKeyFrame(const Raster& dithered, EncodedFrame& frame);

// How a later frame is encoded.
struct DeltaChoice {
  int tolerance = 0;         // BitmapToB15Diff's (Delta.h)
  bool byTolerance = false;  // also count the stream's length at every tolerance
};

// A later frame: its delta stream against the dithered frame 0.
void EncodeDeltaFrame(const Raster& dithered, const Raster& reference, EncodedFrame& frame, DeltaChoice choice = {});

}  // namespace tavrin
