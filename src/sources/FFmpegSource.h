#pragma once
// The timed sources FFmpeg reads (the formats table's FFmpeg rows: video
// containers, GIF, APNG), as TimedSource.cpp reaches them. The one place a
// build without video (TAVRIN_VIDEO off) differs is src/sources/CMakeLists.txt:
// with video, FFmpegSource.cpp reads them through MediaFile.h and
// MediaFrames.h; without, FFmpeg's containers and codecs are not linked, the
// formats table leaves out such rows (ReadsFFmpegSources), and
// NoFFmpegSource.cpp stands in.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "raster/Raster.h"
#include "sources/TimedSource.h"

namespace tavrin {

class FrameConverter;

// Whether this build reads them: false without video, whose formats table
// then has no FFmpeg row.
bool ReadsFFmpegSources();

// ProbeTimedSource for an FFmpeg row, demuxer its demuxer.
TimedSourceInfo ProbeFFmpegSource(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                  const char* demuxer);

// TimedSourceDecoder's frames for an FFmpeg row.
class FFmpegSourceFrames {
 public:
  FFmpegSourceFrames(InputFile& file, std::span<const std::byte> head, const std::string& name, const char* demuxer,
                     const std::atomic<bool>* cancelled, int threads);
  ~FFmpegSourceFrames();
  FFmpegSourceFrames(const FFmpegSourceFrames&) = delete;
  FFmpegSourceFrames& operator=(const FFmpegSourceFrames&) = delete;

  // Decodes the next frame and converts it into raster; false after the last.
  bool Next(FrameConverter& converter, Raster& raster);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin
