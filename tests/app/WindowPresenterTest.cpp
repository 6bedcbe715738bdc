/*
 * Drives a WindowPresenter through its phases with a FakeWindow in place of a real one. Start
 * finds and checks the settings and ends in Ready, Ended or Idle; WindowShown then starts the
 * worker, but only from Ready. While the run lasts, the worker asks for refreshes through
 * RequestRefresh, and the test's thread answers with Refresh, which passes progress and the
 * outcome to the window. The two threads meet in the fake's mutex, condition variable and flags;
 * the recorded texts are read by the test's thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "RunFixture.h"
#include "app/WindowPresenter.h"

namespace tavrin {
namespace {

using test::Dithered;
using test::Pattern;
using test::ReadFileText;
using test::RunFolder;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using Phase = WindowPresenter::Phase;

// A window that answers the open dialog with a prepared choice and records
// everything it is told. Refresh requests from the worker are handed to the
// test's thread, which plays the window's thread.
class FakeWindow : public WindowView {
 public:
  std::optional<std::string> choice;
  // Counts the open dialogs, so tests can tell a settings file given as argument from one that was
  // chosen.
  int asked = 0;
  bool previewCleared = false;
  int framesShown = 0;
  Raster lastLoaded, lastDithered;
  std::vector<std::string> log;
  std::vector<std::string> captions;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  bool ended = false;

  std::optional<std::string> AskSettingsFile() override {
    ++asked;
    return choice;
  }
  void ClearPreview() override { previewCleared = true; }
  void ShowFrame(const Raster& loaded, const Raster& dithered) override {
    ++framesShown;
    // The rasters are copied because the references are only good during the call, while the tests
    // compare them after the run.
    lastLoaded = loaded;
    lastDithered = dithered;
  }
  void AddLogLines(std::span<const std::string> lines) override { log.insert(log.end(), lines.begin(), lines.end()); }
  void ShowCaption(const std::string& caption) override { captions.push_back(caption); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void End() override { ended = true; }

  // Called on the worker's thread. It only sets a flag and wakes the test, so several requests
  // made before the next Refresh become one.
  void RequestRefresh() override {
    std::unique_lock lock(mutex_);
    refreshRequested_ = true;
    changed_.notify_all();
    // The first request may hold the worker until the test lets it go on.
    if (holdFirstRequest_ && !held_) {
      // Set before waiting, so that later requests pass straight through.
      held_ = true;
      // The wait gives up the mutex, so the test can still pick up the request and call Release.
      // The time limit keeps a failed test from blocking the worker for good.
      changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
  }

  // Plays the window's event loop until the run is over: each refresh
  // request becomes a Refresh call on this thread.
  void RunEventLoop(WindowPresenter& presenter) {
    // The phase is read again after each Refresh, since that call may be the one that ends the
    // run.
    while (presenter.CurrentPhase() == Phase::Running) {
      ASSERT_TRUE(WaitForRefreshRequest()) << "the worker stopped asking for refreshes";
      presenter.Refresh();
    }
  }

  // Takes no lock, so it has to be called before WindowShown starts the worker.
  void HoldFirstRefreshRequest() { holdFirstRequest_ = true; }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    // Worker and test may wait on the same condition variable for different flags, so everyone is
    // woken and checks their own.
    changed_.notify_all();
  }

  // Waits for a request (a generous bound that only a hung worker reaches).
  bool WaitForRefreshRequest() {
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting, so a request that came earlier is not lost. It is cleared
    // under the same lock, and a request that comes later sets it anew.
    const bool requested = changed_.wait_for(lock, std::chrono::seconds(60), [this] { return refreshRequested_; });
    refreshRequested_ = false;
    return requested;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool refreshRequested_ = false;
  bool holdFirstRequest_ = false;
  bool held_ = false;
  bool released_ = false;
};

TEST(WindowPresenter, EndsSilentlyWhenThereIsNoSettingsFile) {
  RunFolder folder;
  const std::string missing = (folder / "missing.ini").string();
  struct Case {
    const char* name;
    std::string argument;
    std::optional<std::string> choice;
  } cases[] = {
      {"no argument, dialog cancelled", "", std::nullopt},
      {"missing argument, dialog cancelled", missing, std::nullopt},
      {"folder as argument, dialog cancelled", folder.Path().string(), std::nullopt},
      {"dialog names a missing file", "", missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    window.choice = c.choice;
    WindowPresenter presenter(window);
    presenter.Start(c.argument);
    EXPECT_EQ(presenter.CurrentPhase(), Phase::Ended);
    EXPECT_TRUE(window.ended);
    // A missing file or a folder as argument leads to the dialog just as no argument does. The
    // dialog is shown once and not repeated when the chosen file is missing too.
    EXPECT_EQ(window.asked, 1);
    EXPECT_THAT(window.messages, IsEmpty());
    EXPECT_THAT(window.errors, IsEmpty());
    presenter.WindowShown();  // nothing starts
    EXPECT_EQ(presenter.CurrentPhase(), Phase::Ended);
  }
}

TEST(WindowPresenter, GoodStartUpClearsThePreviewAndWaitsForTheWindowToShow) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(256, 2));
  folder.WriteSettings();
  struct Case {
    const char* name;
    std::string argument;
    int asked;
  } cases[] = {{"settings as argument", folder.SettingsPath(), 0}, {"settings chosen in the dialog", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    // The choice is prepared in both cases, so the count of 0 for the first shows that a good
    // argument is used without asking.
    window.choice = folder.SettingsPath();
    WindowPresenter presenter(window);
    presenter.Start(c.argument);
    EXPECT_EQ(presenter.CurrentPhase(), Phase::Ready);
    EXPECT_EQ(window.asked, c.asked);
    EXPECT_TRUE(window.previewCleared);
    EXPECT_THAT(window.messages, IsEmpty());
    EXPECT_THAT(window.errors, IsEmpty());
    EXPECT_FALSE(window.ended);
    EXPECT_FALSE(std::filesystem::exists(folder / "splash.ani"));  // nothing runs before the window shows
  }
}

// f1.bmp breaks both size rules and f2.bmp is one row too high; with the missing frame rate this
// makes five lines in a single message, none of them in an error box.
TEST(WindowPresenter, StartUpProblemsAreShownInOneBoxThenTheProgramEnds) {
  RunFolder folder;
  folder.WriteFrame("f0.bmp", Raster(320, 1));
  folder.WriteFrame("f1.bmp", Raster(300, 200));
  folder.WriteFrame("f2.bmp", Raster(256, 193));
  folder.WriteSettings("f*.bmp", std::nullopt);
  FakeWindow window;
  WindowPresenter presenter(window);
  presenter.Start(folder.SettingsPath());

  EXPECT_EQ(presenter.CurrentPhase(), Phase::Ended);
  EXPECT_THAT(window.messages, ElementsAre("f0.bmp Width is not 256pixels.\r\n"
                                           "f1.bmp Width is not 256pixels.\r\n"
                                           "f1.bmp Height is over 192pixels.\r\n"
                                           "f2.bmp Height is over 192pixels.\r\n"
                                           "SourceFPS is zero.\r\n"));
  EXPECT_THAT(window.errors, IsEmpty());
  EXPECT_TRUE(window.ended);
  EXPECT_FALSE(window.previewCleared);
}

// An unreadable frame is an exception and not a listed problem, so it goes to the error box and
// the window stays open. WindowShown must not start a run from this state.
TEST(WindowPresenter, FrameThatCannotBeLoadedAtStartUpLeavesTheWindowOpenAndIdle) {
  RunFolder folder;
  folder.WriteText("frame0.bmp", "not a bitmap");
  folder.WriteSettings();
  FakeWindow window;
  WindowPresenter presenter(window);
  presenter.Start(folder.SettingsPath());
  presenter.WindowShown();

  EXPECT_EQ(presenter.CurrentPhase(), Phase::Idle);
  EXPECT_THAT(window.errors, ElementsAre((folder / "frame0.bmp").string() + ": Bitmap image is not valid."));
  EXPECT_THAT(window.messages, IsEmpty());
  EXPECT_FALSE(window.ended);
  EXPECT_FALSE(window.previewCleared);
  EXPECT_THAT(window.log, IsEmpty());
}

TEST(WindowPresenter, FullRunShowsProgressWritesTheFilesShowsCompletionAndEnds) {
  RunFolder folder;
  const Raster last = Pattern(256, 3, 128);
  folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  folder.WriteFrame("frame1.bmp", Pattern(256, 2, 50));
  folder.WriteFrame("frame2.bmp", last);
  folder.WriteSettings();
  FakeWindow window;
  WindowPresenter presenter(window);
  presenter.Start(folder.SettingsPath());
  presenter.WindowShown();
  EXPECT_EQ(presenter.CurrentPhase(), Phase::Running);
  window.RunEventLoop(presenter);

  EXPECT_EQ(presenter.CurrentPhase(), Phase::Ended);
  EXPECT_THAT(window.errors, IsEmpty());
  ASSERT_EQ(window.log.size(), 3u);  // every line, in order
  // Frame 0 has 256 * 4 pixels at 2 bytes, which makes 2048. Its compressed size is left open.
  EXPECT_THAT(window.log[0], MatchesRegex("Frame:0 frame0\\.bmp VSync:0 CompressedSize:[0-9]+byte "
                                          "DecompressedSize:2048"));
  EXPECT_THAT(window.log[1], MatchesRegex("Frame:1 frame1\\.bmp VSync:2 CompressedSize:0byte DecompressedSize:[0-9]+"));
  EXPECT_THAT(window.log[2], MatchesRegex("Frame:2 frame2\\.bmp VSync:4 CompressedSize:0byte DecompressedSize:[0-9]+"));
  EXPECT_EQ(ReadFileText(folder / "splash.log"),
            window.log[0] + "\r\n" + window.log[1] + "\r\n" + window.log[2] + "\r\n");

  // The preview ends on the last frame; the caption counts to the end.
  EXPECT_GE(window.framesShown, 1);
  EXPECT_EQ(window.lastLoaded, last);
  EXPECT_EQ(window.lastDithered, Dithered(last));
  EXPECT_EQ(window.captions.front(), "Fixed Tavrin - Frame 0 of 3");
  EXPECT_EQ(window.captions.back(), "Fixed Tavrin - Frame 3 of 3");

  EXPECT_THAT(window.messages, ElementsAre(folder.BaseDir() + "splash.ani\r\nCreated."));
  EXPECT_TRUE(window.ended);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "frame2.bmp", "splash.ani",
                                                        "splash.ini", "splash.log"}));
}

// Start-up allows frames of different heights, so the error comes up in the worker after frame 0
// is finished. Its log line stays in the window, but neither splash.log nor splash.ani is created.
TEST(WindowPresenter, FailingRunShowsTheErrorAndKeepsTheWindowOpenWithItsLog) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(256, 1));
  folder.WriteFrame("frame1.bmp", Pattern(256, 2));  // taller than the reference
  folder.WriteSettings();
  FakeWindow window;
  WindowPresenter presenter(window);
  presenter.Start(folder.SettingsPath());
  presenter.WindowShown();
  window.RunEventLoop(presenter);

  EXPECT_EQ(presenter.CurrentPhase(), Phase::Idle);
  // The final full stop is not part of the exception's text; it is added for the error box.
  EXPECT_THAT(window.errors, ElementsAre("Scan line index out of range."));
  EXPECT_THAT(window.messages, IsEmpty());
  EXPECT_FALSE(window.ended);
  ASSERT_EQ(window.log.size(), 1u);
  EXPECT_THAT(window.log[0], testing::StartsWith("Frame:0 frame0.bmp "));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ini"}));
}

TEST(WindowPresenter, ClosingTheWindowMidRunStopsItAndKeepsThePreviousFiles) {
  RunFolder folder;
  std::vector<std::string> expected = {"splash.ani", "splash.ini", "splash.log"};
  // Forty full-size frames leave plenty of work to interrupt. The two-digit numbers keep the order
  // by name the same as the order by number.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "frame" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bmp";
    folder.WriteFrame(name, Pattern(256, 192, i));
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  folder.WriteSettings();
  folder.WriteText("splash.ani", "previous animation");
  folder.WriteText("splash.log", "previous log");
  FakeWindow window;
  // Without the hold, the worker could get far ahead, or even finish, before the test's thread
  // reaches Close.
  window.HoldFirstRefreshRequest();
  WindowPresenter presenter(window);
  presenter.Start(folder.SettingsPath());
  presenter.WindowShown();
  ASSERT_TRUE(window.WaitForRefreshRequest());  // the first frame is done
  // The worker is let go before Close, so that it is not still waiting inside RequestRefresh when
  // it is told to stop.
  window.Release();
  presenter.Close();

  EXPECT_EQ(presenter.CurrentPhase(), Phase::Ended);
  EXPECT_THAT(window.messages, IsEmpty());
  EXPECT_THAT(window.errors, IsEmpty());
  // The files are checked right after Close, so by then the worker must have stopped and removed
  // what it had begun to write.
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
  EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log");
  EXPECT_EQ(folder.Entries(), expected);  // no temporary left behind
}

}  // namespace
}  // namespace tavrin
