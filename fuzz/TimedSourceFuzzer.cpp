// Feeds arbitrary bytes to the timed sources' decoding glue as the run uses
// it: the content check, the probe of headers and timestamps, then the
// decode of the first frames scaled to the screen. Each must succeed or raise
// a tavrin::Error, never crash, hang or allocate without bound. The readers
// take a path, so each input is written to a scratch file first.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "sources/SourceFormats.h"
#include "sources/TimedSource.h"

namespace {

const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavrin-fuzz-" + std::to_string(getpid()) + ".bin");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each frame is a full decode, so only the first few are decoded; frames
  // too large for the fuzzer's memory limit stop after the probe, which has
  // already passed them through every check before the decoder.
  constexpr int kFramesDecoded = 8;
  constexpr std::int64_t kDecodedPixels = std::int64_t{1} << 20;
  const auto bytes = std::as_bytes(std::span(data, size));
  tavrin::FindSourceFormat(bytes.first(std::min(bytes.size(), tavrin::kFrameHeadBytes)));
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const tavrin::TimedSourceInfo info = tavrin::ProbeTimedSource(ScratchFile());
    if (std::int64_t{info.width} * info.height > kDecodedPixels) return 0;
    tavrin::TimedSourceDecoder decoder(ScratchFile(), tavrin::FrameScaling::ToScreenWidth);
    tavrin::Raster raster;
    for (int k = 0; k < kFramesDecoded && decoder.Next(raster); ++k) {
    }
  } catch (const tavrin::Error&) {
  }
  return 0;
}
