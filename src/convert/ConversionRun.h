#pragma once
// The conversion run: every frame in list order is loaded (scaled when the
// settings say Resize), checked again, dithered, encoded (frame 0 compressed,
// later frames as delta streams against frame 0) and logged; then splash.ani
// and the log file are put in place.
//
// Threads. Frame 0 is converted first on the calling thread: it is the
// reference of every later frame. A pool of workers (WorkerPool.h) then
// converts the later frames, each worker reading a still image's file once
// into a buffer it reuses and decoding it into a raster it reuses. The frames
// of timed sources (videos, animated images) are decoded in order, one decoder
// per file, on a thread of their own a few frames ahead of the workers, which
// dither and encode them (RunFrames.h). The calling thread writes the frames'
// data and log lines strictly in frame order as they finish. A few frames per
// worker are in flight at most, so memory does not grow with the number of
// frames or the length of a clip, and the output is the same byte for byte
// whatever the number of workers. With one worker every frame is converted,
// and every timed source decoded, on the calling thread.
//
// The frame is checked again as it is encoded: a file changed since the
// start-up to one of another size stops the run with an error naming it.
//
// Tolerance. With the settings' Tolerance the later frames are encoded with
// it, and the run gathers what it cost (ToleranceCost.h). With Fit and a
// MaxSize the frames are encoded counting each stream's length at every
// tolerance: when the least tolerance that fits is not the one they were
// encoded with, they are encoded once more with it, into new temporaries
// (the frames' pixel work twice at most); when none fits, the run fails with
// OverBudgetError.
//
// Failure. The error of the earliest failing frame ends the run: workers take
// no further frame, the ones in hand are finished, and Run throws it. Output
// goes to temporary files that replace splash.ani and the log only when every
// frame is done; a run that fails or is cancelled leaves the previous files
// exactly as they were and no temporary behind. What a killed run left beside
// the outputs, the next run there removes (OutputFolder.h).
//
// For a window, BackgroundRun (convert/BackgroundRun.h) runs this on a thread of
// its own and hands out progress snapshots.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "output/AtomicFile.h"
#include "raster/Raster.h"
#include "settings/RunState.h"

namespace tavrin {

class FrameCache;

struct RunOptions {
  // Worker threads: 0 for one per processor, 1 for the serial run.
  int jobs = 0;
  // Keep each frame as loaded and as dithered for the observer's preview.
  bool previews = false;
  // Frames kept from the previous run, restored instead of encoded, and
  // filled with this run's (FrameCache.h); null for none. Frames kept for
  // previews are always encoded.
  FrameCache* cache = nullptr;
  // The largest splash.ani allowed, in bytes; 0 for no limit. A larger one
  // fails the run with OverBudgetError (SizeBudget.h) before anything is
  // replaced.
  std::uint64_t maxBytes = 0;
  // With the settings' Fit: the tolerance to try first (a watch's last
  // choice); by default the settings' Tolerance. Whatever it is, the run
  // ends with the least tolerance that fits.
  std::optional<int> fitFirst = std::nullopt;
};

// One worker per processor this process may run on, at least 1: confined to
// a few (taskset, a container's processor set), it gets as many workers, not
// one per processor of the machine, whose extra threads would only take
// turns on the same few.
int DefaultJobCount();

// One finished frame, as a front end hears of it. Valid during the call only.
struct FinishedFrame {
  int index = 0;
  int frameCount = 0;
  const std::string& logLine;
  // With RunOptions::previews, for a frame the observer wants previews of:
  // the frame as loaded and as the device will show it: after the dither,
  // with a tolerance frame 0's pixels where they were kept; else null.
  const Raster* loaded = nullptr;
  const Raster* dithered = nullptr;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Called on the thread running Run, in frame order, once the frame's data
  // and log line are in the temporaries. Keep it short: the next frame waits.
  virtual void FrameFinished(const FinishedFrame& frame) = 0;
  // Called on the thread running Run after the last frame, when the log ends
  // with a line of its own (DroppedFramesLine), with that line.
  virtual void ClosingLineAdded(const std::string& /*line*/) {}
  // Called on the thread running Run when a fit starts the frames over at
  // another tolerance: the frames come again from frame 0, with new lines.
  virtual void FitRestarted(int /*tolerance*/) {}
  // Called at once on the thread that cancels the run: an observer holding
  // the run's thread lets it go.
  virtual void CancelRequested() {}
  // With RunOptions::previews: whether frame index is to come with its
  // previews. Asked on a worker thread as the frame's conversion begins, so
  // it must be safe to call from any thread.
  virtual bool WantsPreview(int /*index*/) const { return true; }
};

// The run was cancelled (the window closed); nothing was replaced.
class RunCancelled : public Error {
 public:
  RunCancelled() : Error("The conversion was cancelled.") {}
};

class ConversionRun {
 public:
  // splash comes from a successful PrepareRun (no problems). Checks that the
  // output can go where it belongs and creates the temporary files; throws
  // tavrin::Error when it cannot.
  ConversionRun(TSplash& splash, std::string settingsPath, RunOptions options = {});
  ~ConversionRun();  // an unfinished run removes its temporary files
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  int FrameCount() const;

  // Converts every frame, then puts splash.ani and the log file in place.
  // observer may be null. Throws the earliest failing frame's tavrin::Error,
  // or RunCancelled; the run is over either way (a second call throws).
  void Run(RunObserver* observer = nullptr);

  // After Run: the previous splash.ani, which the run replaced, still to be
  // removed (ReplacedFile, AtomicFile.h). A caller that reports the run takes
  // it and drops it after the report; else it goes with the run.
  ReplacedFile TakeReplaced();

  // From any thread: Run stops within a frame or two and throws RunCancelled.
  // Tells Run's observer (CancelRequested), which must outlive the call.
  void Cancel();

  // The completion message: BaseDir + "splash.ani", CRLF, "Created."; after
  // a run with a tolerance or a fit, CRLF and what it cost
  // (ToleranceCostText).
  std::string CompletionMessage() const;

  // What the tolerance or fit cost (ToleranceCostText); empty for an exact
  // run without a fit.
  std::string CostText() const;

  // After Run: the tolerance the frames were encoded with (a fit's choice).
  int Tolerance() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "Frame:<i> <name> VSync:<v> CompressedSize:<c>byte DecompressedSize:<2 x words>", where the
// name of a timed source's frame carries its number within the file ("clip.mkv:12").
std::string FrameLogLine(int index, std::string_view frameName, const TSplashScreen& screen);

// The log's last line when frames of timed sources were left out (see
// PrepareRun): how many.
std::string DroppedFramesLine(std::int32_t dropped);

}  // namespace tavrin
