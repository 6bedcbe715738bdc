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
  std::int32_t pixelCount = 0;             // width x height
  std::int32_t wordCount = 0;              // key frame: pixelCount; later frames: delta stream length
  PageAlignedVector<std::uint16_t> words;  // the first wordCount are the frame's: b15 pixels or the delta stream
  DeflatedBlock compressed;                // key frame: the zlib stream of its words, unpadded
  std::int32_t compSize = 0;               // key frame: the stream's length padded to a multiple of 4; else 0
  // A later frame's stream where it is kept outside (a previous file mapped
  // into memory, only ever written on as it is), in place of words; empty
  // for none.
  std::span<const std::uint16_t> kept;
  // A later frame encoded with a tolerance: what it cost against the exact
  // stream (with none: the exact length and no error).
  int tolerance = 0;
  DeltaCost cost;
  // When asked for: the stream's length at every tolerance; else empty.
  std::vector<std::int32_t> wordsByTolerance;

  std::span<const std::uint16_t> StoredWords() const {
    return kept.empty() ? std::span(words).first(static_cast<std::size_t>(wordCount)) : kept;
  }
  std::span<const std::uint8_t> Stream() const { return {compressed.data.get(), compressed.size}; }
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
