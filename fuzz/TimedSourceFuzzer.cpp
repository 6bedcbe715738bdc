// Feeds arbitrary bytes to the sources' readers as a run uses them: the
// start-up's one read that tells the file's kind from the table of formats
// and probes it (headers and timestamps for a timed source, the header for a
// still image), then the decode of a timed source's first frames scaled to
// the screen. Each must succeed or raise
// a tavrin::Error, never crash, hang or allocate without bound. The readers
// take a path, so each input is written to a scratch file first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "sources/FrameFile.h"
#include "sources/TimedSource.h"

namespace {

const std::filesystem::path& ScratchFile() {
  // The name is in every message, so it has the same length in every run.
  static const std::filesystem::path path = [] {
    std::string id = std::to_string(getpid());
    id.insert(0, 10 - id.size(), '0');
    return std::filesystem::temp_directory_path() / ("tavrin-fuzz-" + id + ".bin");
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each frame is a full decode, so only the first few are decoded; frames
  // too large for the fuzzer's memory limit stop after the probe, which has
  // already passed them through every check before the decoder.
  constexpr int kFramesDecoded = 8;
  constexpr std::int64_t kDecodedPixels = std::int64_t{1} << 20;
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    tavrin::FrameReader reader;
    reader.Open(ScratchFile());
    if (!reader.Format()->timed) return 0;
    const tavrin::TimedSourceInfo info = reader.ProbeTimed();
    if (std::int64_t{info.width} * info.height > kDecodedPixels) return 0;
    // One decoding thread: a damaged stream then fails the same way in every run.
    tavrin::TimedSourceDecoder decoder(ScratchFile(), tavrin::FrameScaling::ToScreenWidth, nullptr, 1);
    tavrin::Raster raster;
    for (int k = 0; k < kFramesDecoded && decoder.Next(raster); ++k) {
    }
  } catch (const tavrin::Error&) {
  }
  return 0;
}
