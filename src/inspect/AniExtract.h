#pragma once
// Writes an animation out as the device shows it: every frame as a PNG and
// the whole as an animated WebP at the file's own timing. The facts behind
// `tavrin-cli extract`.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/Error.h"
#include "output/AniReader.h"

namespace tavrin {

inline constexpr char kPreviewFileName[] = "preview.webp";

// "frame0000.png": the frame's index with four digits, more when the
// animation has 10000 frames or more, so the names sort in frame order.
std::string FrameFileName(std::size_t frame, std::size_t frameCount);

// Checks the whole file first, then writes frameNNNN.png for every frame and
// preview.webp into outDir (created when missing), each file through a
// temporary that replaces it only when complete. The preview holds the last
// frame for lastFrameTicks ticks. Returns the number of PNG files. Throws
// AniFormatError or FileError.
std::size_t ExtractAni(AniReader& reader, const std::filesystem::path& outDir, std::int64_t lastFrameTicks = 1);

}  // namespace tavrin
