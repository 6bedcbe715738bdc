/*
 * Takes the desktop window through one conversion: Start checks the settings and prepares the run,
 * WindowShown starts it in the background, and its news reaches the view through News and Refresh.
 * phase_ decides which calls still have an effect, so news that arrives after an error or a close
 * is ignored. Run has two forms, chosen by whether app/BackgroundRun.h can be included; both offer
 * the same kind of constructor and Take, so the presenter's code works with either. RunNews
 * carries results to the window by value, so the view does not draw from rasters the run is still
 * writing.
 */
#include "app/WindowPresenter.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/Startup.h"
#if __has_include("app/BackgroundRun.h")
#include "app/BackgroundRun.h"
#else
#include <atomic>
#include <mutex>
#include <thread>

#include "app/ConversionRun.h"
#endif

namespace tavrin {
namespace {

// What the window has not shown yet of the run.
struct RunNews {
  enum class Status { Running, Done, Failed, Cancelled };
  std::optional<std::pair<Raster, Raster>> frame;  // the latest, as loaded and dithered
  std::vector<std::string> logLines;
  int framesDone = 0;
  int frameCount = 0;
  Status status = Status::Running;
  std::string message;  // the completion message, or the error's
};

// The caption during the run: "Fixed Tavrin - Frame 412 of 1000".
std::string ProgressCaption(int framesDone, int frameCount) {
  return std::string(kWindowCaption) + " - Frame " + std::to_string(framesDone) + " of " + std::to_string(frameCount);
}

}  // namespace

#if __has_include("app/BackgroundRun.h")

// The run on the conversion's pool of workers.
class WindowPresenter::Run {
 public:
  Run(TSplash& splash, const std::string& settingsPath, std::function<void()> wake) : run_(splash, settingsPath) {
    run_.Start(std::move(wake));
  }

  RunNews Take() {
    RunSnapshot snapshot = run_.Poll();
    RunNews news;
    if (snapshot.preview) news.frame.emplace(snapshot.preview->loaded, snapshot.preview->dithered);
    news.logLines = std::move(snapshot.newLogLines);
    news.framesDone = snapshot.framesDone;
    news.frameCount = snapshot.frameCount;
    // A status other than these three counts as Running, which keeps the presenter waiting for
    // further news.
    news.status = snapshot.status == RunStatus::Done        ? RunNews::Status::Done
                  : snapshot.status == RunStatus::Failed    ? RunNews::Status::Failed
                  : snapshot.status == RunStatus::Cancelled ? RunNews::Status::Cancelled
                                                            : RunNews::Status::Running;
    news.message = std::move(snapshot.message);
    return news;
  }

 private:
  BackgroundRun run_;
};

#else

// The run on one thread of its own, frame by frame.
class WindowPresenter::Run : private RunView {
 public:
  Run(TSplash& splash, std::string settingsPath, std::function<void()> wake)
      : splash_(splash), settingsPath_(std::move(settingsPath)), wake_(std::move(wake)) {
    shared_.frameCount = splash_.FrameCount;
    // Started after frameCount is set, so the new thread and the window see it without taking the
    // lock.
    thread_ = std::thread([this] { Convert(); });
  }

  // The flag is read between frames, so the join waits for the frame in work, or for Finish once
  // that has begun.
  ~Run() override {
    cancel_ = true;
    thread_.join();
  }

  RunNews Take() {
    wakePending_ = false;  // before taking: news published after this wakes the window again
    std::lock_guard lock(mutex_);
    RunNews news;
    // Copied only when both halves belong to the same frame. If frame 5 is loaded but not yet
    // dithered, the window keeps its picture until a later Take.
    if (std::exchange(frameComplete_, false)) news.frame.emplace(loaded_, dithered_);
    // Lines are moved out, so each is handed over once, while framesDone stays a running total.
    news.logLines = std::exchange(shared_.logLines, {});
    news.framesDone = shared_.framesDone;
    news.frameCount = shared_.frameCount;
    news.status = shared_.status;
    news.message = shared_.message;
    return news;
  }

 private:
  // The thread's body. Exceptions end here as a Failed status, because one leaving a thread
  // function would terminate the program. The status stays Cancelled when the loop or the check
  // after it sees cancel_.
  void Convert() {
    RunNews::Status status = RunNews::Status::Cancelled;
    std::string message;
    try {
      ConversionRun run(splash_, settingsPath_, *this);
      while (run.HasNextFrame() && !cancel_) {
        run.ConvertNextFrame();
        Wake();
      }
      // Asked again after the loop, so a close during the last frame leaves the previous output
      // files in place.
      if (!cancel_) {
        run.Finish();
        status = RunNews::Status::Done;
        message = completion_;
      }
    } catch (const std::exception& error) {
      status = RunNews::Status::Failed;
      message = error.what();
    }
    {
      // Status and message change under one lock, so Take cannot see Done without its text.
      std::lock_guard lock(mutex_);
      shared_.status = status;
      shared_.message = std::move(message);
    }
    Wake();
  }

  // One wake-up per Take at most: the window's queue never fills with them.
  void Wake() {
    if (!wakePending_.exchange(true)) wake_();
  }

  // RunView, called by the run on this thread: the loaded frame comes first,
  // then its dithered form.
  void ShowPreview(const Raster& raster, int, int y) override {
    std::lock_guard lock(mutex_);
    (y == 0 ? loaded_ : dithered_) = raster;
    // Set by the dithered half and cleared by the loaded one, which is told apart by y being 0.
    frameComplete_ = y != 0;
  }
  void ClearLog() override {}
  void AddLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    shared_.logLines.push_back(line);
    // The run logs one line per frame, so counting lines counts frames.
    ++shared_.framesDone;
  }
  void ShowMessage(const std::string& text) override { completion_ = text; }

  TSplash& splash_;
  const std::string settingsPath_;
  const std::function<void()> wake_;
  std::string completion_;
  std::mutex mutex_;
  RunNews shared_;
  Raster loaded_, dithered_;
  bool frameComplete_ = false;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> wakePending_{false};
  std::thread thread_;  // last: starts once everything above exists
};

#endif

void DrawFrameOnPreview(Raster& preview, const Raster& loaded, const Raster& dithered) {
  CopyRaster(loaded, preview, 0, 0);
  CopyRaster(dithered, preview, 0, loaded.Height());
}

WindowPresenter::WindowPresenter(WindowView& view) : view_(view) {}

// Defined here because destroying run_ needs the complete type Run.
WindowPresenter::~WindowPresenter() = default;

void WindowPresenter::Start(const std::string& settingsArgument) {
  settingsPath_ = settingsArgument;
  if (!SettingsFileExists(settingsPath_)) {
    if (auto chosen = view_.AskSettingsFile()) settingsPath_ = std::move(*chosen);
  }
  // Checked again for both ways here: a cancelled question leaves the argument as it was, and a
  // chosen path may not exist either.
  if (!SettingsFileExists(settingsPath_)) {
    phase_ = Phase::Ended;
    view_.End();
    return;
  }
  try {
    const std::vector<std::string> problems = PrepareRun(splash_, settingsPath_);
    if (!problems.empty()) {
      phase_ = Phase::Ended;
      view_.ShowMessage(JoinLines(problems));
      view_.End();
      return;
    }
  } catch (const std::exception& error) {
    ShowErrorAndIdle(ErrorBoxText(error.what()));
    return;
  }
  phase_ = Phase::Ready;
  view_.ClearPreview();
}

// Leaves Ready whether the start works or fails, so a second call does nothing.
void WindowPresenter::WindowShown() {
  if (phase_ != Phase::Ready) return;
  try {
    // On the run's thread: only hands the news to the window's thread.
    run_ = std::make_unique<Run>(splash_, settingsPath_, [this] { view_.PostNews(); });
  } catch (const std::exception& error) {
    EndRun();
    ShowErrorAndIdle(ErrorBoxText(error.what()));
    return;
  }
  phase_ = Phase::Running;
  view_.ShowCaption(ProgressCaption(0, splash_.FrameCount));
}

void WindowPresenter::News() {
  if (phase_ != Phase::Running || refreshScheduled_) return;  // the refresh on its way takes it along
  const auto now = std::chrono::steady_clock::now();
  const auto interval = std::chrono::milliseconds(kRefreshInterval);
  // The first news is shown at once; later ones wait until the interval since the last refresh has
  // passed.
  if (!lastRefresh_ || now - *lastRefresh_ >= interval) {
    Refresh();
    return;
  }
  refreshScheduled_ = true;
  // Rounded up, so a wait of 12.3 ms becomes 13 and the refresh does not come before the interval
  // is over.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*lastRefresh_ + interval - now);
  view_.ScheduleRefresh(static_cast<int>(wait.count()));
}

void WindowPresenter::Refresh() {
  refreshScheduled_ = false;
  if (phase_ != Phase::Running) return;
  lastRefresh_ = std::chrono::steady_clock::now();
  // Frame, lines and caption are shown before the status is looked at, so the news that ends the
  // run still shows its last frame.
  RunNews news = run_->Take();
  if (news.frame) view_.ShowFrame(news.frame->first, news.frame->second);
  if (!news.logLines.empty()) view_.AddLogLines(news.logLines);
  view_.ShowCaption(ProgressCaption(news.framesDone, news.frameCount));
  switch (news.status) {
    case RunNews::Status::Running:
      return;
    case RunNews::Status::Done:
      // The run is gone before the message appears; the text lives in news, not in the run.
      EndRun();
      phase_ = Phase::Ended;
      view_.ShowMessage(news.message);
      view_.End();
      return;
    case RunNews::Status::Failed:
      EndRun();
      ShowErrorAndIdle(ErrorBoxText(news.message));
      return;
    case RunNews::Status::Cancelled:
      EndRun();
      phase_ = Phase::Ended;
      return;
  }
}

void WindowPresenter::Close() {
  EndRun();
  phase_ = Phase::Ended;
}

// The phase changes before the view is called, so news arriving while the error is shown is
// ignored. End is not called, which leaves the window open.
void WindowPresenter::ShowErrorAndIdle(const std::string& message) {
  phase_ = Phase::Idle;
  view_.ShowError(message);
}

void WindowPresenter::EndRun() { run_.reset(); }  // cancels a run still going and waits for it

}  // namespace tavrin
