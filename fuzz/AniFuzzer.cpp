// Feeds arbitrary bytes to the splash.ani reader: it must check every frame,
// count the pixels every delta stream sets (the report's heat map) and decode
// the first few, or raise an AniFormatError, never crash or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "inspect/AniReport.h"
#include "output/AniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoding is a full frame of work per frame; checking is proportional to
  // the frame's data, so every frame is checked and only a few are decoded.
  constexpr std::size_t kFramesDecoded = 8;
  try {
    tavrin::AniReader reader(std::as_bytes(std::span(data, size)), "fuzz.ani");
    int rows = 0;
    for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
      reader.CheckFrame(k);
      rows = std::max(rows, reader.Entry(k).pixelCount / tavrin::kScreenWidth);
    }
    tavrin::CountChangesFromKeyFrame(reader, rows);
    std::vector<std::uint16_t> pixels;
    for (std::size_t k = 0; k < reader.FrameCount() && k < kFramesDecoded; ++k) reader.DecodeFrame(k, pixels);
  } catch (const tavrin::AniFormatError&) {
  }
  return 0;
}
