#pragma once
// The window's behaviour, written once for every window toolkit. A window
// (the Qt one on Linux, the Win32 one on Windows) implements WindowView, draws
// what the presenter tells it and forwards the user's few actions: the window
// was created, it is on screen, progress arrived, the user closes it.
//
// The sequence: find the settings file (first argument, else the open
// dialog; none means a silent end), run the start-up checks (problems: one
// box, then the end; a frame that cannot be read: the error box and an idle
// window; both boxes with the hints below their exact lines, HintedBoxes.h),
// then convert every frame on the run's own threads. The run starts
// as soon as the checks pass, so it converts while the window is being put on
// screen; what it did is shown once the window is there. The window shows the
// latest frame, the new log lines and the frame counter at the screen's pace,
// not per frame. Success shows the completion box and ends; a failure shows
// the error box and leaves the window idle with its log; closing the window
// mid-run cancels the run and keeps the previous splash.ani and log.
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/Text.h"
#include "raster/Raster.h"
#include "settings/RunState.h"
#include "window/WindowLayout.h"

namespace tavrin {

class BackgroundRun;
class RunObserver;

// Captions the task-bar button and every message and error box.
inline constexpr char kApplicationTitle[] = "Tavrin FixVersion";
// The main window's caption.
inline constexpr char kWindowCaption[] = "Fixed Tavrin";
// The open dialog: its title, its one filter entry (the description, and the
// pattern, which is the exact file name) and the name it proposes.
inline constexpr char kOpenDialogTitle[] = "Select Orvane splash setting file (splash.ini)";
inline constexpr char kSettingsFilterName[] = "Orvane splash setting file (splash.ini)";
inline constexpr char kSettingsFileName[] = "splash.ini";

// The preview (kPreviewWidth x kPreviewHeight, WindowLayout.h): a frame goes
// to its top rows as loaded, and right below them after the dither; the rows
// further down keep what earlier frames left there.
void DrawFrameOnPreview(Raster& preview, const Raster& loaded, const Raster& dithered);

// The run's news is shown at most once per screen refresh: this many
// milliseconds apart.
inline constexpr int kRefreshInterval = 16;

// What the presenter asks of a window. Texts are UTF-8 with CRLF line breaks.
// Every call comes on the window's own thread, except PostNews.
class WindowView {
 public:
  virtual ~WindowView() = default;

  // The open dialog for the settings file: the chosen path, or nothing when
  // the user cancelled.
  virtual std::optional<std::string> AskSettingsFile() = 0;

  // The preview turns black, ready for the frames.
  virtual void ClearPreview() = 0;

  // The latest converted frame as loaded and after the dither (see
  // DrawFrameOnPreview).
  virtual void ShowFrame(const Raster& loaded, const Raster& dithered) = 0;

  // Appends the lines to the log list and selects the last one.
  virtual void AddLogLines(std::span<const std::string> lines) = 0;

  // The window's caption (it carries the frame counter during the run).
  virtual void ShowCaption(const std::string& caption) = 0;

  // An information box with one OK button; returns when it is answered.
  virtual void ShowMessage(const std::string& text) = 0;

  // The error box; returns when it is answered.
  virtual void ShowError(const std::string& text) = 0;

  // The window closes and the program ends.
  virtual void End() = 0;

  // Called on the run's thread when there is news: has the window's thread
  // call WindowPresenter::News. Must only post, never block.
  virtual void PostNews() = 0;

  // Has the window's thread call WindowPresenter::Refresh once, after the
  // given number of milliseconds (a single-shot timer).
  virtual void ScheduleRefresh(int milliseconds) = 0;
};

class WindowPresenter {
 public:
  enum class Phase {
    Created,  // Start has not run yet
    Ended,    // the program ends
    Idle,     // an error was shown; the window stays open until closed
    Ready,    // start-up passed and the run converting; the window is not on screen yet
    Running,  // the window shows the run's progress
  };

  explicit WindowPresenter(WindowView& view);
  ~WindowPresenter();  // cancels a run in progress
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // The window was created: settingsArgument is the program's first argument
  // (empty when there is none); encoding reads a settings file without a byte
  // order mark when the user chose one; runObserver, when given, also hears
  // of every frame on the run's thread and of its cancellation (a test can
  // hold the run there). Afterwards the phase is Ended (the window is never
  // shown), Idle or Ready.
  void Start(const std::string& settingsArgument, const std::optional<Charset>& encoding = std::nullopt,
             RunObserver* runObserver = nullptr);

  // The window is on screen: a Ready presenter shows what the run did so far,
  // then its progress as it comes.
  void WindowShown();

  // On the window's thread after PostNews: the run has news. Once the window
  // is shown, it is shown at once when the screen was last updated a refresh
  // ago or more (so the first frame and the end show without delay), else at
  // the next refresh.
  void News();

  // Shows what the run did since the last refresh: the latest frame, the new
  // log lines, the frame counter; and the run's end.
  void Refresh();

  // The user closes the window: a run in progress is cancelled (its output
  // is discarded) before this returns.
  void Close();

  Phase CurrentPhase() const { return phase_; }
  bool Ended() const { return phase_ == Phase::Ended; }

 private:
  // Every call from the window runs its step through here: an exception out
  // of it, of any type, stops the run and shows the error box, and the
  // window stays open and idle. None reaches the window's event loop.
  template <typename Step>
  void Guarded(Step&& step);
  void StartUp(const std::string& settingsArgument, const std::optional<Charset>& encoding, RunObserver* runObserver);
  void ShowNewsInTime();
  void ShowNews();
  void StartRun(const std::string& settingsPath, RunObserver* runObserver);
  void ShowErrorAndIdle(const std::string& message);
  void EndRun();

  WindowView& view_;
  Phase phase_ = Phase::Created;
  TSplash splash_;                      // from the start-up checks, for the run
  std::unique_ptr<BackgroundRun> run_;  // the conversion on threads of its own
  std::optional<std::chrono::steady_clock::time_point> lastRefresh_;
  bool refreshScheduled_ = false;
};

}  // namespace tavrin
