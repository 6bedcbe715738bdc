#pragma once
// The one shape every still image's reader has: a probe that checks the
// header and says what decoding will read, and a decode, both over the bytes
// read so far. The reader of frame files (FrameFile.h) reads those bytes; the
// table of formats (SourceFormats.h) chooses the reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "raster/Raster.h"

namespace tavrin {

// What a frame's header tells before its pixels are read.
struct FrameHeader {
  int width = 0;
  int height = 0;
  // An error can hide inside the pixel data (a run-length stream), so the
  // start-up decodes the frame to check it; otherwise the header checks and
  // the file's size already show every fault.
  bool checkByDecoding = false;
  // The bytes from the start of the file that decoding reads at most.
  std::uint64_t decodeBytes = 0;
};

// A frame's bytes as far as they were read, and the size of the whole file.
// head holds the whole file, or at least kFrameHeadBytes and then everything
// decoding reads.
struct FrameBytes {
  std::span<const std::byte> head;
  std::uint64_t fileSize = 0;
};

// Enough for every header and palette of the formats read, and for telling
// every format apart.
inline constexpr std::size_t kFrameHeadBytes = 4096;
// Read beyond what the header promises, so a stream's end marker or a last
// row's padding is never cut off.
inline constexpr std::size_t kFrameReadMargin = 4096;

// A still reader's two halves. The probe throws the reader's error (naming
// the file) for anything wrong before the pixels, and for a file too short
// for the pixels its header promises; the decode reuses raster's storage.
using StillProbe = FrameHeader (*)(FrameBytes bytes, const std::string& name);
using StillDecode = void (*)(FrameBytes bytes, const std::string& name, Raster& raster);

}  // namespace tavrin
