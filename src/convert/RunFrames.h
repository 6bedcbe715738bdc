#pragma once
// How a run's frames arrive: a still image loaded (and scaled) by the worker
// that converts it, and the frames of timed sources (videos, animated images)
// decoded in order, one decoder per file, on a thread of their own a few frames
// ahead of the workers (TimedFrameFeed). Every frame is checked again as it
// arrives: a file changed since the start-up to one of another size, or a
// video changing its size midway, stops the run with an error naming it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "raster/Raster.h"
#include "settings/RunState.h"
#include "sources/FrameFile.h"
#include "sources/TimedSource.h"

namespace tavrin {

const TSplashScreen& ScreenOf(const TSplash& splash, int index);

// Whether Screens[index] is a frame of a timed source.
bool IsTimed(const TSplash& splash, int index);

// The file Screens[index] comes from.
std::filesystem::path FramePath(const TSplash& splash, int index);

// A frame in error messages: its file's path, with its number within the file
// for a timed source's frame.
std::string FrameLabel(const TSplash& splash, int index);

// The checks the start-up made, made again on the frame about to be encoded:
// the file may have changed since, and a video may change its size midway. A
// later frame may not be taller than reference (frame 0, whose rows it is
// compared with; null for frame 0 itself).
void CheckFrameForRun(const std::string& name, int width, int height, FrameScaling scaling, const Raster* reference);

// Loads a still image into raster, scaled as asked (through unscaled, the
// image as stored); returns its header. A file of the wrong size is never
// decoded.
FrameHeader LoadStill(const std::filesystem::path& path, FrameReader& reader, FrameScaling scaling,
                      const Raster* reference, Raster& raster, Raster& unscaled);

// The frames of a run's timed sources, decoded in order: one decoder per
// file, opened when its first frame is wanted; the frames the start-up left
// out are decoded and passed over. Used by one thread at a time. A decoder
// stops reading as soon as the run is cancelled.
class TimedFrames {
 public:
  TimedFrames(const TSplash& splash, FrameScaling scaling, const std::atomic<bool>& cancelled)
      : splash_(splash), scaling_(scaling), cancelled_(cancelled) {}

  // Decodes Screens[index], a frame of a timed source, into raster. The
  // screens come in increasing order.
  void Decode(int index, Raster& raster);

 private:
  const TSplash& splash_;
  FrameScaling scaling_;
  const std::atomic<bool>& cancelled_;
  std::optional<TimedSourceDecoder> decoder_;
  std::int32_t source_ = -1;    // the file decoder_ reads
  std::int32_t nextFrame_ = 0;  // the number of its frame Next gives next
};

// Decodes the timed sources' frames from a given screen on, on a thread of
// its own, a few frames ahead of the workers that take them: the decoding of
// a video goes in order, the dither and encoding of its frames in parallel.
// After a decoding error no further frame is decoded; taking that frame
// throws the error, taking a later one a plain stop.
class TimedFrameFeed {
 public:
  TimedFrameFeed(const TSplash& splash, TimedFrames& frames, int first, int ahead);
  ~TimedFrameFeed();

  TimedFrameFeed(const TimedFrameFeed&) = delete;
  TimedFrameFeed& operator=(const TimedFrameFeed&) = delete;

  // Stops decoding; a worker waiting in Take is let go.
  void Stop();

  // Stops the feed when it goes out of scope.
  struct StopOnExit {
    TimedFrameFeed& feed;
    ~StopOnExit() { feed.Stop(); }
  };

  // Swaps Screens[index] in decoded form into raster, whose storage the
  // feed then reuses; waits for it when it is not decoded yet.
  void Take(int index, Raster& raster);

 private:
  struct Decoded {
    int index = 0;
    Raster raster;
    std::exception_ptr error;
  };

  void Decode();

  const TSplash& splash_;
  TimedFrames& frames_;
  int next_;
  std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Decoded> ready_;  // decoded and not yet taken, in screen order
  std::vector<Raster> spare_;   // storage of taken frames, for the next ones
  bool stopping_ = false;
  bool ended_ = false;  // a decoding error: nothing after it comes
  std::thread thread_;
};

}  // namespace tavrin
