// A build without video: FFmpeg's containers and codecs are not linked and
// the formats table has no FFmpeg row, so nothing reaches these.
#include <stdexcept>

#include "sources/FFmpegSource.h"

namespace tavrin {
namespace {

[[noreturn]] void NoVideo() { throw std::logic_error("an FFmpeg row in a build without video"); }

}  // namespace

bool ReadsFFmpegSources() { return false; }

TimedSourceInfo ProbeFFmpegSource(InputFile&, std::span<const std::byte>, const std::string&, const char*) {
  NoVideo();
}

struct FFmpegSourceFrames::Impl {};

FFmpegSourceFrames::FFmpegSourceFrames(InputFile&, std::span<const std::byte>, const std::string&, const char*,
                                       const std::atomic<bool>*, int) {
  NoVideo();
}
FFmpegSourceFrames::~FFmpegSourceFrames() = default;

bool FFmpegSourceFrames::Next(FrameConverter&, Raster&) { return false; }

std::vector<std::string> FilesFFmpegAskedFor() { return {}; }

}  // namespace tavrin
