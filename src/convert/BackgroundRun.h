#pragma once
// A conversion run on a thread of its own, for a window. Nothing here knows a
// toolkit: the window starts the run with a wake-up callback, and on its own
// thread polls snapshots of the progress at the pace it draws.
//
//   BackgroundRun run(splash, settingsPath, options);  // throws as ConversionRun does
//   run.Start(wake);   // wake() is called on the run's thread when there is
//                      // news and none is pending since the last Poll: post a
//                      // message to the window's thread (a queued call in Qt,
//                      // PostMessage in Win32) and do nothing else in it
//   ... on the window's thread, after a wake-up, at the screen's pace:
//   RunSnapshot s = run.Poll();
//     s.preview      the latest finished frame as loaded and as the device
//                    will show it (dithered; with a tolerance, frame 0's
//                    pixels where they were kept), when
//                    newer than the one handed out before (else null)
//     s.newLogLines  every log line since the last Poll, in frame order (the
//                    log's closing line after the last frame's; when a fit
//                    starts the frames over, FitRestartLine before them)
//     s.framesDone / s.frameCount   for "Frame 412 of 1000"
//     s.status       Running, or the end: Done (s.message is the completion
//                    message), Failed (s.message is the error's message),
//                    Cancelled
//   run.Cancel();      // closing the window: the run stops within a frame or
//                      // two; the destructor waits for that, and leaves the
//                      // previous splash.ani and log as they were
//
// Every Poll after the end returns the end again, with nothing new.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/ConversionRun.h"

namespace tavrin {

// A finished frame as the preview shows it.
struct FramePreview {
  int index = 0;
  Raster loaded;
  Raster dithered;
};

enum class RunStatus { Running, Done, Failed, Cancelled };

struct RunSnapshot {
  RunStatus status = RunStatus::Running;
  int framesDone = 0;
  int frameCount = 0;
  std::vector<std::string> newLogLines;
  std::shared_ptr<const FramePreview> preview;
  std::string message;
};

class BackgroundRun {
 public:
  // Previews are kept whatever options.previews says.
  BackgroundRun(TSplash& splash, std::string settingsPath, RunOptions options = {});
  ~BackgroundRun();  // cancels a run still going and waits for its thread
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Starts the run's thread; once only. observer, when given, also hears of
  // every frame on the run's thread (a test can hold the run there).
  void Start(std::function<void()> wake, RunObserver* observer = nullptr);
  void Cancel();
  RunSnapshot Poll();
  // After Start: blocks until the run is over (for tests and programs
  // without an event loop).
  void Wait();

 private:
  class Progress;
  void Finish(RunStatus status, std::string message);

  std::unique_ptr<ConversionRun> run_;
  std::unique_ptr<Progress> progress_;
  std::thread thread_;
};

}  // namespace tavrin
