#include "convert/Watch.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FolderWatcher.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/TemporaryName.h"
#include "common/Translate.h"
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

// Plans read while the folders keep changing under them, at most, before
// the watch waits for their changes instead.
constexpr int kMostFollowRounds = 8;

// Links followed from a frame to its file, at most (as the system does).
constexpr int kMostLinkHops = 40;

std::vector<std::string> Components(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const std::filesystem::path& part : path.relative_path()) {
    if (!part.empty()) components.push_back(PathUtf8(part));
  }
  return components;
}

// A folder a pass reads through, with the entries in it whose change may
// change what the pass does.
struct WatchedFolder {
  std::filesystem::path path;
  std::vector<std::string> names;  // by name: the next folder on a way, the settings file, a link's target
  std::string mask;                // by the mask's file name pattern; empty for none
  bool required = false;           // the settings folder and the mask's: what cannot be watched is an error
  bool operator==(const WatchedFolder&) const = default;
};

// What a pass reads, so what is watched, and which changes matter.
class WatchPlan {
 public:
  WatchPlan() = default;
  WatchPlan(const std::string& settingsPath, const std::optional<Charset>& encoding);
  bool operator==(const WatchPlan&) const = default;

  std::vector<std::filesystem::path> Paths() const {
    std::vector<std::filesystem::path> paths;
    for (const WatchedFolder& folder : folders_) paths.push_back(folder.path);
    return paths;
  }

  // Whether a change reported for the folders of Paths may change a pass.
  bool Matters(const ChangeSource::Change& change) const {
    const std::string& name = change.name;
    if (name.empty() || change.folder >= folders_.size()) return true;
    if (IsTemporaryName(name) || EqualIgnoringAsciiCase(name, kAniFileName) || EqualIgnoringAsciiCase(name, logName_)) {
      return false;
    }
    const WatchedFolder& folder = folders_[change.folder];
    for (const std::string& known : folder.names) {
      if (EqualIgnoringAsciiCase(name, known)) return true;
    }
    return !folder.mask.empty() && MatchesFileMask(name, folder.mask);
  }

  bool AnyMatters(const std::vector<ChangeSource::Change>& changes) const {
    return std::any_of(changes.begin(), changes.end(), [&](const ChangeSource::Change& c) { return Matters(c); });
  }

  // Watches the folders through source. Throws tavrin::Error naming a
  // required folder that is there but cannot be watched; a folder not there
  // (now) is watched for in the folder before it on its way.
  void WatchThrough(ChangeSource& source) const {
    const std::vector<int> reasons = source.Watch(Paths());
    for (std::size_t i = 0; i < folders_.size() && i < reasons.size(); ++i) {
      const int reason = reasons[i];
      if (folders_[i].required && reason != 0 && reason != ENOENT && reason != ENOTDIR) {
        throw Error(FormatText(Tr("Cannot watch folder \"%1\". %2"), PathUtf8(FolderOrCurrent(folders_[i].path)),
                               SystemReason(reason)));
      }
    }
  }

 private:
  static std::filesystem::path FolderOrCurrent(const std::filesystem::path& folder) {
    return folder.empty() ? "." : folder;
  }

  WatchedFolder& Folder(const std::filesystem::path& path) {
    for (WatchedFolder& folder : folders_) {
      if (folder.path == path) return folder;
    }
    WatchedFolder& added = folders_.emplace_back();
    added.path = path;
    return added;
  }

  // Watches every folder on the way from `from` through components, each
  // for the name of the next, so that one renamed, removed or replaced on
  // the way is noticed. Returns the last folder.
  std::filesystem::path AddWay(std::filesystem::path from, const std::vector<std::string>& components, bool required) {
    for (const std::string& component : components) {
      WatchedFolder& folder = Folder(from);
      folder.names.push_back(component);
      folder.required = folder.required || required;
      from /= NativePath(component);
    }
    Folder(from).required = Folder(from).required || required;
    return from;
  }

  // A frame that is a symbolic link is read through its target: each link on
  // the way is watched for in its folder.
  void AddLinkTargets(const std::filesystem::path& framesFolder, const std::string& mask) {
    std::error_code ec;
    for (auto entry = std::filesystem::directory_iterator(FolderOrCurrent(framesFolder), ec);
         !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
      const std::string name = PathUtf8(entry->path().filename());
      std::error_code linkError;
      if (!entry->is_symlink(linkError) || IsTemporaryName(name) || !MatchesFileMask(name, mask)) continue;
      std::filesystem::path link = framesFolder / entry->path().filename();
      for (int hop = 0; hop < kMostLinkHops && std::filesystem::is_symlink(link, linkError); ++hop) {
        std::filesystem::path target = std::filesystem::read_symlink(link, linkError);
        if (linkError) break;
        if (target.is_relative()) target = link.parent_path() / target;
        // The target's folder where the system finds it, and every folder on
        // the way there, as for the settings folder.
        const std::filesystem::path folder = std::filesystem::weakly_canonical(target.parent_path(), linkError);
        if (linkError) break;
        const std::filesystem::path targetFolder = AddWay(folder.root_path(), Components(folder), false);
        Folder(targetFolder).names.push_back(PathUtf8(target.filename()));
        link = targetFolder / target.filename();
      }
    }
  }

  std::vector<WatchedFolder> folders_;
  std::string logName_;
};

std::vector<std::string> SplitFolders(std::string_view folders) {
  std::vector<std::string> components;
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find_first_of("\\/", at), folders.size());
    if (end > at) components.emplace_back(folders.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

WatchPlan::WatchPlan(const std::string& settingsPath, const std::optional<Charset>& encoding) {
  const std::filesystem::path settings = NativePath(settingsPath);
  logName_ = PathUtf8(NativePath(LogPathFor(settingsPath)).filename());
  const std::filesystem::path settingsFolder = settings.parent_path();
  // The folders above the settings folder may be out of reach (a folder that
  // can be passed but not read): watched where they can be.
  const std::vector<std::string> above = Components(settingsFolder);
  AddWay(settingsFolder.root_path(), above, false);
  Folder(settingsFolder).required = true;
  Folder(settingsFolder).names.push_back(PathUtf8(settings.filename()));
  TSplash splash;
  try {
    LoadSettings(splash, settingsPath, encoding);
  } catch (const std::exception&) {
    return;  // the pass will tell what is wrong with it
  }
  const std::string& mask = splash.SourceFileMask;
  const std::size_t split = mask.find_last_of("\\/");
  const std::string pattern = split == std::string::npos ? mask : mask.substr(split + 1);
  const std::filesystem::path frames =
      AddWay(settingsFolder,
             split == std::string::npos ? std::vector<std::string>() : SplitFolders(mask.substr(0, split)), true);
  Folder(frames).mask = pattern;
  AddLinkTargets(frames, pattern);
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
        ownSource(options.changes != nullptr ? nullptr : std::make_unique<FolderWatcher>()),
        source(options.changes != nullptr ? *options.changes : *ownSource),
        cache(NativePath(BaseDirOf(options.settingsPath) + std::string(kAniFileName)),
              NativePath(LogPathFor(options.settingsPath))) {}

  WatchOptions options;
  WatchObserver& observer;
  std::unique_ptr<FolderWatcher> ownSource;
  ChangeSource& source;  // Interrupt is its only call from another thread
  FrameCache cache;
  WatchPlan plan;
  int passes = 0;
  ReplacedFile replaced;       // the last pass's previous splash.ani, removed after its report
  std::optional<int> lastFit;  // the tolerance the last fitting pass chose

  std::mutex mutex;  // guards the two below, for Stop
  bool stopped = false;
  ConversionRun* run = nullptr;

  // Watches what the settings file and the folders now lead to: called
  // before the first pass and after every change that matters, so that a
  // folder that appeared, went or was replaced is watched where its path
  // leads before the pass reads it.
  void Follow() {
    plan = WatchPlan(options.settingsPath, options.encoding);
    // Read again once its folders are watched: what changed between reading
    // the plan and watching it shows then; later changes come as changes.
    for (int round = 1;; ++round) {
      plan.WatchThrough(source);
      WatchPlan now(options.settingsPath, options.encoding);
      if (now == plan || round == kMostFollowRounds) break;
      plan = std::move(now);
    }
  }

  // Waits for a change that matters, then until nothing that matters has
  // changed for the quiet period; false once stopped. Other changes neither
  // start nor end the wait.
  bool WaitForQuietChange() {
    while (!plan.AnyMatters(source.Wait(std::nullopt))) {
      if (source.Interrupted()) return false;
    }
    for (;;) {
      if (source.Interrupted()) return false;
      Follow();
      const Clock::time_point quietFrom = source.Now() + options.quiet;
      for (;;) {
        const Clock::time_point now = source.Now();
        if (now >= quietFrom) return true;
        const std::vector<ChangeSource::Change> changes =
            source.Wait(std::chrono::ceil<std::chrono::milliseconds>(quietFrom - now));
        if (source.Interrupted()) return false;
        if (plan.AnyMatters(changes)) break;
      }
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
        if (!TryPass(report)) report.error = FormatText(Tr("%1, twice"), cache.Afresh());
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
    replaced.Remove();  // the new pair is in place: the pass is over for whoever waits on it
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
                                  .tolerance = options.tolerance,
                                  .maxSize = MaxSizeOption(options.run.maxBytes),
                                  .fit = options.fit,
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
    // A fit starts where the last pass ended: with the frames kept at that
    // tolerance, a pass that fits there encodes only the changed ones.
    runOptions.fitFirst = lastFit;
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
    replaced = conversion.TakeReplaced();
    cache.Committed();
    report.ok = true;
    report.frames = splash.FrameCount;
    report.encoded = cache.EncodedFrames();
    report.bytes = AniFileBytes(splash);
    report.cost = conversion.CostText();
    if (splash.Fit) lastFit = conversion.Tolerance();
  }
};

Watch::Watch(WatchOptions options, WatchObserver& observer)
    : state_(std::make_unique<State>(std::move(options), observer)) {}

Watch::~Watch() = default;

void Watch::Run() {
  State& st = *state_;
  st.Follow();
  do {
    st.Pass();
  } while (st.WaitForQuietChange());
}

void Watch::Stop() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->source.Interrupt();
  if (state_->run != nullptr) state_->run->Cancel();
}

}  // namespace tavrin
