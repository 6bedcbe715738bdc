// Feeds arbitrary bytes to the splash.ani reader: it must check every frame
// and decode the first few, or raise an AniFormatError, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "output/AniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoding is a full frame of work per frame; checking is proportional to
  // the frame's data, so every frame is checked and only a few are decoded.
  constexpr std::size_t kFramesDecoded = 8;
  try {
    tavrin::AniReader reader(std::as_bytes(std::span(data, size)), "fuzz.ani");
    for (std::size_t k = 0; k < reader.FrameCount(); ++k) reader.CheckFrame(k);
    std::vector<std::uint16_t> pixels;
    for (std::size_t k = 0; k < reader.FrameCount() && k < kFramesDecoded; ++k) reader.DecodeFrame(k, pixels);
  } catch (const tavrin::AniFormatError&) {
  }
  return 0;
}
