#include "convert/Watch.h"

#include <mutex>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FolderWatcher.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/Translate.h"
#include "convert/FrameCache.h"
#include "convert/Hints.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "convert/WatchPlan.h"
#include "output/AniFormat.h"
#include "settings/Settings.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;

// Plans read while the folders keep changing under them, at most, before
// the watch waits for their changes instead.
constexpr int kMostFollowRounds = 8;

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
