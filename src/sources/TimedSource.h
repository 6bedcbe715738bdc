#pragma once
// Frames that come with their own times: a video file or an animated image
// (the timed rows of the table of formats). One such file gives many frames,
// decoded one after the other in presentation order; a still image gives one
// frame and is read by FrameFile.h. Which kind a file is, and which library
// reads it, is the table of formats' choice (SourceFormats.h): FFmpeg reads
// exactly the file, through our own
// reader, with the demuxer the table chose and no other (nothing it names is
// ever opened, no protocol, no network); libwebp reads WebP.
//
// The start-up learns everything it checks from the file's headers and its
// packets' timestamps, with no frame decoded (ProbeTimedSource); the run then
// decodes the frames in order (TimedSourceDecoder), so memory does not grow
// with the length of the clip.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "raster/Raster.h"
#include "sources/SourceError.h"

namespace tavrin {

// An exact time in seconds, num / den (den > 0).
struct Seconds {
  std::int64_t num = 0;
  std::int64_t den = 1;
};

// How the frames of a source reach the screen's size.
enum class FrameScaling {
  None,           // as stored: the start-up refuses a frame that is not 256 wide or is over 192 high
  ToScreenWidth,  // scaled to 256 wide keeping the aspect ratio (area averaging); the middle 192 rows of a taller one
};

// What a timed source's headers and packets tell, with no frame decoded.
struct TimedSourceInfo {
  int width = 0;  // the frames' size as stored
  int height = 0;
  std::string codec;  // the decoder's name, for messages
  // Every frame's time from the start of the file, in presentation order,
  // taken from the stream's declared constant rate where the timestamps
  // agree with it within the container's rounding, and otherwise from the
  // timestamps allowing for that rounding.
  std::vector<Seconds> frameTimes;
  Seconds duration;  // the file's length: where the next file's times start
};

class InputFile;
struct SourceFormat;

// Reads the headers and the packets' timestamps. Throws SourceError naming
// the file for a file that is no timed source, is truncated or corrupt, has
// no video stream or no frame, uses a codec this build cannot decode (named),
// or declares absurd dimensions (refused before anything is allocated);
// FileError or InputFileError for a file that cannot be read.
TimedSourceInfo ProbeTimedSource(const std::filesystem::path& path);

// The same for a file already open, whose first bytes (head, at least
// kFrameHeadBytes or the whole file) were read and told format, a timed row.
TimedSourceInfo ProbeTimedSource(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                 const SourceFormat& format);

// Every other file FFmpeg asked to open since the program started (a
// playlist's entries, a reference to other media), in order; each was
// refused. For tests: it stays empty for every source.
std::vector<std::string> FilesFFmpegAskedFor();

// Decodes a timed source's frames in presentation order, each converted to
// 24-bit RGB with the stream's own colour matrix and range and scaled as asked.
class TimedSourceDecoder {
 public:
  // cancelled, when given, stops a read in progress when it turns true
  // (SourceError, code Cancelled): the run's cancellation. threads: how many
  // threads decode a video, 0 for one a processor (a fuzzer wants 1, so that
  // a damaged stream always fails the same way).
  TimedSourceDecoder(const std::filesystem::path& path, FrameScaling scaling,
                     const std::atomic<bool>* cancelled = nullptr, int threads = 0);
  ~TimedSourceDecoder();
  TimedSourceDecoder(const TimedSourceDecoder&) = delete;
  TimedSourceDecoder& operator=(const TimedSourceDecoder&) = delete;

  // Decodes the next frame into raster, reusing its storage; false after the
  // last. Throws SourceError naming the file and the frame's number within
  // it (counted from 0) for a decoding error.
  bool Next(Raster& raster);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Scales a still frame as ToScreenWidth scales a timed source's frames.
void ScaleToScreenWidth(const Raster& source, Raster& result);

// Whether ToScreenWidth scales a width x height picture (both above 0): its
// whole scaled copy, made before the middle rows are kept, may be no larger
// than the largest frame, so a very narrow one (1 x 8000) is refused.
bool ScalesToScreenWidth(int width, int height);

}  // namespace tavrin
