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
#include "raster/FrameFile.h"
#include "settings/SourceList.h"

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
  Raster raster;            // decoded, then dithered in place
  Raster loaded;            // the frame as loaded, for previews only
  bool hasPreview = false;  // loaded holds this frame
  EncodedFrame encoded;
  FrameFingerprint fingerprint;  // with a frame cache: the file the frame came from
  std::exception_ptr error;
  bool ready = false;
};

// The checks the start-up made, made again on the frame about to be encoded:
// the file may have changed since. A later frame may not be taller than
// frame 0, whose rows it is compared with.
void CheckFrameForRun(const std::string& name, const FrameHeader& header, const Raster* reference) {
  const std::vector<std::string> problems = FrameSizeProblems(header.width, header.height);
  if (!problems.empty()) {
    std::string message = name + ":";
    for (const std::string& text : problems) message += " " + text;
    throw Error(message);
  }
  if (reference != nullptr && header.height > reference->Height()) throw ScanLineError(name);
}

// The frame as the cache kept it, when it did: frame 0 with its dithered
// raster, a later frame's stream.
bool RestoreFrame(FrameCache& cache, int index, FrameSlot& slot) {
  slot.hasPreview = false;
  if (index == 0) return cache.RestoreKeyFrame(slot.encoded, slot.raster, slot.fingerprint);
  return cache.RestoreDeltaFrame(index, slot.encoded, slot.fingerprint);
}

// Loads, checks, dithers and encodes one frame into slot. reference is null
// for frame 0.
void ConvertFrame(int index, const std::filesystem::path& path, FrameReader& reader, const Raster* reference,
                  bool keepLoaded, FrameSlot& slot, FrameCache* cache) {
  if (cache != nullptr) {
    if (!keepLoaded && RestoreFrame(*cache, index, slot)) return;
    slot.fingerprint = FrameCache::Identify(path);
  }
  const FrameHeader header = reader.Open(path);
  CheckFrameForRun(PathUtf8(path), header, reference);
  reader.DecodeInto(slot.raster);
  if (cache != nullptr) cache->Seal(slot.fingerprint, reader.Decoded());
  slot.hasPreview = keepLoaded;
  if (keepLoaded) slot.loaded = slot.raster;
  DitherBitmap(slot.raster);
  if (reference == nullptr) {
    EncodeKeyFrame(slot.raster, slot.encoded);
  } else {
    EncodeDeltaFrame(slot.raster, *reference, slot.encoded);
  }
}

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

std::string FrameLogLine(int index, std::string_view fileName, const TSplashScreen& s) {
  return "Frame:" + std::to_string(index) + " " + std::string(fileName) + " VSync:" + std::to_string(s.VSync) +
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

  std::filesystem::path FramePath(int index) const {
    return NativePath(splash.BaseDir + std::string(splash.FileNames[static_cast<std::size_t>(index)]));
  }

  void WriteFrame(int index, FrameSlot& slot, RunObserver* observer) {
    TSplashScreen& s = splash.Screens[static_cast<std::size_t>(index)];
    const EncodedFrame& encoded = slot.encoded;
    s.VSync = FrameVSync(splash.SourceFPS, index);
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
    const std::string line = FrameLogLine(index, splash.FileNames[static_cast<std::size_t>(index)], s);
    logPending += logEncoding.Encode(line);
    logPending += "\r\n";
    if (logPending.size() >= kLogFlushBytes) FlushLog();
    if (observer != nullptr) {
      const bool preview = slot.hasPreview;
      observer->FrameFinished(
          {index, splash.FrameCount, line, preview ? &slot.loaded : nullptr, preview ? &slot.raster : nullptr});
    }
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
    for (int i = 0; i < splash.FrameCount; ++i) paths.push_back(FramePath(i));
    return options.cache->Survey(paths);
  }

  void ConvertAll(RunObserver* observer) {
    const int count = splash.FrameCount;
    const int toEncode = LaterFramesToEncode();
    FrameReader reader(FrameReader::Reads::WholeFrames);
    FrameSlot first;
    ConvertFrame(0, FramePath(0), reader, nullptr, KeepsPreview(0), first, options.cache);
    reference = first.raster;
    WriteFrame(0, first, observer);
    first.encoded.Compressed = {};

    // Frames the cache holds cost a read: handing them between threads would
    // cost more.
    const int jobs = std::min(options.jobs > 0 ? options.jobs : DefaultJobCount(), std::max(toEncode, 1));
    if (jobs <= 1) {
      for (int i = 1; i < count; ++i) {
        ThrowIfCancelled();
        ConvertFrame(i, FramePath(i), reader, &reference, KeepsPreview(i), first, options.cache);
        WriteFrame(i, first, observer);
      }
      return;
    }
    WorkerPool pool(jobs, 1, count, [this](int frame, FrameReader& frameReader, FrameSlot& slot) {
      ConvertFrame(frame, FramePath(frame), frameReader, &reference, KeepsPreview(frame), slot, options.cache);
    });
    for (int i = 1; i < count; ++i) {
      FrameSlot* slot = pool.WaitForNext(cancelled);
      ThrowIfCancelled();
      if (slot->error) std::rethrow_exception(slot->error);
      WriteFrame(i, *slot, observer);
      pool.ReleaseNext();
    }
  }

  void Finish() {
    ThrowIfCancelled();
    if (options.cache != nullptr) options.cache->FramesDone();
    CheckSizeBudget(splash, options.maxBytes);
    writer->WriteHeaderAndTable(splash);
    FlushLog();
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
    st.Finish();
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
