/*
 * Takes a conversion from its settings file to its closing box, on the window's thread. Start
 * checks the settings and launches the run, WindowShown lets its progress onto the screen, and
 * News or Refresh polls the run and passes the result to the view. phase_ steers this: progress is
 * drawn only while it is Running, so calls that come too early or too late draw nothing.
 */
#include "window/WindowPresenter.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/Translate.h"
#include "convert/BackgroundRun.h"
#include "convert/Startup.h"
#include "window/BoxText.h"
#include "window/HintedBoxes.h"

namespace tavrin {
namespace {

// The caption during the run: "Fixed Tavrin - Frame 412 of 1000", the
// window's own caption kept as it is.
std::string ProgressCaption(int framesDone, int frameCount) {
  return FormatText(Tr("%1 - Frame %2 of %3"), kWindowCaption, framesDone, frameCount);
}

}  // namespace

// The dithered copy begins at the loaded frame's own height: under a frame of 100 rows it starts
// at row 100.
void DrawFrameOnPreview(Raster& preview, const Raster& loaded, const Raster& dithered) {
  CopyRaster(loaded, preview, 0, 0);
  CopyRaster(dithered, preview, 0, loaded.Height());
}

WindowPresenter::WindowPresenter(WindowView& view) : view_(view) {}

// Defined here because the header only declares BackgroundRun, and the unique_ptr needs the
// complete type to delete it.
WindowPresenter::~WindowPresenter() = default;

template <typename Step>
void WindowPresenter::Guarded(Step&& step) {
  try {
    step();
  } catch (...) {
    // The run stops before the box opens: ShowError returns only once answered, and the run would
    // go on converting behind it.
    EndRun();
    ShowErrorAndIdle(CurrentErrorBoxText());
  }
}

void WindowPresenter::Start(const std::string& settingsArgument, const std::optional<Charset>& encoding,
                            RunObserver* runObserver) {
  Guarded([&] { StartUp(settingsArgument, encoding, runObserver); });
}

void WindowPresenter::StartUp(const std::string& settingsArgument, const std::optional<Charset>& encoding,
                              RunObserver* runObserver) {
  std::string settingsPath = settingsArgument;
  if (!SettingsFileExists(settingsPath)) {
    if (auto chosen = view_.AskSettingsFile()) settingsPath = std::move(*chosen);
  }
  // Catches both a cancelled dialog, which leaves the old path, and a chosen path with no settings
  // file; the dialog is not opened twice.
  if (!SettingsFileExists(settingsPath)) {
    phase_ = Phase::Ended;
    view_.End();
    return;
  }
  std::vector<std::string> problems;
  // Caught here rather than in Guarded, because this box is built with splash_ and there is no run
  // to stop yet.
  try {
    problems = PrepareRun(splash_, settingsPath, UnloadableFrames::Stop, encoding);
  } catch (...) {
    ShowErrorAndIdle(StartupErrorBox(CurrentErrorBoxText(), splash_));
    return;
  }
  if (!problems.empty()) {
    phase_ = Phase::Ended;
    view_.ShowMessage(StartupProblemBox(problems, splash_, settingsPath, encoding));
    view_.End();
    return;
  }
  view_.ClearPreview();
  StartRun(settingsPath, runObserver);
}

// The run converts while the window is put on screen: the window's start-up
// costs about as much as a short animation's whole conversion.
void WindowPresenter::StartRun(const std::string& settingsPath, RunObserver* runObserver) {
  // On the run's thread: only hands the news to the window's thread.
  run_ = std::make_unique<BackgroundRun>(splash_, settingsPath);
  run_->Start([this] { view_.PostNews(); }, runObserver);
  phase_ = Phase::Ready;
}

void WindowPresenter::WindowShown() {
  if (phase_ != Phase::Ready) return;
  phase_ = Phase::Running;
  Refresh();  // guarded
}

void WindowPresenter::News() {
  Guarded([this] { ShowNewsInTime(); });
}

void WindowPresenter::ShowNewsInTime() {
  if (phase_ != Phase::Running || refreshScheduled_) return;  // the refresh on its way takes it along
  const auto now = std::chrono::steady_clock::now();
  const auto interval = std::chrono::milliseconds(kRefreshInterval);
  if (!lastRefresh_ || now - *lastRefresh_ >= interval) {
    ShowNews();
    return;
  }
  refreshScheduled_ = true;
  // Rounded up so the timer is not set short of the interval: 5.3 ms after the last refresh 10.7
  // ms remain, and the wait is 11.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*lastRefresh_ + interval - now);
  view_.ScheduleRefresh(static_cast<int>(wait.count()));
}

void WindowPresenter::Refresh() {
  Guarded([this] { ShowNews(); });
}

void WindowPresenter::ShowNews() {
  // Cleared before anything can return or throw, or later news would wait for a refresh that is no
  // longer coming.
  refreshScheduled_ = false;
  // A scheduled refresh can still fire after Close or an error, when run_ is null; this test keeps
  // Poll from being reached.
  if (phase_ != Phase::Running) return;
  lastRefresh_ = std::chrono::steady_clock::now();
  const RunSnapshot news = run_->Poll();
  if (news.preview) view_.ShowFrame(news.preview->loaded, news.preview->dithered);
  if (!news.newLogLines.empty()) view_.AddLogLines(news.newLogLines);
  view_.ShowCaption(ProgressCaption(news.framesDone, news.frameCount));
  switch (news.status) {
    case RunStatus::Running:
      return;
    case RunStatus::Done:
      EndRun();
      phase_ = Phase::Ended;
      view_.ShowMessage(CompletionBox(news.message, splash_));
      view_.End();
      return;
    case RunStatus::Failed:
      EndRun();
      ShowErrorAndIdle(ErrorBoxText(news.message));
      return;
    case RunStatus::Cancelled:
      EndRun();
      phase_ = Phase::Ended;
      return;
  }
}

void WindowPresenter::Close() {
  EndRun();
  phase_ = Phase::Ended;
}

// The phase changes before the box, so a call arriving while it is open already finds the
// presenter idle.
void WindowPresenter::ShowErrorAndIdle(const std::string& message) {
  phase_ = Phase::Idle;
  view_.ShowError(message);
}

void WindowPresenter::EndRun() { run_.reset(); }  // cancels a run still going and waits for it

}  // namespace tavrin
