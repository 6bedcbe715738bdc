#include "convert/ConversionRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "convert/FrameCache.h"
#include "convert/FrameEncoding.h"
#include "convert/LogEncoding.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "encode/Dither.h"
#include "output/AniTiming.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"
#include "output/OutputFolder.h"
#include "settings/SourceList.h"
#include "sources/FrameFile.h"
#include "sources/TimedSource.h"

namespace tavrin {
namespace {

// Log lines go to the log's temporary in pieces of about this size.
constexpr std::size_t kLogFlushBytes = 16 * 1024;

// A folder where an output file belongs would only make the final rename
// fail, after the other output file was already replaced; refuse it up front.
void RequireNoFolderAt(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    throw FileError("Cannot replace file \"" + PathUtf8(target) + "\". " + SystemReason(EISDIR));
  }
}

// One frame on its way from a worker to the writer. Its rasters and buffers
// keep their storage for the next frame that uses the slot.
struct FrameSlot {
  Raster raster;            // decoded (and scaled), then dithered in place
  Raster unscaled;          // a still image as stored, when the frames are scaled
  Raster loaded;            // the frame as loaded, for previews only
  bool hasPreview = false;  // loaded holds this frame
  EncodedFrame encoded;
  FrameFingerprint fingerprint;  // with a frame cache: the still image the frame came from
  std::exception_ptr error;
  bool ready = false;
};

const TSplashScreen& ScreenOf(const TSplash& splash, int index) {
  return splash.Screens[static_cast<std::size_t>(index)];
}

bool IsTimed(const TSplash& splash, int index) {
  return splash.Sources[static_cast<std::size_t>(ScreenOf(splash, index).Source)].Timed;
}

std::filesystem::path FramePath(const TSplash& splash, int index) {
  return NativePath(splash.BaseDir +
                    std::string(splash.FileNames[static_cast<std::size_t>(ScreenOf(splash, index).Source)]));
}

// A frame in error messages: its file's path, with its number within the file
// for a timed source's frame.
std::string FrameLabel(const TSplash& splash, int index) {
  const std::string path = PathUtf8(FramePath(splash, index));
  return IsTimed(splash, index) ? path + ":" + std::to_string(ScreenOf(splash, index).SourceFrame) : path;
}

// The checks the start-up made, made again on the frame about to be encoded:
// the file may have changed since, and a video may change its size midway. A
// later frame may not be taller than frame 0, whose rows it is compared with.
void CheckFrameForRun(const std::string& name, int width, int height, FrameScaling scaling, const Raster* reference) {
  const std::vector<std::string> problems = FrameSizeProblems(width, height, scaling);
  if (!problems.empty()) {
    std::string message = name + ":";
    for (const std::string& text : problems) message += " " + text;
    throw Error(message);
  }
  if (reference != nullptr && height > reference->Height()) throw ScanLineError(name);
}

// Loads a still image into slot.raster, scaled as asked; returns its header.
// A file of the wrong size is never decoded.
FrameHeader LoadStill(const std::filesystem::path& path, FrameReader& reader, FrameScaling scaling,
                      const Raster* reference, FrameSlot& slot) {
  const FrameHeader header = reader.Open(path);
  const std::string name = PathUtf8(path);
  CheckFrameForRun(name, header.width, header.height, scaling, scaling == FrameScaling::None ? reference : nullptr);
  if (scaling == FrameScaling::None) {
    reader.DecodeInto(slot.raster);
    return header;
  }
  reader.DecodeInto(slot.unscaled);
  ScaleToScreenWidth(slot.unscaled, slot.raster);
  CheckFrameForRun(name, slot.raster.Width(), slot.raster.Height(), FrameScaling::None, reference);
  return header;
}

// The frame as the cache kept it, when it did: frame 0 with its dithered
// raster, a later frame's stream.
bool RestoreFrame(FrameCache& cache, int index, FrameSlot& slot) {
  slot.hasPreview = false;
  if (index == 0) return cache.RestoreKeyFrame(slot.encoded, slot.raster, slot.fingerprint);
  return cache.RestoreDeltaFrame(index, slot.encoded, slot.fingerprint);
}

// Dithers and encodes the loaded frame in slot, keeping a copy as loaded for
// the preview when asked. reference is null for frame 0.
void EncodeFrame(const Raster* reference, bool keepLoaded, FrameSlot& slot) {
  slot.hasPreview = keepLoaded;
  if (keepLoaded) slot.loaded = slot.raster;
  DitherBitmap(slot.raster);
  if (reference == nullptr) {
    EncodeKeyFrame(slot.raster, slot.encoded);
  } else {
    EncodeDeltaFrame(slot.raster, *reference, slot.encoded);
  }
}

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
  void Decode(int index, Raster& raster) {
    const TSplashScreen& screen = ScreenOf(splash_, index);
    if (screen.Source != source_) {
      decoder_.reset();
      decoder_.emplace(FramePath(splash_, index), scaling_, &cancelled_);
      source_ = screen.Source;
      nextFrame_ = 0;
    }
    for (; nextFrame_ <= screen.SourceFrame; ++nextFrame_) {
      if (!decoder_->Next(raster)) {
        throw Error(FrameLabel(splash_, index) + ": the file ends after " + std::to_string(nextFrame_) +
                    " frames (it changed since the start-up)");
      }
    }
  }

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
  TimedFrameFeed(const TSplash& splash, TimedFrames& frames, int first, int ahead)
      : splash_(splash), frames_(frames), next_(first), ahead_(static_cast<std::size_t>(ahead)) {
    thread_ = std::thread([this] { Decode(); });
  }

  ~TimedFrameFeed() {
    Stop();
    thread_.join();
  }

  // Stops decoding; a worker waiting in Take is let go.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // Stops the feed when it goes out of scope.
  struct StopOnExit {
    TimedFrameFeed& feed;
    ~StopOnExit() { feed.Stop(); }
  };

  TimedFrameFeed(const TimedFrameFeed&) = delete;
  TimedFrameFeed& operator=(const TimedFrameFeed&) = delete;

  // Swaps Screens[index] in decoded form into raster, whose storage the
  // feed then reuses; waits for it when it is not decoded yet.
  void Take(int index, Raster& raster) {
    std::unique_lock lock(mutex_);
    auto found = ready_.end();
    changed_.wait(lock, [&] {
      found = std::find_if(ready_.begin(), ready_.end(), [index](const Decoded& d) { return d.index == index; });
      return found != ready_.end() || stopping_ || ended_;
    });
    if (found == ready_.end()) {
      throw Error("Decoding stopped before " + splash_.ScreenName(static_cast<std::size_t>(index)) + ".");
    }
    const std::exception_ptr error = found->error;
    std::swap(found->raster, raster);
    spare_.push_back(std::move(found->raster));
    ready_.erase(found);
    lock.unlock();
    changed_.notify_all();
    if (error) std::rethrow_exception(error);
  }

 private:
  struct Decoded {
    int index = 0;
    Raster raster;
    std::exception_ptr error;
  };

  void Decode() {
    for (; next_ < splash_.FrameCount; ++next_) {
      if (!IsTimed(splash_, next_)) continue;
      Decoded decoded{next_, {}, nullptr};
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
        if (stopping_) return;
        if (!spare_.empty()) {
          decoded.raster = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        frames_.Decode(next_, decoded.raster);
      } catch (...) {
        decoded.error = std::current_exception();
      }
      const bool failed = decoded.error != nullptr;
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(decoded));
        ended_ = failed;
      }
      changed_.notify_all();
      if (failed) return;
    }
  }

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

// Worker threads converting frames first .. end - 1 into a ring of slots; the
// writer takes them in order. A worker takes the next frame only when its slot
// is free (the frame a ring's length before it was written), which bounds the
// frames in flight; after a failure no further frame is taken.
class WorkerPool {
 public:
  using Convert = std::function<void(int frame, FrameReader& reader, FrameSlot& slot)>;

  WorkerPool(int workers, int first, int end, Convert convert)
      : slots_(static_cast<std::size_t>(2 * workers + 2)),
        nextToTake_(first),
        nextToWrite_(first),
        end_(end),
        convert_(std::move(convert)) {
    threads_.reserve(static_cast<std::size_t>(workers));
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~WorkerPool() { Stop(); }

  // The slot of the next frame in order once it is converted (or failed), or
  // null when cancelled turned true first.
  FrameSlot* WaitForNext(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    FrameSlot& slot = SlotOf(nextToWrite_);
    // The timeout only bounds how late a cancellation is seen.
    while (!slot.ready) {
      if (cancelled) return nullptr;
      frameReady_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return &slot;
  }

  // The next frame in order is written; its slot takes a later frame.
  void ReleaseNext() {
    {
      std::lock_guard lock(mutex_);
      SlotOf(nextToWrite_).ready = false;
      SlotOf(nextToWrite_).error = nullptr;
      ++nextToWrite_;
    }
    slotFreed_.notify_all();
  }

 private:
  FrameSlot& SlotOf(int frame) { return slots_[static_cast<std::size_t>(frame) % slots_.size()]; }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    slotFreed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  void Work() {
    FrameReader reader(FrameReader::Reads::WholeFrames);
    for (;;) {
      int frame = 0;
      {
        std::unique_lock lock(mutex_);
        slotFreed_.wait(lock, [&] {
          return stopping_ || nextToTake_ >= end_ || nextToTake_ < nextToWrite_ + static_cast<int>(slots_.size());
        });
        if (stopping_ || nextToTake_ >= end_) return;
        frame = nextToTake_++;
      }
      FrameSlot& slot = SlotOf(frame);
      try {
        convert_(frame, reader, slot);
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        slot.ready = true;
        if (slot.error) stopping_ = true;  // the frames already taken still finish
      }
      frameReady_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::condition_variable frameReady_;
  std::vector<FrameSlot> slots_;
  int nextToTake_;
  int nextToWrite_;
  int end_;
  bool stopping_ = false;
  Convert convert_;
  std::vector<std::thread> threads_;
};

}  // namespace

int DefaultJobCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::string DroppedFramesLine(std::int32_t dropped) {
  return "Dropped " + std::to_string(dropped) + (dropped == 1 ? " frame" : " frames") +
         ": each fell on the same 1/60 s tick as the frame after it.";
}

std::string FrameLogLine(int index, std::string_view frameName, const TSplashScreen& s) {
  return "Frame:" + std::to_string(index) + " " + std::string(frameName) + " VSync:" + std::to_string(s.VSync) +
         " CompressedSize:" + std::to_string(s.CompSize) + "byte DecompressedSize:" + std::to_string(s.WordCount * 2);
}

struct ConversionRun::State {
  State(TSplash& runState, std::string settings, RunOptions runOptions)
      : splash(runState),
        settingsPath(std::move(settings)),
        aniPath(NativePath(splash.BaseDir + std::string(kAniFileName))),
        logPath(NativePath(LogPathFor(settingsPath))),
        options(runOptions),
        logEncoding(LogEncoding::ForRun(runState)) {}

  TSplash& splash;
  std::string settingsPath;
  std::filesystem::path aniPath;
  std::filesystem::path logPath;
  RunOptions options;
  std::atomic<bool> cancelled = false;
  std::atomic<RunObserver*> runObserver = nullptr;  // Run's, for Cancel
  bool over = false;                                // Run was called: it runs once
  LogEncoding logEncoding;                          // chosen from the listed names before the first line

  // Held from before the temporaries exist until the outputs are in place,
  // so that no other run sweeps them; released after them.
  std::optional<OutputFolderClaim> folderClaim;
  // The animation and the log are written frame by frame as the frames
  // finish, so memory does not grow with their number; only the commit at the
  // end shows them.
  std::optional<AtomicFile> aniFile;
  std::optional<AtomicFile> logFile;
  std::optional<AniWriter> writer;
  std::string logPending;
  Raster reference;  // frame 0 after the dither; later frames are encoded against it

  // Loads frame index into slot (a timed source's frame through takeTimed),
  // checks it, then dithers and encodes it. against is null for frame 0.
  template <typename TakeTimed>
  void ConvertFrame(int index, FrameReader& reader, const Raster* against, FrameSlot& slot, TakeTimed&& takeTimed) {
    slot.fingerprint = {};
    slot.encoded.Kept = {};
    if (IsTimed(splash, index)) {
      if (options.cache != nullptr) options.cache->CountUnkept();
      takeTimed(index, slot.raster);
      // As decoded: a stream may change its size midway.
      CheckFrameForRun(FrameLabel(splash, index), slot.raster.Width(), slot.raster.Height(), FrameScaling::None,
                       against);
    } else {
      if (RestoredFromCache(index, slot)) return;
      LoadStillFrame(index, reader, against, slot);
    }
    EncodeFrame(against, KeepsPreview(index), slot);
  }

  // A still frame the cache kept. Never one the observer previews: that
  // needs its pixels as loaded. A timed source's frames are never kept: they
  // come from one decode of the whole file.
  bool RestoredFromCache(int index, FrameSlot& slot) {
    if (options.cache == nullptr || KeepsPreview(index)) return false;
    return RestoreFrame(*options.cache, index, slot);
  }

  // Loads a still frame, with the fingerprint the cache keeps its result
  // under: the file's identity once its bytes are read.
  void LoadStillFrame(int index, FrameReader& reader, const Raster* against, FrameSlot& slot) {
    const FrameHeader header = LoadStill(FramePath(splash, index), reader, ScalingOf(splash), against, slot);
    if (options.cache != nullptr) {
      slot.fingerprint = options.cache->Seal(reader.IdentityOfRead(), reader.Decoded(), {header.width, header.height});
    }
  }

  void WriteFrame(int index, FrameSlot& slot, RunObserver* observer) {
    TSplashScreen& s = splash.Screens[static_cast<std::size_t>(index)];
    const EncodedFrame& encoded = slot.encoded;
    s.PixelCount = encoded.PixelCount;
    s.WordCount = encoded.WordCount;
    s.CompSize = encoded.CompSize;
    if (index == 0) {
      writer->WriteKeyFrame(s, encoded.Stream());
    } else {
      writer->WriteDeltaFrame(s, encoded.StoredWords());
    }
    if (options.cache != nullptr) {
      options.cache->Written(index, slot.fingerprint, s, encoded, index == 0 ? &slot.raster : nullptr);
    }
    const std::string line = FrameLogLine(index, splash.ScreenName(static_cast<std::size_t>(index)), s);
    AddLogLine(line);
    if (observer != nullptr) {
      const bool preview = slot.hasPreview;
      observer->FrameFinished(
          {index, splash.FrameCount, line, preview ? &slot.loaded : nullptr, preview ? &slot.raster : nullptr});
    }
  }

  void AddLogLine(const std::string& line) {
    logPending += logEncoding.Encode(line);
    logPending += "\r\n";
    if (logPending.size() >= kLogFlushBytes) FlushLog();
  }

  void FlushLog() {
    logFile->Write(std::as_bytes(std::span(logPending)));
    logPending.clear();
  }

  // Copying a frame as loaded costs as much as reading it: only the frames
  // the observer will show are kept.
  bool KeepsPreview(int index) const {
    if (!options.previews) return false;
    const RunObserver* observer = runObserver;
    return observer == nullptr || observer->WantsPreview(index);
  }

  void ThrowIfCancelled() const {
    if (cancelled) throw RunCancelled();
  }

  // The later frames to encode: all of them, or those the cache does not hold.
  int LaterFramesToEncode() {
    if (options.cache == nullptr) return splash.FrameCount - 1;
    std::vector<std::filesystem::path> paths;
    paths.reserve(splash.Screens.size());
    for (int i = 0; i < splash.FrameCount; ++i) paths.push_back(FramePath(splash, i));
    return options.cache->Survey(paths);
  }

  void ConvertAll(RunObserver* observer) {
    const int count = splash.FrameCount;
    const int toEncode = LaterFramesToEncode();
    FrameReader reader(FrameReader::Reads::WholeFrames);
    TimedFrames timed(splash, ScalingOf(splash), cancelled);
    const auto decodeHere = [&timed](int index, Raster& raster) { timed.Decode(index, raster); };
    FrameSlot first;
    ConvertFrame(0, reader, nullptr, first, decodeHere);
    reference = first.raster;
    WriteFrame(0, first, observer);
    first.encoded.Compressed = {};

    // Frames the cache holds cost a read: handing them between threads would
    // cost more.
    const int jobs = std::min(options.jobs > 0 ? options.jobs : DefaultJobCount(), std::max(toEncode, 1));
    if (jobs <= 1) {
      for (int i = 1; i < count; ++i) {
        ThrowIfCancelled();
        ConvertFrame(i, reader, &reference, first, decodeHere);
        WriteFrame(i, first, observer);
      }
      return;
    }
    ConvertInParallel(jobs, timed, observer);
  }

  // Frames 1 on, converted by the worker pool; the timed sources' frames are
  // decoded in order on the feed's thread.
  void ConvertInParallel(int jobs, TimedFrames& timed, RunObserver* observer) {
    const int count = splash.FrameCount;
    TimedFrameFeed feed(splash, timed, 1, jobs + 2);
    const auto takeDecoded = [&feed](int index, Raster& raster) { feed.Take(index, raster); };
    WorkerPool pool(jobs, 1, count, [&](int frame, FrameReader& frameReader, FrameSlot& slot) {
      ConvertFrame(frame, frameReader, &reference, slot, takeDecoded);
    });
    // Before the pool waits for its workers, the ones waiting for a decoded
    // frame are let go.
    const TimedFrameFeed::StopOnExit stopFeed{feed};
    for (int i = 1; i < count; ++i) {
      FrameSlot* slot = pool.WaitForNext(cancelled);
      ThrowIfCancelled();
      if (slot->error) std::rethrow_exception(slot->error);
      WriteFrame(i, *slot, observer);
      pool.ReleaseNext();
    }
  }

  void Finish(RunObserver* observer) {
    ThrowIfCancelled();
    CheckSizeBudget(splash, options.maxBytes);
    if (splash.DroppedFrames > 0) {
      const std::string line = DroppedFramesLine(splash.DroppedFrames);
      AddLogLine(line);
      if (observer != nullptr) observer->ClosingLineAdded(line);
    }
    writer->WriteHeaderAndTable(splash);
    FlushLog();
    // The last look at the previous splash.ani the streams came from.
    if (options.cache != nullptr) options.cache->FramesDone(aniFile->Identity(), logFile->Identity());
    // Both files are complete on disk before either replaces its predecessor.
    CommitPair(*aniFile, *logFile);
    folderClaim->Release();
  }

  void Abandon() noexcept {
    writer.reset();
    aniFile.reset();  // removes the temporaries
    logFile.reset();
    logPending.clear();
    logPending.shrink_to_fit();
    folderClaim.reset();
  }
};

ConversionRun::ConversionRun(TSplash& splash, std::string settingsPath, RunOptions options)
    : state_(std::make_unique<State>(splash, std::move(settingsPath), options)) {
  State& st = *state_;
  const std::string clash = OutputOverwritesSettings(st.settingsPath);
  if (!clash.empty()) throw Error(clash);
  RequireNoFolderAt(st.aniPath);
  RequireNoFolderAt(st.logPath);
  // Both outputs go to the settings file's folder.
  const std::filesystem::path outputs[] = {st.aniPath.filename(), st.logPath.filename()};
  st.folderClaim.emplace(st.aniPath.parent_path(), outputs);
  st.aniFile.emplace(st.aniPath);
  st.logFile.emplace(st.logPath);
  st.logPending = st.logEncoding.Preamble();
  st.writer.emplace(*st.aniFile, splash.FrameCount, st.aniPath);
}

ConversionRun::~ConversionRun() = default;

int ConversionRun::FrameCount() const { return state_->splash.FrameCount; }

void ConversionRun::Run(RunObserver* observer) {
  State& st = *state_;
  if (st.over) throw Error("The conversion run is over.");
  st.over = true;
  st.runObserver = observer;
  try {
    st.ThrowIfCancelled();
    st.ConvertAll(observer);
    st.Finish(observer);
  } catch (...) {
    st.runObserver = nullptr;
    st.Abandon();
    throw;
  }
  st.runObserver = nullptr;
  st.Abandon();
}

void ConversionRun::Cancel() {
  state_->cancelled = true;
  if (RunObserver* observer = state_->runObserver) observer->CancelRequested();
}

std::string ConversionRun::CompletionMessage() const {
  return state_->splash.BaseDir + std::string(kAniFileName) + "\r\n" + "Created.";
}

}  // namespace tavrin
