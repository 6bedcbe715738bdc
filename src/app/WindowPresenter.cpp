#include "app/WindowPresenter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/ConversionRun.h"
#include "app/Startup.h"
#include "settings/RunState.h"

namespace tavrin {
namespace {

// The display refreshes about 60 times a second; progress faster than that
// would only cost the conversion time.
constexpr std::chrono::milliseconds kScreenInterval{16};

std::int64_t NowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

// The conversion on a thread of its own. The worker publishes its progress
// into a shared record; the window's thread takes what is new from it.
class WindowPresenter::Worker : private RunView {
 public:
  enum class Outcome { Running, Created, Failed, Cancelled };

  // What the window has not shown yet.
  struct News {
    bool newFrame = false;
    Raster loaded, dithered;
    std::vector<std::string> logLines;
    int framesDone = 0;
    int frameCount = 0;
    Outcome outcome = Outcome::Running;
    std::string text;  // the completion message or the error box text
  };

  Worker(TSplash splash, std::string settingsPath, WindowView& view)
      : splash_(std::move(splash)), settingsPath_(std::move(settingsPath)), view_(view) {
    shared_.frameCount = splash_.FrameCount;
    thread_ = std::thread([this] { Convert(); });
  }

  ~Worker() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
  }

  News Take() {
    refreshPending_ = false;  // before taking: progress published after this asks again
    nextRefresh_ =
        NowTicks() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kScreenInterval).count();
    std::lock_guard lock(mutex_);
    News news;
    news.newFrame = std::exchange(shared_.newFrame, false);
    if (news.newFrame) {
      news.loaded = shared_.loaded;
      news.dithered = shared_.dithered;
    }
    news.logLines = std::exchange(shared_.logLines, {});
    news.framesDone = shared_.framesDone;
    news.frameCount = shared_.frameCount;
    news.outcome = shared_.outcome;
    news.text = shared_.text;
    return news;
  }

 private:
  void Convert() {
    Outcome outcome = Outcome::Cancelled;
    std::string text;
    try {
      ConversionRun run(splash_, settingsPath_, *this);
      while (run.HasNextFrame() && !cancel_) {
        run.ConvertNextFrame();
        Notify(false);
      }
      if (!cancel_) {
        run.Finish();
        outcome = Outcome::Created;
        text = completion_;
      }
    } catch (const std::exception& error) {
      outcome = Outcome::Failed;
      text = ErrorBoxText(error.what());
    }
    {
      std::lock_guard lock(mutex_);
      shared_.outcome = outcome;
      shared_.text = std::move(text);
    }
    Notify(true);
  }

  // Asks the window for a refresh unless one is pending, and, except for the
  // run's end, not sooner than the screen can show it.
  void Notify(bool final) {
    if (!final && NowTicks() < nextRefresh_) return;
    if (!refreshPending_.exchange(true)) view_.RequestRefresh();
  }

  // RunView, called by the run on this thread. The loaded frame comes at the
  // top of the preview, its dithered form below it.
  void ShowPreview(const Raster& raster, int, int y) override {
    std::lock_guard lock(mutex_);
    (y == 0 ? shared_.loaded : shared_.dithered) = raster;
    shared_.newFrame = y != 0;
  }
  void ClearLog() override {}
  void AddLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    shared_.logLines.push_back(line);
    ++shared_.framesDone;
  }
  void ShowMessage(const std::string& text) override { completion_ = text; }

  TSplash splash_;
  const std::string settingsPath_;
  WindowView& view_;
  std::string completion_;

  std::mutex mutex_;
  News shared_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> refreshPending_{false};
  std::atomic<std::int64_t> nextRefresh_{0};
  std::thread thread_;  // last: starts once everything above exists
};

void DrawFrameOnPreview(Raster& preview, const Raster& loaded, const Raster& dithered) {
  CopyRaster(loaded, preview, 0, 0);
  CopyRaster(dithered, preview, 0, loaded.Height());
}

WindowPresenter::WindowPresenter(WindowView& view) : view_(view) {}

WindowPresenter::~WindowPresenter() = default;

std::string WindowPresenter::ProgressCaption(int framesDone, int frameCount) {
  return std::string(kWindowCaption) + " - Frame " + std::to_string(framesDone) + " of " + std::to_string(frameCount);
}

void WindowPresenter::Start(const std::string& settingsArgument) {
  settingsPath_ = settingsArgument;
  if (!SettingsFileExists(settingsPath_)) {
    if (auto chosen = view_.AskSettingsFile()) settingsPath_ = std::move(*chosen);
  }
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

void WindowPresenter::WindowShown() {
  if (phase_ != Phase::Ready) return;
  phase_ = Phase::Running;
  view_.ShowCaption(ProgressCaption(0, splash_.FrameCount));
  worker_ = std::make_unique<Worker>(std::move(splash_), settingsPath_, view_);
}

void WindowPresenter::Refresh() {
  if (phase_ != Phase::Running) return;
  Worker::News news = worker_->Take();
  if (news.newFrame) view_.ShowFrame(news.loaded, news.dithered);
  if (!news.logLines.empty()) view_.AddLogLines(news.logLines);
  view_.ShowCaption(ProgressCaption(news.framesDone, news.frameCount));
  switch (news.outcome) {
    case Worker::Outcome::Running:
      return;
    case Worker::Outcome::Created:
      EndRun();
      phase_ = Phase::Ended;
      view_.ShowMessage(news.text);
      view_.End();
      return;
    case Worker::Outcome::Failed:
      EndRun();
      ShowErrorAndIdle(news.text);
      return;
    case Worker::Outcome::Cancelled:
      EndRun();
      phase_ = Phase::Ended;
      return;
  }
}

void WindowPresenter::Close() {
  EndRun();
  phase_ = Phase::Ended;
}

void WindowPresenter::ShowErrorAndIdle(const std::string& message) {
  phase_ = Phase::Idle;
  view_.ShowError(message);
}

void WindowPresenter::EndRun() { worker_.reset(); }

}  // namespace tavrin
