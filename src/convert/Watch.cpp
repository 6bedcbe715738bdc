#include "convert/Watch.h"

#include <mutex>
#include <utility>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FolderWatcher.h"
#include "common/Path.h"
#include "common/TemporaryName.h"
#include "convert/FrameCache.h"
#include "convert/Hints.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "output/AniFormat.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;

// The settings file's folder ("" for the current one) and, when the mask
// names a sub-folder, that folder: what a pass reads, so what is watched.
struct WatchTargets {
  std::filesystem::path settingsFolder;
  std::string settingsName;
  std::string logName;
  std::string maskName;               // the mask's file name pattern
  std::string maskFolderHead;         // the first folder the mask names; empty for none
  std::filesystem::path frameFolder;  // empty when the frames are in the settings folder

  std::vector<std::filesystem::path> Folders() const {
    std::vector<std::filesystem::path> folders{settingsFolder};
    if (!frameFolder.empty()) folders.push_back(frameFolder);
    return folders;
  }

  bool operator==(const WatchTargets&) const = default;
};

std::size_t LastSeparator(std::string_view text) { return text.find_last_of("\\/"); }

WatchTargets TargetsOf(const std::string& settingsPath, const std::optional<Charset>& encoding) {
  WatchTargets targets;
  const std::filesystem::path settings = NativePath(settingsPath);
  targets.settingsFolder = settings.parent_path();
  targets.settingsName = PathUtf8(settings.filename());
  targets.logName = PathUtf8(NativePath(LogPathFor(settingsPath)).filename());
  TSplash splash;
  try {
    LoadSettings(splash, settingsPath, encoding);
  } catch (const std::exception&) {
    return targets;  // the pass will tell what is wrong with it
  }
  const std::string& mask = splash.SourceFileMask;
  const std::size_t split = LastSeparator(mask);
  if (split == std::string::npos) {
    targets.maskName = mask;
    return targets;
  }
  targets.maskName = mask.substr(split + 1);
  const std::string folderPart = mask.substr(0, split);
  targets.maskFolderHead = folderPart.substr(0, folderPart.find_first_of("\\/"));
  const std::filesystem::path frames = NativePath(BaseDirOf(settingsPath) + folderPart);
  std::error_code ec;
  // A folder that is not there yet is watched for through its parent.
  if (std::filesystem::is_directory(frames, ec)) targets.frameFolder = frames;
  return targets;
}

// Whether a change in a watched folder may change what a pass does.
bool Matters(const WatchTargets& targets, const FolderWatcher::Change& change) {
  const std::string& name = change.name;
  if (name.empty()) return true;
  if (IsTemporaryName(name)) return false;
  if (change.folder == 1) return MatchesFileMask(name, targets.maskName);
  if (EqualIgnoringAsciiCase(name, targets.settingsName)) return true;
  if (EqualIgnoringAsciiCase(name, kAniFileName) || EqualIgnoringAsciiCase(name, targets.logName)) return false;
  if (!targets.maskFolderHead.empty()) return EqualIgnoringAsciiCase(name, targets.maskFolderHead);
  return MatchesFileMask(name, targets.maskName);
}

bool AnyMatters(const WatchTargets& targets, const std::vector<FolderWatcher::Change>& changes) {
  for (const FolderWatcher::Change& change : changes) {
    if (Matters(targets, change)) return true;
  }
  return false;
}

// The settings file's bytes, the basis of what the cache keeps; empty when it
// cannot be read (the start-up then says why).
std::vector<std::byte> SettingsBytes(const std::string& settingsPath) {
  try {
    return ReadWholeFile(NativePath(settingsPath), kSettingsFileLimit);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace

struct Watch::State {
  State(WatchOptions watchOptions, WatchObserver& passObserver)
      : options(std::move(watchOptions)),
        observer(passObserver),
        cache(NativePath(BaseDirOf(options.settingsPath) + std::string(kAniFileName)),
              NativePath(LogPathFor(options.settingsPath))) {}

  WatchOptions options;
  WatchObserver& observer;
  FrameCache cache;
  int passes = 0;

  std::mutex mutex;  // guards the three below, for Stop
  bool stopped = false;
  std::shared_ptr<FolderWatcher> watcher;
  ConversionRun* run = nullptr;

  WatchTargets targets;

  bool Stopped() {
    std::lock_guard lock(mutex);
    return stopped;
  }

  std::shared_ptr<FolderWatcher> Watcher() {
    std::lock_guard lock(mutex);
    return watcher;
  }

  // Watches what the settings now name. Returns whether a change that
  // matters came to the previous watcher since its last wait.
  bool UpdateWatcher() {
    WatchTargets now = TargetsOf(options.settingsPath, options.encoding);
    std::shared_ptr<FolderWatcher> previous = Watcher();
    if (previous && now == targets) return false;
    auto next = std::make_shared<FolderWatcher>(now.Folders());
    const bool changed = previous && AnyMatters(targets, previous->Wait(std::chrono::milliseconds(0)));
    std::lock_guard lock(mutex);
    if (stopped) next->Interrupt();
    watcher = std::move(next);
    targets = std::move(now);
    return changed;
  }

  // Waits for a change that matters, then for the folders to be quiet; false
  // once stopped.
  bool WaitForQuietChange(bool changed) {
    const std::shared_ptr<FolderWatcher> folders = Watcher();
    while (!changed) {
      if (folders->Interrupted()) return false;
      changed = AnyMatters(targets, folders->Wait(std::nullopt));
    }
    for (;;) {
      const std::vector<FolderWatcher::Change> changes = folders->Wait(options.quiet);
      if (folders->Interrupted()) return false;
      if (!AnyMatters(targets, changes)) return true;
    }
  }

  void Pass() {
    PassReport report;
    report.number = ++passes;
    const Clock::time_point start = Clock::now();
    std::string afresh;
    try {
      if (!TryPass(report)) {
        // The previous splash.ani changed while its streams were read: what
        // was written is dropped, and every frame encoded afresh.
        afresh = cache.Afresh();
        const int number = report.number;
        report = {};
        report.number = number;
        if (!TryPass(report)) report.error = cache.Afresh() + ", twice";
      }
    } catch (const RunCancelled&) {
      cache.Abandoned();
      return;  // stopped: nobody waits for this pass
    } catch (const OverBudgetError& e) {
      report.overBudget = true;
      report.error = e.what();
    } catch (const std::exception& e) {
      report.error = e.what();
    }
    if (!report.ok) cache.Abandoned();
    report.afresh = afresh.empty() ? cache.Afresh() : afresh;
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    observer.PassFinished(report);
  }

  // The start-up and, when it finds no problem, the conversion; false when
  // the previous splash.ani changed under it (the cache is empty then).
  bool TryPass(PassReport& report) {
    const std::vector<std::byte> settingsBytes = SettingsBytes(options.settingsPath);
    cache.BeginPass(settingsBytes);
    TSplash splash;
    report.problems = PrepareRun(splash, options.settingsPath,
                                 {.unloadable = UnloadableFrames::List,
                                  .encoding = options.encoding,
                                  .resize = options.resize,
                                  .vouch = &cache});
    if (!report.problems.empty()) {
      report.hints = StartupHints(splash, options.settingsPath, options.encoding);
      return true;
    }
    try {
      Convert(splash, report);
    } catch (const PreviousOutputChanged&) {
      cache.Abandoned();
      return false;
    }
    return true;
  }

  void Convert(TSplash& splash, PassReport& report) {
    RunOptions runOptions = options.run;
    runOptions.cache = &cache;
    runOptions.previews = false;
    ConversionRun conversion(splash, options.settingsPath, runOptions);
    {
      std::lock_guard lock(mutex);
      if (stopped) throw RunCancelled();
      run = &conversion;
    }
    struct Forget {
      State& state;
      ~Forget() {
        std::lock_guard lock(state.mutex);
        state.run = nullptr;
      }
    } forget{*this};
    conversion.Run();
    cache.Committed();
    report.ok = true;
    report.frames = splash.FrameCount;
    report.encoded = cache.EncodedFrames();
    report.bytes = AniFileBytes(splash);
  }
};

Watch::Watch(WatchOptions options, WatchObserver& observer)
    : state_(std::make_unique<State>(std::move(options), observer)) {}

Watch::~Watch() = default;

void Watch::Run() {
  State& st = *state_;
  bool changed = false;
  for (bool first = true;; first = false) {
    if (!first && !st.WaitForQuietChange(changed)) return;
    // Right before the pass, so that whatever it reads is watched already.
    changed = st.UpdateWatcher();
    if (st.Stopped()) return;
    st.Pass();
  }
}

void Watch::Stop() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  if (state_->watcher) state_->watcher->Interrupt();
  if (state_->run != nullptr) state_->run->Cancel();
}

}  // namespace tavrin
