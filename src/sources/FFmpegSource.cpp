/*
 * Joins the FFmpeg reader to the frame converter: a probe opens a MediaFile just for its info,
 * while FFmpegSourceFrames keeps one open inside MediaFrames and converts a frame per call.
 */
#include "sources/FFmpegSource.h"

#include "sources/FrameConverter.h"
#include "sources/MediaFrames.h"

namespace tavrin {

bool ReadsFFmpegSources() { return true; }

TimedSourceInfo ProbeFFmpegSource(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                  const char* demuxer) {
  // No cancel flag is passed for a probe.
  MediaFile media(file, head, name, demuxer, nullptr);
  return ProbeMedia(media);
}

struct FFmpegSourceFrames::Impl {
  MediaFrames frames;
};

FFmpegSourceFrames::FFmpegSourceFrames(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                       const char* demuxer, const std::atomic<bool>* cancelled, int threads)
    : impl_(std::make_unique<Impl>(
          Impl{MediaFrames(std::make_unique<MediaFile>(file, head, name, demuxer, cancelled), threads)})) {}
FFmpegSourceFrames::~FFmpegSourceFrames() = default;

bool FFmpegSourceFrames::Next(FrameConverter& converter, Raster& raster) {
  const AVFrame* frame = impl_->frames.Next();
  if (frame == nullptr) return false;
  // PictureOf only borrows the frame's planes, so the conversion comes before the next frame is
  // asked for.
  converter.Convert(PictureOf(*frame), raster, impl_->frames.ChangedRows());
  return true;
}

}  // namespace tavrin
