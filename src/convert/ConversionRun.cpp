#include "convert/ConversionRun.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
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
#include "common/Translate.h"
#include "convert/FrameCache.h"
#include "convert/FrameEncoding.h"
#include "convert/LogEncoding.h"
#include "convert/RunFrames.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "convert/ToleranceCost.h"
#include "convert/WorkerPool.h"
#include "encode/Dither.h"
#include "output/AniFormat.h"
#include "output/AniTiming.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"
#include "output/OutputFolder.h"
#include "settings/SourceList.h"
#include "sources/FrameFile.h"

namespace tavrin {
namespace {

// splash.ani goes to the system in writes of this size (AtomicFile's gather):
// the frames' data, about 60 KB each, would be a write each.
constexpr std::size_t kAniWritePiece = std::size_t{1} << 20;

// Log lines go to the log's temporary in pieces of about this size.
constexpr std::size_t kLogFlushBytes = 16 * 1024;

// A folder where an output file belongs would only make the final rename
// fail, after the other output file was already replaced; refuse it up front.
void RequireNoFolderAt(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    throw FileError(FileErrorMessage(FileOperation::Replace, target, SystemReason(EISDIR)));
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
};

// What a worker keeps from frame to frame: a still image's file is read into
// the reader's buffer, reused.
struct WorkerTools {
  FrameReader reader{FrameReader::Reads::WholeFrames};
};

// The frame as the cache kept it, when it did: frame 0 with its dithered
// raster, a later frame's stream.
bool RestoreFrame(FrameCache& cache, int index, FrameSlot& slot) {
  slot.hasPreview = false;
  if (index == 0) return cache.RestoreKeyFrame(slot.encoded, slot.raster, slot.fingerprint);
  return cache.RestoreDeltaFrame(index, slot.encoded, slot.fingerprint);
}

// Dithers and encodes the loaded frame in slot, keeping a copy as loaded for
// the preview when asked; the dithered preview is then what the device
// shows, frame 0's pixels where the tolerance kept them. reference is null
// for frame 0.
void EncodeFrame(const Raster* reference, bool keepLoaded, DeltaChoice choice, FrameSlot& slot) {
  slot.hasPreview = keepLoaded;
  if (keepLoaded) slot.loaded = slot.raster;
  DitherBitmap(slot.raster);
  if (reference == nullptr) {
    EncodeKeyFrame(slot.raster, slot.encoded);
  } else {
    EncodeDeltaFrame(slot.raster, *reference, slot.encoded, choice);
    if (keepLoaded) KeepReferencePixels(slot.raster, *reference, choice.tolerance);
  }
}

}  // namespace

// A WebAssembly build without threads (the browser's, which then needs no
// cross-origin isolation) converts every frame on the calling thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TAVRIN_WORKER_THREADS 0
#else
#define TAVRIN_WORKER_THREADS 1
#endif
constexpr bool kWorkerThreads = TAVRIN_WORKER_THREADS;

int DefaultJobCount() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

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
        logEncoding(LogEncoding::ForRun(runState)),
        maxBytes(options.maxBytes != 0 ? options.maxBytes
                                       : static_cast<std::uint64_t>(std::max<std::int64_t>(splash.MaxSize, 0))),
        fits(splash.Fit && maxBytes != 0),
        choice{.tolerance = fits ? options.fitFirst.value_or(splash.Tolerance) : splash.Tolerance, .byTolerance = fits},
        tally(choice.tolerance, choice.byTolerance) {}

  TSplash& splash;
  std::string settingsPath;
  std::filesystem::path aniPath;
  std::filesystem::path logPath;
  RunOptions options;
  std::atomic<bool> cancelled = false;
  std::atomic<RunObserver*> runObserver = nullptr;  // Run's, for Cancel
  bool over = false;                                // Run was called: it runs once
  LogEncoding logEncoding;                          // chosen from the listed names before the first line
  std::uint64_t maxBytes;                           // 0: no limit
  bool fits;                                        // choose the least tolerance within maxBytes
  DeltaChoice choice;                               // how the later frames are encoded
  ToleranceTally tally;                             // what the tolerance cost, frame by frame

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
  // The previous splash.ani, removed after the run is reported (TakeReplaced).
  ReplacedFile replaced;
  Raster reference;  // frame 0 after the dither; later frames are encoded against it

  // Loads frame index into slot (a timed source's frame through takeTimed),
  // checks it, then dithers and encodes it. against is null for frame 0.
  template <typename TakeTimed>
  void ConvertFrame(int index, FrameReader& reader, const Raster* against, FrameSlot& slot, TakeTimed&& takeTimed) {
    slot.fingerprint = {};
    slot.encoded.kept = {};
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
    EncodeFrame(against, KeepsPreview(index), choice, slot);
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
    const FrameHeader header =
        LoadStill(FramePath(splash, index), reader, ScalingOf(splash), against, slot.raster, slot.unscaled);
    if (options.cache != nullptr) {
      slot.fingerprint = options.cache->Seal(reader.IdentityOfRead(), reader.Decoded(), {header.width, header.height});
    }
  }

  void WriteFrame(int index, FrameSlot& slot, RunObserver* observer) {
    TSplashScreen& s = splash.Screens[static_cast<std::size_t>(index)];
    const EncodedFrame& encoded = slot.encoded;
    s.PixelCount = encoded.pixelCount;
    s.WordCount = encoded.wordCount;
    s.CompSize = encoded.compSize;
    if (index == 0) {
      writer->WriteKeyFrame(s, encoded.Stream());
    } else {
      writer->WriteDeltaFrame(s, encoded.StoredWords(),
                              encoded.kept.empty() ? AniWriter::Words::Transient : AniWriter::Words::Lasting);
    }
    if (options.cache != nullptr) {
      options.cache->Written(index, slot.fingerprint, s, encoded, index == 0 ? &slot.raster : nullptr);
    }
    tally.Add(index, encoded, FrameDataStart(splash.Screens.size()));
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

  // Removing the previous splash.ani after the commit frees its pages in the
  // system's cache too (of the 25 to 40 ms removing 61 MB took, 5 to 18 ms),
  // and the command waits for it. With
  // no frame cache, which would read it, nothing reads that file again, so
  // its pages are let go on a thread of their own while the frames are
  // converted; the removal then frees only its blocks.
#if TAVRIN_WORKER_THREADS
  std::jthread ReleasePreviousPages() const {
    if (options.cache != nullptr) return {};
    return std::jthread([path = aniPath] { Files().ReleaseCachedPages(path); });
  }
#else
  // Without threads the pages are let go at once, before the frames.
  bool ReleasePreviousPages() const {
    if (options.cache == nullptr) Files().ReleaseCachedPages(aniPath);
    return true;
  }
#endif

  // The later frames to encode: all of them, or those the cache does not hold.
  int LaterFramesToEncode() {
    if (options.cache == nullptr) return splash.FrameCount - 1;
    std::vector<std::filesystem::path> paths;
    paths.reserve(splash.Screens.size());
    for (int i = 0; i < splash.FrameCount; ++i) paths.push_back(FramePath(splash, i));
    return options.cache->Survey(paths, choice);
  }

  void ConvertAll(RunObserver* observer) {
    [[maybe_unused]] const auto release = ReleasePreviousPages();
    const int count = splash.FrameCount;
    const int toEncode = LaterFramesToEncode();
    FrameReader reader(FrameReader::Reads::WholeFrames);
    TimedFrames timed(splash, ScalingOf(splash), cancelled);
    const auto decodeHere = [&timed](int index, Raster& raster) { timed.Decode(index, raster); };
    FrameSlot first;
    ConvertFrame(0, reader, nullptr, first, decodeHere);
    reference = first.raster;
    WriteFrame(0, first, observer);
    first.encoded.compressed = {};

    // Frames the cache holds cost a read: handing them between threads would
    // cost more.
    const int jobs = std::min(options.jobs > 0 ? options.jobs : DefaultJobCount(), std::max(toEncode, 1));
    if (jobs <= 1 || !kWorkerThreads) {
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
    WorkerPool<FrameSlot, WorkerTools> pool(jobs, 1, count, [&](int frame, WorkerTools& tools, FrameSlot& slot) {
      ConvertFrame(frame, tools.reader, &reference, slot, takeDecoded);
    });
    // Before the pool waits for its workers, the ones waiting for a decoded
    // frame are let go.
    const TimedFrameFeed::StopOnExit stopFeed{feed};
    for (int i = 1; i < count; ++i) {
      FrameSlot* slot = pool.WaitForNext(cancelled);
      if (slot == nullptr) throw RunCancelled();
      WriteFrame(i, *slot, observer);
      pool.ReleaseNext();
    }
  }

  // With a fit, once the frames are encoded: encodes them again, into new
  // temporaries, when another tolerance is the least that fits.
  void FitTolerance(RunObserver* observer) {
    if (!fits) return;
    ThrowIfCancelled();
    const std::optional<int> least = tally.LeastFitting(splash.Tolerance, maxBytes);
    if (!least) {
      throw OverBudgetError(FormatText(Tr("splash.ani would be %1 bytes even with tolerance %2, over the budget of %3 "
                                          "bytes; nothing was written."),
                                       tally.FileBytesAt(kToleranceMax), kToleranceMax, maxBytes));
    }
    if (*least == choice.tolerance) return;
    choice.tolerance = *least;
    tally = ToleranceTally(choice.tolerance, choice.byTolerance);
    writer.reset();
    aniFile.emplace(aniPath, kAniWritePiece);
    logFile.emplace(logPath);
    logPending = logEncoding.Preamble();
    writer.emplace(*aniFile, splash.FrameCount, aniPath);
    if (options.cache != nullptr) options.cache->RestartWritten();
    if (observer != nullptr) observer->FitRestarted(choice.tolerance);
    ConvertAll(observer);
  }

  void Finish(RunObserver* observer) {
    ThrowIfCancelled();
    CheckSizeBudget(splash, maxBytes);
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
    replaced = CommitPair(*aniFile, *logFile);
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
  // A frame cache hands over streams that lie in the previous splash.ani,
  // mapped into memory, which may only be handed to the system, never copied
  // (EncodedFrame::Kept, InputFile::Mapped): those writes go straight through.
  st.aniFile.emplace(st.aniPath, options.cache == nullptr ? kAniWritePiece : 0);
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
    st.FitTolerance(observer);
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

ReplacedFile ConversionRun::TakeReplaced() { return std::move(state_->replaced); }

std::string ConversionRun::CompletionMessage() const {
  std::string message = state_->splash.BaseDir + std::string(kAniFileName) + "\r\n" + "Created.";
  const std::string cost = CostText();
  if (!cost.empty()) message += "\r\n" + cost;
  return message;
}

std::string ConversionRun::CostText() const {
  const State& st = *state_;
  return ToleranceCostText(st.tally, st.fits ? std::optional(st.maxBytes) : std::nullopt);
}

int ConversionRun::Tolerance() const { return state_->choice.tolerance; }

}  // namespace tavrin
